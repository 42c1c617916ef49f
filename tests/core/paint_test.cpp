// Painting, sizes and surfaces, and the text helpers of the controls.
#include "tests/core/core_fixture.h"

#include <cstring>

namespace ravlet_test {
namespace {

class Paint : public CoreTest {};

// The pixel at (x, y) of an image, counted from its top-left corner, as 0xRRGGBB.
std::uint32_t pixel(cairo_surface_t* image, int x, int y)
{
    cairo_surface_flush(image);
    const unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    std::uint32_t v;
    std::memcpy(&v, row + x * 4, 4);
    return v & 0xFFFFFF;
}

// Paints the whole window in `colour`, and a 10 x 10 block of `corner` at its lower-left.
struct Colours {
    HWND hwnd;
    LONG colour;
    LONG corner;
};

std::optional<MRESULT> paint_colours(const std::vector<Colours>& table, HWND hwnd, ULONG msg)
{
    if (msg != WM_PAINT)
        return std::nullopt;
    for (const Colours& c : table) {
        if (c.hwnd != hwnd)
            continue;
        RECTL r{};
        HPS hps = WinBeginPaint(hwnd, 0, nullptr);
        WinQueryWindowRect(hwnd, &r);
        WinFillRect(hps, &r, c.colour);
        RECTL corner{0, 0, 10, 10};
        WinFillRect(hps, &corner, c.corner);
        WinEndPaint(hps);
        return MRFROMLONG(0);
    }
    return std::nullopt;
}

TEST_F(Paint, FillRectPaintsInWindowCoordinatesAndThePresentedImageShowsIt)
{
    HWND client = 0;
    HWND frame = make_frame("Paint", &client, 100, 100, 200, 100);
    HWND child = make_child(client, 1, 50, 20, 40, 30);
    std::vector<Colours> table{{client, CLR_PALEGRAY, CLR_RED}, {child, CLR_BLUE, CLR_GREEN}};
    handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) { return paint_colours(table, hwnd, msg); };
    session.pump();

    cairo_surface_t* image = pm::window_image(frame);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(image), 200);
    EXPECT_EQ(cairo_image_surface_get_height(image), 100);
    EXPECT_EQ(pixel(image, 150, 10), 0xCCCCCCu);  // CLR_PALEGRAY
    EXPECT_EQ(pixel(image, 5, 95), 0xFF0000u);    // lower-left block of the client
    EXPECT_EQ(pixel(image, 5, 85), 0xCCCCCCu);
    // The child over it: its lower-left corner is 20 up from the client's bottom edge.
    EXPECT_EQ(pixel(image, 70, 60), 0x0000FFu);
    EXPECT_EQ(pixel(image, 52, 78), 0x00FF00u);
    // What is on screen is what was painted.
    cairo_surface_t* shown = driver().presented_image(surface_of_window(frame));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(pixel(shown, 70, 60), 0x0000FFu);
    EXPECT_EQ(pixel(shown, 5, 95), 0xFF0000u);
    EXPECT_FALSE(session.save_png(frame, "core_paint_fill").empty());

    // Parents paint before their children.
    log.clear();
    WinInvalidateRect(client, nullptr, TRUE);
    session.pump();
    std::vector<HWND> order;
    for (const Logged& l : log)
        if (l.msg == WM_PAINT)
            order.push_back(l.hwnd);
    EXPECT_EQ(order, (std::vector<HWND>{client, child}));
}

