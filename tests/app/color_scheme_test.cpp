// Every window of the program in the desktop's colour scheme: the main window, the File menu, the
// editor and the Clear all question are drawn in the dark palette when the desktop asks for it,
// and a change while one of them is open repaints it. Their images are in the test output.
#include "tests/app/app_run.h"

#include "mainwin/menu_bar.h"
#include "platform/core/control_support.h"
#include "platform/core/driver_install.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <map>

namespace ravlet_test {
namespace {

class ColorSchemeTest : public AppRun {
protected:
    // The colour most pixels of the window's presented image have.
    pm::Rgb dominant_colour(HWND top)
    {
        cairo_surface_t* image = driver().presented_image(pm::surface_of_window(top));
        if (!image)
            return {-1, -1, -1};
        cairo_surface_flush(image);
        std::map<std::uint32_t, int> counts;
        const int stride = cairo_image_surface_get_stride(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        for (int y = 0; y < cairo_image_surface_get_height(image); ++y)
            for (int x = 0; x < cairo_image_surface_get_width(image); ++x)
                ++counts[reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xFFFFFF];
        auto most = counts.begin();
        for (auto it = counts.begin(); it != counts.end(); ++it)
            if (it->second > most->second)
                most = it;
        return {((most->first >> 16) & 0xFF) / 255.0, ((most->first >> 8) & 0xFF) / 255.0,
                (most->first & 0xFF) / 255.0};
    }
    static bool same(const pm::Rgb& a, const pm::Rgb& b)
    {
        return std::abs(a.r - b.r) < 0.01 && std::abs(a.g - b.g) < 0.01 && std::abs(a.b - b.b) < 0.01;
    }
};

TEST_F(ColorSchemeTest, EveryWindowIsDrawnInTheDesktopsSchemeAndFollowsItsChange)
{
    const pm::Theme& dark = pm::theme_of(pm::ColorScheme::Dark);
    const pm::Theme& light = pm::theme_of(pm::ColorScheme::Light);
    then([&] { peer_copies("an entry to edit"); });
    // Painting waits a moment after a clipboard change (changes that come in a storm are painted
    // together): the clock goes past it.
    then([&] {
        driver().set_color_scheme(pm::ColorScheme::Dark);
        driver().advance(1000);
    });
    then([&] {
        EXPECT_TRUE(same(dominant_colour(main_frame()), dark.field));
        save_png(main_frame(), "dark_main_window");
        driver().press_char(U'f', KC_ALT);
    });
    then([&] {
        ASSERT_TRUE(WinIsWindowVisible(g_file_menu));
        EXPECT_TRUE(same(dominant_colour(g_file_menu), dark.field));
        save_png(g_file_menu, "dark_file_menu");
        driver().press_key(VK_ESC);
        driver().press_key(VK_ESC);
    });
    then([&] { driver().press_key(VK_F2); });
    then([&] {
        HWND editor = window_titled("Edit entry");
        ASSERT_NE(editor, NULLHANDLE);
        EXPECT_TRUE(same(dominant_colour(editor), dark.field));
        save_png(editor, "dark_editor");
        driver().press_key(VK_ESC);
    });
    then([&] { choose_file_item('l'); });
    then([&] {
        HWND box = window_titled("Ravlet");
        ASSERT_NE(box, NULLHANDLE);
        EXPECT_TRUE(same(dominant_colour(box), dark.window));
        save_png(box, "dark_clear_all_question");
        // The desktop goes light while the question is open: it is painted anew at once.
        driver().set_color_scheme(pm::ColorScheme::Light);
    });
    then([&] {
        HWND box = window_titled("Ravlet");
        ASSERT_NE(box, NULLHANDLE);
        EXPECT_TRUE(same(dominant_colour(box), light.window));
        EXPECT_TRUE(same(dominant_colour(main_frame()), light.field));
        save_png(box, "light_clear_all_question");
        driver().press_char(U'n');
    });
    then([&] { quit(); });
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace ravlet_test
