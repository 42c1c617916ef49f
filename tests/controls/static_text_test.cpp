// Static text: each line feed starts a line, DT_WORDBREAK wraps at the window's width, and the
// text sits on the dialog background.
#include "tests/controls/recording_window.h"
#include "tests/support/headless_session.h"

#include "platform/core/control_support.h"
#include "platform/core/driver_install.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace ravlet_test;

namespace {

// Creates static controls on a visible frame and counts the lines of text they draw by looking at
// the pixels, with no access to the layout itself. add_static() makes the control, and
// text_bands() pumps the session so that painting is done, then scans the frame's image over the
// control's rectangle. The tests compare that count with a range or an exact number. The controls
// share one position, so a test that makes several destroys each before the next.
class StaticTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(register_recording_class(session.hab()));
        ULONG flags = FCF_TITLEBAR | FCF_DLGBORDER;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, k_recording_class, "Static", 0, 0, 0, &client);
        ASSERT_NE(frame, NULLHANDLE);
        WinSetWindowPos(frame, HWND_TOP, 100, 100, 400, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW);
        session.pump();
    }

    // Bands of rows holding dark (text) pixels inside the static window, top to bottom.
    int text_bands(HWND text)
    {
        session.pump();
        cairo_surface_t* image = pm::window_image(frame);
        // -1 lies below every count the tests expect, so a missing image fails them and cannot
        // pass for an empty control.
        if (!image)
            return -1;
        cairo_surface_flush(image);
        SWP swp{};
        WinQueryWindowPos(text, &swp);
        const int stride = cairo_image_surface_get_stride(image);
        const int height = cairo_image_surface_get_height(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        int bands = 0;
        bool in_band = false;
        // Turns the control's bottom-up position into top-down rows. For y = 10 and a height of
        // 150 in an image 200 rows high, the scan covers rows 40 to 189.
        for (int y = height - swp.y - swp.cy; y < height - swp.y; ++y) {
            bool dark = false;
            for (int x = swp.x; x < swp.x + swp.cx && !dark; ++x) {
                const std::uint32_t px = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
                const int luminance = ((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF);
                // The three channels are summed, so the limit of 330 means an average below 110.
                // One such pixel is enough to mark the row, and the inner loop then stops.
                dark = luminance < 3 * 110;
            }
            // Adds one only where a dark row follows a light one: light, dark, dark, light, dark
            // gives 2.
            bands += dark && !in_band;
            in_band = dark;
        }
        return bands;
    }

    HWND add_static(const std::string& text, ULONG style, LONG cx)
    {
        return WinCreateWindow(client, WC_STATIC, text.c_str(), WS_VISIBLE | SS_TEXT | style, 10, 10, cx, 150, client,
                               HWND_TOP, 1, nullptr, nullptr);
    }

    HeadlessSession session;
    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
};

TEST_F(StaticTextTest, DrawsOneLinePerLineFeedAndWrapsWithWordBreak)
{
    struct Case {
        const char* name;
        std::string text;
        ULONG style;
        LONG width;
        int min_lines;
        int max_lines;
    };
    // The wrapped case allows a range because the break points depend on font metrics: five words
    // need at least 2 lines at width 90 and can fill at most 5.
    const Case cases[] = {
        {"one line", "Delete all 3 entries", 0, 300, 1, 1},
        {"line feeds", "First line\nSecond line\n\nFourth line", 0, 300, 3, 3},  // the empty line shows no ink
        {"long line, no word break", "alpha beta gamma delta epsilon", 0, 90, 1, 1},
        {"long line, word break", "alpha beta gamma delta epsilon", DT_WORDBREAK, 90, 2, 5},
        {"invalid UTF-8 shows marks", std::string("ok \xff\xfe ok"), 0, 300, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND text = add_static(c.text, c.style, c.width);
        ASSERT_NE(text, NULLHANDLE);
        const int bands = text_bands(text);
        EXPECT_GE(bands, c.min_lines);
        EXPECT_LE(bands, c.max_lines);
        WinDestroyWindow(text);
    }
}

TEST_F(StaticTextTest, NewTextIsDrawn)
{
    HWND text = add_static("", 0, 300);
    ASSERT_NE(text, NULLHANDLE);
    // Zero bands for empty text also shows that the background is light enough not to be taken for
    // ink.
    EXPECT_EQ(text_bands(text), 0);
    // Nothing here asks for a repaint, so setting the text must itself cause the redraw that
    // text_bands() waits for.
    WinSetWindowText(text, "One\nTwo");
    EXPECT_EQ(text_bands(text), 2);
}

}  // namespace
