// The frame window: its menu bar and client laid out on size changes, the messages it passes to
// its client, and the keys that reach it unused.
#include "tests/controls/recording_window.h"
#include "tests/support/headless_session.h"

#include "platform/core/control_support.h"

#include <gtest/gtest.h>

using namespace ravlet_test;

namespace {

SWP pos_of(HWND hwnd)
{
    SWP swp{};
    WinQueryWindowPos(hwnd, &swp);
    return swp;
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.ok());
        recorded().clear();
        frame = create_recording_frame(session.hab(), "Frame", &client);
        ASSERT_NE(frame, NULLHANDLE);
        ASSERT_NE(client, NULLHANDLE);
    }

    void place(LONG cx, LONG cy)
    {
        WinSetWindowPos(frame, HWND_TOP, 100, 100, cx, cy, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
        session.pump();
    }

    // A stand-in for the menu bar: a recording child with the menu bar's id, announced to the
    // frame as the application announces its menu.
    HWND add_menu_bar()
    {
        HWND bar = WinCreateWindow(frame, k_recording_class, "", WS_VISIBLE, 0, 0, 0, 0, frame, HWND_TOP, FID_MENU,
                                   nullptr, nullptr);
        WinSendMsg(frame, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
        return bar;
    }

    // The menu bar spans the top edge and the client fills the rest below it.
    void expect_menu_layout(HWND bar, LONG cx, LONG cy)
    {
        const SWP b = pos_of(bar);
        const SWP c = pos_of(client);
        EXPECT_EQ(b.x, 0);
        EXPECT_EQ(b.cx, cx);
        EXPECT_EQ(b.y + b.cy, cy);
        EXPECT_GE(b.cy, pm::line_height());
        EXPECT_LT(b.cy, 3 * pm::line_height());
        EXPECT_EQ(c.x, 0);
        EXPECT_EQ(c.y, 0);
        EXPECT_EQ(c.cx, cx);
        EXPECT_EQ(c.cy, cy - b.cy);
    }

    HeadlessSession session;
    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
};

TEST_F(FrameTest, ClientFillsTheFrameWithoutMenuBar)
{
    place(420, 320);
    const SWP c = pos_of(client);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(c.cx, 420);
    EXPECT_EQ(c.cy, 320);
}

// The application builds its menu bar before it first places the frame, and the user resizes.
TEST_F(FrameTest, MenuBarAcrossTheTopAndClientBelowThroughResizes)
{
    HWND bar = add_menu_bar();
    place(420, 320);
    expect_menu_layout(bar, 420, 320);

    WinSetWindowPos(frame, NULLHANDLE, 0, 0, 600, 200, SWP_SIZE);
    session.pump();
    expect_menu_layout(bar, 600, 200);
}

TEST_F(FrameTest, MenuBarAddedToAPlacedFrameIsLaidOut)
{
    place(420, 320);
    HWND bar = add_menu_bar();
    expect_menu_layout(bar, 420, 320);
}

TEST_F(FrameTest, PassesCommandsMenusControlsAndCloseToItsClient)
{
    for (ULONG msg : {WM_COMMAND, WM_INITMENU, WM_CONTROL, WM_CLOSE}) {
        SCOPED_TRACE(msg);
        recorded().clear();
        MRESULT result = WinSendMsg(frame, msg, MPFROMSHORT(301), MPFROMLONG(7));
        EXPECT_EQ(LONGFROMMR(result), recorded_result(msg));  // the client's answer, unchanged
        const auto got = recorded_for(client, msg);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].mp1, 301u);
        EXPECT_EQ(got[0].mp2, 7u);
    }
    // A menu posts its command to its owner, the frame.
    recorded().clear();
    WinPostMsg(frame, WM_COMMAND, MPFROMSHORT(306), MPFROM2SHORT(CMDSRC_MENU, 0));
    session.pump();
    EXPECT_EQ(recorded_for(client, WM_COMMAND).size(), 1u);
    EXPECT_FALSE(session.quit_seen());
}

TEST_F(FrameTest, FrameWithoutClientEndsTheProgramOnClose)
{
    HWND bare =
        WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Bare", 0, 0, 0, 200, 100, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);
    ASSERT_NE(bare, NULLHANDLE);
    WinSendMsg(bare, WM_CLOSE, MPVOID, MPVOID);
    session.pump();
    EXPECT_TRUE(session.quit_seen());
}

TEST_F(FrameTest, AltF4ClosesTheFrameThroughItsClient)
{
    place(420, 320);
    WinSetFocus(HWND_DESKTOP, client);
    session.driver().press_key(VK_F4, KC_ALT);
    session.pump();
    EXPECT_EQ(recorded_for(client, WM_CLOSE).size(), 1u);
}

TEST_F(FrameTest, F10AndAltLetterGoToTheMenuBarOnce)
{
    HWND bar = add_menu_bar();
    place(420, 320);
    WinSetFocus(HWND_DESKTOP, client);
    session.driver().press_key(VK_F10);
    session.driver().press_char('f', KC_ALT);
    session.pump();
    // The stand-in bar hands every key back to its owner, the frame: each reaches it once.
    const auto keys = recorded_for(bar, WM_CHAR);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].mp2 >> 16, VK_F10);
    EXPECT_TRUE((keys[1].mp1 & KC_ALT) && (keys[1].mp2 & 0xFFFF) == 'f');
}

TEST_F(FrameTest, KeysNobodyUsedStopAtTheFrame)
{
    HWND outside = WinCreateWindow(HWND_DESKTOP, k_recording_class, "", 0, 0, 0, 10, 10, NULLHANDLE, HWND_TOP, 0,
                                   nullptr, nullptr);
    ASSERT_TRUE(WinSetOwner(frame, outside));
    place(420, 320);
    WinSetFocus(HWND_DESKTOP, client);
    session.driver().type_text("q");
    session.driver().press_key(VK_F10);  // no menu bar
    session.pump();
    EXPECT_FALSE(recorded_for(client, WM_CHAR).empty());
    EXPECT_TRUE(recorded_for(outside, WM_CHAR).empty());
}

TEST_F(FrameTest, FocusGivenToTheFrameGoesToItsClient)
{
    place(420, 320);
    WinSetFocus(HWND_DESKTOP, frame);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client);
}

}  // namespace