TEST_F(Paint, OnlyTheInvalidAreaIsPaintedAgain)
{
    HWND client = 0;
    HWND frame = make_frame("Partial", &client, 0, 0, 100, 100);
    std::vector<Colours> table{{client, CLR_PALEGRAY, CLR_PALEGRAY}};
    handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) { return paint_colours(table, hwnd, msg); };
    session.pump();
    table[0].colour = CLR_BLACK;
    RECTL top_right{50, 50, 100, 100};
    WinInvalidateRect(client, &top_right, FALSE);
    RECTL asked{};
    handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (hwnd != client || msg != WM_PAINT)
            return std::nullopt;
        HPS hps = WinBeginPaint(hwnd, 0, &asked);
        RECTL all{0, 0, 100, 100};
        WinFillRect(hps, &all, CLR_BLACK);
        WinEndPaint(hps);
        return MRFROMLONG(0);
    };
    session.pump();
    EXPECT_EQ(asked.xLeft, 50);
    EXPECT_EQ(asked.yBottom, 50);
    EXPECT_EQ(asked.xRight, 100);
    EXPECT_EQ(asked.yTop, 100);
    cairo_surface_t* image = pm::window_image(frame);
    EXPECT_EQ(pixel(image, 75, 25), 0x000000u);
    EXPECT_EQ(pixel(image, 25, 75), 0xCCCCCCu);
    EXPECT_EQ(pixel(image, 25, 25), 0xCCCCCCu);
}

TEST_F(Paint, WindowThatIgnoresPaintIsNotAskedForever)
{
    HWND client = 0;
    make_frame("Lazy", &client);
    handler = [](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg == WM_PAINT)
            return MRFROMLONG(0);
        return std::nullopt;
    };
    session.pump();
    EXPECT_EQ(logged(client, WM_PAINT).size(), 1u);
}

// A window made smaller while part of it waited to be painted: what lay outside its new size is
// painted with it, not asked for again and again (a window moved to an output of another scale
// is made smaller by the compositor just so, and then repainted without end).
TEST_F(Paint, AWindowMadeSmallerWhileInvalidIsPaintedOnce)
{
    HWND client = 0;
    make_frame("Shrunk", &client, 100, 100, 420, 320);
    HWND child = make_child(client, 1, 0, 0, 400, 300);
    std::vector<Colours> table{{client, CLR_PALEGRAY, CLR_RED}, {child, CLR_BLUE, CLR_GREEN}};
    handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) { return paint_colours(table, hwnd, msg); };
    session.pump();
    log.clear();
    RECTL far_corner{300, 200, 400, 300};
    ASSERT_TRUE(WinInvalidateRect(child, &far_corner, FALSE));
    ASSERT_TRUE(WinSetWindowPos(child, 0, 0, 0, 200, 150, SWP_SIZE));
    // A bounded pump: the fault asked for WM_PAINT for ever.
    QMSG q{};
    int taken = 0;
    while (taken < 100 && WinPeekMsg(session.hab(), &q, 0, 0, 0, PM_REMOVE)) {
        WinDispatchMsg(session.hab(), &q);
        ++taken;
    }
    EXPECT_LT(taken, 100) << "still painting";
    EXPECT_LE(logged(child, WM_PAINT).size(), 1u);
}

