// A small application of the API, run headless from start to end: a frame whose client paints
// itself, posts and sends messages, runs a modal window in a nested loop and is clipboard viewer.
// Every clipboard text it sees becomes a coloured bar as long as the text; the picture it leaves
// is saved as demo_app.png.
#include "platform/core/driver_install.h"
#include "tests/support/headless_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ravlet_test {
namespace {

constexpr ULONG WM_DEMO_MODAL = WM_USER + 1;  // posted: run the modal window
constexpr ULONG WM_DEMO_COUNT = WM_USER + 2;  // sent: how many texts were seen

// The demo's process-wide state, as an application of this API keeps it.
struct Demo {
    HAB hab = 0;
    HMQ hmq = 0;
    HWND frame = 0;
    HWND client = 0;
    std::vector<std::size_t> lengths;  // of the clipboard texts seen
    bool modal_done = false;
    bool modal_saw_quit = false;
};
Demo g_demo;

const LONG k_colours[] = {CLR_BLUE, CLR_RED, CLR_DARKGREEN, CLR_BROWN};

void capture_clipboard(HAB hab)
{
    if (!WinOpenClipbrd(hab))
        return;
    if (ULONG_PTR text = WinQueryClipbrdData(hab, CF_TEXT))
        g_demo.lengths.push_back(std::strlen(reinterpret_cast<const char*>(text)));
    WinCloseClipbrd(hab);
}

void paint_client(HWND hwnd)
{
    RECTL r{};
    HPS hps = WinBeginPaint(hwnd, 0, nullptr);
    WinQueryWindowRect(hwnd, &r);
    WinFillRect(hps, &r, CLR_PALEGRAY);
    // One bar per text, newest at the top, 4 pixels per byte.
    for (std::size_t i = 0; i < g_demo.lengths.size(); ++i) {
        const LONG top = r.yTop - 10 - static_cast<LONG>(i) * 30;
        RECTL bar{10, top - 20, 10 + 4 * static_cast<LONG>(g_demo.lengths[i]), top};
        WinFillRect(hps, &bar, k_colours[i % 4]);
    }
    WinEndPaint(hps);
}

// The modal window: a frame owned by the main one, run by a loop of its own until Esc.
MRESULT modal_client_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CHAR:
        if ((SHORT1FROMMP(mp1) & KC_VIRTUALKEY) && !(SHORT1FROMMP(mp1) & KC_KEYUP) && SHORT2FROMMP(mp2) == VK_ESC) {
            g_demo.modal_done = true;
            return MRFROMLONG(TRUE);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_PAINT: {
        RECTL r{};
        HPS hps = WinBeginPaint(hwnd, 0, nullptr);
        WinQueryWindowRect(hwnd, &r);
        WinFillRect(hps, &r, CLR_YELLOW);
        WinEndPaint(hps);
        return MRFROMLONG(0);
    }
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

void run_modal(HWND client)
{
    const HAB hab = WinQueryAnchorBlock(client);
    const HWND main_frame = WinQueryWindow(client, QW_PARENT);
    ULONG flags = FCF_TITLEBAR | FCF_DLGBORDER;
    HWND modal_client = 0;
    HWND modal = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Demo.Modal", "Modal", 0, 0, 0, &modal_client);
    if (!modal)
        return;
    WinSetOwner(modal, main_frame);
    WinSetWindowPos(modal, HWND_TOP, 150, 150, 200, 100, SWP_ACTIVATE | SWP_SHOW | SWP_MOVE | SWP_SIZE);
    WinEnableWindow(main_frame, FALSE);
    g_demo.modal_done = false;
    QMSG q{};
    while (!g_demo.modal_done) {
        if (!WinGetMsg(hab, &q, 0, 0, 0)) {
            g_demo.modal_saw_quit = true;
            WinPostMsg(main_frame, WM_QUIT, MPVOID, MPVOID);
            break;
        }
        WinDispatchMsg(hab, &q);
    }
    WinEnableWindow(main_frame, TRUE);
    WinDestroyWindow(modal);
    WinSetActiveWindow(HWND_DESKTOP, main_frame);
}

MRESULT demo_client_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_PAINT: paint_client(hwnd); return MRFROMLONG(0);
    case WM_DRAWCLIPBOARD:
        capture_clipboard(WinQueryAnchorBlock(hwnd));
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(0);
    case WM_DEMO_MODAL: run_modal(hwnd); return MRFROMLONG(0);
    case WM_DEMO_COUNT: return MRFROMLONG(static_cast<ULONG>(g_demo.lengths.size()));
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// main() of the demo: the run as an application does it, with the test's script in the driver.
void demo_main()
{
    g_demo = Demo{};
    HAB hab = WinInitialize(0);
    g_demo.hab = hab;
    g_demo.hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "Demo.Client", demo_client_proc, CS_SIZEREDRAW, 0);
    WinRegisterClass(hab, "Demo.Modal", modal_client_proc, CS_SIZEREDRAW, 0);
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST;
    g_demo.frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Demo.Client", "Demo", 0, 0, 0, &g_demo.client);
    if (g_demo.frame) {
        WinSetWindowPos(g_demo.frame, HWND_TOP, 100, 100, 420, 320, SWP_ACTIVATE | SWP_SHOW | SWP_MOVE | SWP_SIZE);
        WinSetClipbrdViewer(hab, g_demo.client);
        WinPostMsg(g_demo.client, WM_DEMO_MODAL, MPVOID, MPVOID);
        QMSG q{};
        while (WinGetMsg(hab, &q, 0, 0, 0))
            WinDispatchMsg(hab, &q);
    }
}

void demo_end()
{
    WinSetClipbrdViewer(g_demo.hab, 0);
    WinDestroyWindow(g_demo.frame);
    WinDestroyMsgQueue(g_demo.hmq);
    WinTerminate(g_demo.hab);
}

std::uint32_t pixel(cairo_surface_t* image, int x, int y)
{
    cairo_surface_flush(image);
    const unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    std::uint32_t v;
    std::memcpy(&v, row + x * 4, 4);
    return v & 0xFFFFFF;
}

TEST(DemoApp, RunsHeadlessThroughItsModalLoopAndShowsWhatItPainted)
{
    auto owned = std::make_unique<pm::HeadlessDriver>();
    pm::HeadlessDriver& driver = *owned;
    pm::install_driver(std::move(owned));

    // 1. While the modal window runs, another program copies twice; the main window keeps
    //    capturing, and its frame takes no input.
    driver.then([&] {
        EXPECT_EQ(driver.surfaces_titled("Modal").size(), 1u);
        EXPECT_FALSE(WinIsWindowEnabled(g_demo.frame));
        driver.peer_sets_clipboard("hello");
    });
    driver.then([&] {
        EXPECT_EQ(LONGFROMMR(WinSendMsg(g_demo.client, WM_DEMO_COUNT, MPVOID, MPVOID)), 1u);
        driver.peer_sets_clipboard("a longer text from elsewhere");
        driver.click(pm::surface_of_window(g_demo.frame), 20, 20);
    });
    // 2. Esc ends the modal window; the main frame is active again.
    driver.then([&] { driver.press_key(VK_ESC); });
    driver.then([&] {
        EXPECT_TRUE(driver.surfaces_titled("Modal").empty());
        EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), g_demo.frame);
        EXPECT_EQ(driver.active_surface(), pm::surface_of_window(g_demo.frame));
        driver.peer_sets_clipboard("third");
    });
    // 3. The window manager's close button ends the program.
    driver.then([&] { driver.close_request(pm::surface_of_window(g_demo.frame)); });

    demo_main();
    EXPECT_FALSE(driver.ran_out());
    EXPECT_EQ(driver.steps_left(), 0u);
    EXPECT_FALSE(g_demo.modal_saw_quit);
    EXPECT_EQ(g_demo.lengths, (std::vector<std::size_t>{5, 28, 5}));

    // What it painted, and what the display was given to show.
    cairo_surface_t* image = pm::window_image(g_demo.frame);
    ASSERT_NE(image, nullptr);
    const std::string path = output_dir() + "/demo_app.png";
    ASSERT_TRUE(pm::write_window_png(g_demo.frame, path.c_str()));
    cairo_surface_t* shown = driver.presented_image(pm::surface_of_window(g_demo.frame));
    ASSERT_NE(shown, nullptr);
    for (cairo_surface_t* img : {image, shown}) {
        EXPECT_EQ(pixel(img, 400, 300), 0xCCCCCCu);  // background
        EXPECT_EQ(pixel(img, 12, 15), 0x0000FFu);    // first bar
        EXPECT_EQ(pixel(img, 10 + 4 * 5 - 1, 15), 0x0000FFu);
        EXPECT_EQ(pixel(img, 10 + 4 * 5, 15), 0xCCCCCCu);       // 4 pixels per byte of "hello"
        EXPECT_EQ(pixel(img, 10 + 4 * 28 - 1, 45), 0xFF0000u);  // second bar
        EXPECT_EQ(pixel(img, 12, 75), 0x008000u);               // third bar
    }
    demo_end();
}

TEST(DemoApp, QuitInsideTheModalLoopEndsBothLoops)
{
    auto owned = std::make_unique<pm::HeadlessDriver>();
    pm::HeadlessDriver& driver = *owned;
    pm::install_driver(std::move(owned));
    driver.then([&] { WinPostMsg(g_demo.client, WM_QUIT, MPVOID, MPVOID); });
    demo_main();
    EXPECT_TRUE(g_demo.modal_saw_quit);
    EXPECT_FALSE(driver.ran_out());
    demo_end();
}

}  // namespace
}  // namespace ravlet_test