TEST_F(Paint, SizeChangeTellsOldAndNewSizeAndRepaints)
{
    HWND client = 0;
    HWND frame = make_frame("Size", &client, 100, 100, 420, 320);
    session.pump();
    log.clear();
    ASSERT_TRUE(WinSetWindowPos(frame, 0, 0, 0, 500, 400, SWP_SIZE));
    // The frame lays its client out over the whole of it.
    const auto sizes = logged(client, WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(SHORT1FROMMP(sizes[0].mp1), 420);
    EXPECT_EQ(SHORT2FROMMP(sizes[0].mp1), 320);
    EXPECT_EQ(SHORT1FROMMP(sizes[0].mp2), 500);
    EXPECT_EQ(SHORT2FROMMP(sizes[0].mp2), 400);
    SWP swp{};
    ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
    EXPECT_EQ(swp.x, 100);
    EXPECT_EQ(swp.y, 100);
    EXPECT_EQ(swp.cx, 500);
    EXPECT_EQ(swp.cy, 400);
    EXPECT_EQ(driver().surface(surface_of_window(frame))->desc.rect.cx, 500);
    EXPECT_EQ(cairo_image_surface_get_width(pm::window_image(frame)), 500);
    session.pump();
    EXPECT_EQ(logged(client, WM_PAINT).size(), 1u);

    // Resized by the window manager: the same news.
    log.clear();
    driver().configure(surface_of_window(frame), pm::ScreenRect{10, 20, 300, 200});
    session.pump();
    ASSERT_EQ(logged(client, WM_SIZE).size(), 1u);
    ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
    EXPECT_EQ(swp.x, 10);
    EXPECT_EQ(swp.y, 20);
    EXPECT_EQ(swp.cx, 300);
    RECTL r{};
    WinQueryWindowRect(client, &r);
    EXPECT_EQ(r.xRight, 300);
    EXPECT_EQ(r.yTop, 200);
}

TEST_F(Paint, SurfacesFollowTheFramesTheyShow)
{
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_TASKLIST;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, k_class, "Ravlet test", 0, 0, 0, &client);
    EXPECT_EQ(surface_of_window(frame), 0u);
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 100, 100, 420, 320, SWP_ACTIVATE | SWP_SHOW | SWP_MOVE | SWP_SIZE));
    const pm::SurfaceId id = surface_of_window(frame);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(pm::window_of_surface(id), frame);
    const pm::HeadlessSurface* s = driver().surface(id);
    EXPECT_EQ(s->desc.kind, pm::SurfaceKind::Frame);
    EXPECT_EQ(s->desc.title, "Ravlet test");
    EXPECT_EQ(s->desc.frame_flags, flags);
    EXPECT_EQ(s->desc.rect.x, 100);
    EXPECT_EQ(s->desc.rect.cy, 320);
    EXPECT_TRUE(s->visible);
    EXPECT_TRUE(s->active);

    ASSERT_TRUE(WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_MINIMIZE));
    EXPECT_TRUE(driver().surface(id)->minimized);
    EXPECT_TRUE(WinQueryWindowULong(frame, QWL_STYLE) & WS_MINIMIZED);
    ASSERT_TRUE(WinShowWindow(frame, FALSE));
    EXPECT_FALSE(driver().surface(id)->visible);
    EXPECT_FALSE(WinIsWindowVisible(client));
    ASSERT_TRUE(WinDestroyWindow(frame));
    EXPECT_EQ(driver().surface(id), nullptr);
}

TEST_F(Paint, ColourIndicesAndTheme)
{
    const pm::Rgb pale = pm::color_from_index(CLR_PALEGRAY);
    EXPECT_DOUBLE_EQ(pale.r, 0xCC / 255.0);
    EXPECT_DOUBLE_EQ(pale.g, 0xCC / 255.0);
    EXPECT_DOUBLE_EQ(pale.b, 0xCC / 255.0);
    EXPECT_DOUBLE_EQ(pm::color_from_index(CLR_WHITE).g, 1.0);
    EXPECT_DOUBLE_EQ(pm::color_from_index(CLR_BLACK).g, 0.0);
    EXPECT_GT(pm::line_height(), 8);
    EXPECT_LT(pm::line_height(), 40);
}

TEST(DisplayableText, InvalidBytesBecomeReplacementMarksAndValidTextPasses)
{
    const std::string mark = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    };
    // clang-format off
    const Case cases[] = {
        {"plain", "plain"},
        {"gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80", "gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a" + mark + "b"},
        {"\xC3", mark},                                    // cut short at the end
        {"\xC3(", mark + "("},                             // cut short before ASCII
        {"\xC0\xAF", mark + mark},                         // overlong
        {"\xE0\x80\xAF", mark + mark + mark},              // overlong, three bytes
        {"\xED\xA0\x80", mark + mark + mark},              // a surrogate
        {"\xF4\x90\x80\x80", mark + mark + mark + mark},   // beyond U+10FFFF
        {std::string("a\0b", 3), "a" + mark + "b"},
        {"\x80\x80", mark + mark},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pm::displayable_text(c.in), c.out) << "input bytes: " << c.in.size();
}

TEST_F(Paint, LayoutDrawsTextInTheUiFont)
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 40);
    cairo_t* cr = cairo_create(image);
    pm::LayoutPtr layout = pm::make_layout(cr, pm::displayable_text("Ravlet \xFF"));
    ASSERT_NE(layout, nullptr);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout.get(), &width, &height);
    EXPECT_GT(width, 20);
    EXPECT_GE(height, pm::line_height() - 2);
    EXPECT_LE(height, pm::line_height() + 2);
    cairo_destroy(cr);
    cairo_surface_destroy(image);
}
TEST_F(Paint, ChangesWithinAFrameArePaintedTogether)
{
    // A display that shows a frame every 16 ms: a window made invalid three times within one
    // frame (a flood of changes) is painted once, when the next frame is due, not three times.
    driver().set_frame_interval_ms(16);
    HWND client = 0;
    make_frame("Frames", &client);
    session.pump();
    const std::uint64_t first_frame = driver().now_ms();
    std::vector<std::uint64_t> painted_at;
    handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (hwnd == client && msg == WM_PAINT)
            painted_at.push_back(driver().now_ms());
        return std::nullopt;
    };
    for (int i = 0; i < 3; ++i)
        driver().then([&] { WinInvalidateRect(client, nullptr, FALSE); });
    QMSG q{};
    while (WinGetMsg(hab(), &q, 0, 0, 0))
        WinDispatchMsg(hab(), &q);
    EXPECT_TRUE(driver().ran_out());
    EXPECT_EQ(painted_at, (std::vector<std::uint64_t>{first_frame + 16}));
}

// A frame window on a display with 16 ms frames, and when its client was painted.
class PaintPacing : public Paint {
protected:
    void SetUp() override
    {
        Paint::SetUp();
        driver().set_frame_interval_ms(16);
        make_frame("Pacing", &client);
        session.pump();
        handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
            if (hwnd == client && msg == WM_PAINT)
                painted_at.push_back(driver().now_ms());
            return std::nullopt;
        };
        start = driver().now_ms();
    }
    // Clipboard changes `gap_ms` apart, each making the client invalid (as the history's list is).
    void storm(int changes, int gap_ms)
    {
        for (int i = 0; i < changes; ++i)
            driver().then([this, gap_ms] {
                driver().advance(gap_ms);
                driver().peer_sets_clipboard("storm");
                WinInvalidateRect(client, nullptr, FALSE);
            });
    }
    // Runs the message loop until the driver has nothing more to give.
    void run()
    {
        QMSG q{};
        while (WinGetMsg(hab(), &q, 0, 0, 0))
            WinDispatchMsg(hab(), &q);
        EXPECT_TRUE(driver().ran_out());
    }
    // Paints from `from` to `to` ms after the start.
    long paints_between(std::uint64_t from, std::uint64_t to) const
    {
        return std::count_if(painted_at.begin(), painted_at.end(),
                             [&](std::uint64_t t) { return t >= start + from && t < start + to; });
    }

    HWND client = 0;
    std::vector<std::uint64_t> painted_at;
    std::uint64_t start = 0;
};

TEST_F(PaintPacing, AClipboardStormIsPaintedAtTheStormPaceAndWhatTheUserDoesAtTheDisplays)
{
    // A program copies every 2 ms: painting that often would hold up reading the next change.
    // While the user presses keys, painting keeps the display's pace all the same; after the
    // storm, the last change is painted.
    storm(250, 2);  // 500 ms
    driver().then([&] { driver().press_key(VK_SHIFT); });
    storm(100, 2);  // 200 ms, within a second of the key
    run();
    // At the display's pace the storm alone would be painted about 31 times.
    EXPECT_LE(paints_between(0, 500), 4);
    EXPECT_GE(paints_between(502, 702), 10);
    ASSERT_FALSE(painted_at.empty());
    EXPECT_GE(painted_at.back(), start + 700);
}

TEST_F(PaintPacing, TheFirstChangesOfAStormAreNotPaintedOneByOne)
{
    // After a quiet while a program starts copying every millisecond. The storm is known only
    // after its first changes; painting the first change at once, and the next frame at the
    // display's pace, held up reading the changes that came meanwhile.
    driver().then([&] { driver().advance(100); });
    storm(300, 1);
    run();
    EXPECT_EQ(paints_between(100, 400), 0);
    ASSERT_FALSE(painted_at.empty());
    EXPECT_GE(painted_at.back(), start + 400);
}

}  // namespace
   // clang-format on
}  // namespace ravlet_test
