// The push button: clicked by mouse, Space, Enter and BM_CLICK it posts WM_COMMAND with its id
// to its owner; it looks pressed while held; disabled, it does nothing.
#include "tests/controls/recording_window.h"
#include "tests/support/headless_session.h"

#include "platform/core/driver_install.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace ravlet_test;

namespace {

// Drives a real WC_BUTTON through a headless session and judges it by two things: the WM_COMMAND
// messages its owner receives, and one pixel of its face. The fixture builds a frame whose client
// window is both parent and owner of the button and logs what it gets in the list behind
// recorded(). Input goes in through the session or its driver, the queue is pumped, and only then
// is commands() or face_pixel() read. That list is shared by the whole process, so it is emptied
// in the set-up and between table cases.
constexpr USHORT k_button_id = 77;

class PushButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp also skips the test body, so no test runs with a missing
        // session or window.
        ASSERT_TRUE(session.ok());
        recorded().clear();
        frame = create_recording_frame(session.hab(), "Buttons", &client);
        ASSERT_NE(frame, NULLHANDLE);
        // The client is passed twice, as parent and as owner. The owner is the one that gets
        // WM_COMMAND, and commands() filters on that same window.
        button = WinCreateWindow(client, WC_BUTTON, "~Apply", WS_VISIBLE, 20, 20, 100, 30, client, HWND_TOP,
                                 k_button_id, nullptr, nullptr);
        ASSERT_NE(button, NULLHANDLE);
        // The frame is created hidden. It is shown and activated here so that mouse and key input
        // can reach the button.
        WinSetWindowPos(frame, HWND_TOP, 100, 100, 300, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
        session.pump();
    }

    // WM_COMMAND is posted, not sent, so pump the session before calling this or the click is not
    // yet in the list.
    std::vector<RecordedMessage> commands() { return recorded_for(client, WM_COMMAND); }

    // One key event as the keyboard gives it (the driver's press_key gives down and up at once).
    void space(bool up, bool repeat = false)
    {
        pm::DriverEvent e;
        e.kind = pm::DriverEvent::Kind::Key;
        // A first press carries neither KC_KEYUP nor KC_PREVDOWN, an auto-repeat adds KC_PREVDOWN,
        // and a release has both.
        e.key_flags = KC_VIRTUALKEY | KC_CHAR | (up ? KC_KEYUP | KC_PREVDOWN : 0) | (repeat ? KC_PREVDOWN : 0);
        e.vkey = VK_SPACE;
        e.ch = ' ';
        session.driver().key(e);
        session.pump();
    }

    // The colour of the button's face, a few pixels in from its lower-left corner.
    std::uint32_t face_pixel()
    {
        cairo_surface_t* image = pm::window_image(frame);
        if (!image)
            return 0;
        // Cairo may still hold pending drawing; the flush is required before the pixel memory is
        // read directly.
        cairo_surface_flush(image);
        const int stride = cairo_image_surface_get_stride(image);
        const int height = cairo_image_surface_get_height(image);
        const int x = 20 + 6;
        // Window coordinates count up from the bottom while image rows count down from the top.
        // With an image 200 rows high, 26 up from the bottom is row 200 - 1 - 26 = 173.
        const int y = height - 1 - (20 + 6);
        // The stride is in bytes and may include padding, so the row is found on the byte pointer
        // before the cast to 32-bit pixels.
        const auto* row = cairo_image_surface_get_data(image) + y * stride;
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }

    HeadlessSession session;
    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
    HWND button = NULLHANDLE;
};

TEST_F(PushButtonTest, ClickPostsItsIdToTheOwner)
{
    ASSERT_TRUE(session.click(button, 50, 15));
    session.pump();
    const auto got = commands();
    ASSERT_EQ(got.size(), 1u);
    // The id is in the low 16 bits of mp1 and the source of the command in the low 16 bits of mp2,
    // hence the masks.
    EXPECT_EQ(got[0].mp1 & 0xFFFF, k_button_id);
    EXPECT_EQ(got[0].mp2 & 0xFFFF, CMDSRC_PUSHBUTTON);
}

// Only a press and a release both on the button click it.
TEST_F(PushButtonTest, PressAndReleaseMustBothBeInside)
{
    struct Case {
        const char* name;
        POINTL down;  // button coordinates
        POINTL up;
        size_t clicks;
    };
    // The button is 100 wide, so x = 150 is 50 beyond its right edge. The first case releases at a
    // different point from the press, which still counts because both are inside.
    const Case cases[] = {
        {"inside, inside", {50, 15}, {90, 25}, 1},
        {"inside, dragged off", {50, 15}, {150, 15}, 0},
        {"outside, released on it", {150, 15}, {50, 15}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorded().clear();
        session.press(button, c.down.x, c.down.y);
        session.move(button, c.up.x, c.up.y);
        session.release(button, c.up.x, c.up.y);
        session.pump();
        EXPECT_EQ(commands().size(), c.clicks);
    }
}

TEST_F(PushButtonTest, KeysPressTheFocusedButton)
{
    struct Case {
        const char* name;
        USHORT vkey;
        USHORT shifts;
        size_t clicks;
    };
    // The last two cases expect no command: Space with Ctrl held is not a press, and neither is
    // Tab.
    const Case cases[] = {
        {"Space", VK_SPACE, 0, 1},
        {"Return", VK_NEWLINE, 0, 1},
        {"keypad Enter", VK_ENTER, 0, 1},
        {"Ctrl+Space", VK_SPACE, KC_CTRL, 0},
        {"Tab", VK_TAB, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorded().clear();
        // Focus is set again for each case, so no case depends on where the key before it left the
        // focus.
        WinSetFocus(HWND_DESKTOP, button);
        session.driver().press_key(c.vkey, c.shifts);
        session.pump();
        EXPECT_EQ(commands().size(), c.clicks);
    }
}

TEST_F(PushButtonTest, HeldSpaceClicksOnceOnRelease)
{
    WinSetFocus(HWND_DESKTOP, button);
    space(false);
    space(false, true);
    space(false, true);
    // One press and two repeats must post nothing; the single command comes with the release
    // below.
    EXPECT_TRUE(commands().empty());
    space(true);
    EXPECT_EQ(commands().size(), 1u);
}

TEST_F(PushButtonTest, LooksPressedOnlyWhileTheMouseIsHeldInside)
{
    // The idle and held colours are sampled from the running button instead of written as
    // constants, so a change of palette does not break the test. If no image exists both samples
    // are 0 and the EXPECT_NE below fails.
    const std::uint32_t idle = face_pixel();
    session.press(button, 50, 15);
    session.pump();
    const std::uint32_t held = face_pixel();
    EXPECT_NE(held, idle);
    session.move(button, 150, 15);
    session.pump();
    EXPECT_EQ(face_pixel(), idle);
    session.move(button, 50, 15);
    session.pump();
    EXPECT_EQ(face_pixel(), held);
    session.release(button, 50, 15);
    session.pump();
    EXPECT_EQ(face_pixel(), idle);
}

TEST_F(PushButtonTest, BmClickPostsTheCommand)
{
    // BM_CLICK is sent, so its result is there at once, but the command it causes is posted and
    // needs the pump.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(button, BM_CLICK, MPVOID, MPVOID)), TRUE);
    session.pump();
    EXPECT_EQ(commands().size(), 1u);
}

TEST_F(PushButtonTest, DisabledButtonIgnoresMouseKeysAndBmClick)
{
    WinSetFocus(HWND_DESKTOP, button);
    WinEnableWindow(button, FALSE);
    session.click(button, 50, 15);
    session.driver().press_key(VK_SPACE);
    session.driver().press_key(VK_NEWLINE);
    session.pump();
    EXPECT_EQ(LONGFROMMR(WinSendMsg(button, BM_CLICK, MPVOID, MPVOID)), FALSE);
    session.pump();
    EXPECT_TRUE(commands().empty());

    // The same click works once the button is enabled again, which shows that the silence above
    // came from the disabled state and not from input that missed.
    WinEnableWindow(button, TRUE);
    session.click(button, 50, 15);
    session.pump();
    EXPECT_EQ(commands().size(), 1u);
}

TEST_F(PushButtonTest, DisablingWhileHeldCancelsTheClick)
{
    session.press(button, 50, 15);
    session.pump();
    // Disabling and enabling happen with no pump between and before the release. The button is
    // enabled again when the mouse goes up inside it, so the press must have been dropped at the
    // moment of disabling.
    WinEnableWindow(button, FALSE);
    WinEnableWindow(button, TRUE);
    session.release(button, 50, 15);
    session.pump();
    EXPECT_TRUE(commands().empty());
}

// Writes a row of buttons as PNG for a person to look at: the default one with the focus,
// a plain one with a mnemonic, one held down, a disabled one.
TEST_F(PushButtonTest, RendersDefaultPlainPressedAndDisabledButtons)
{
    // Only SWP_SIZE is given, so the two zeros do not move the frame. The four buttons stand 110
    // apart from x = 10 and end at 440, inside the width of 460.
    WinSetWindowPos(frame, NULLHANDLE, 0, 0, 460, 70, SWP_SIZE);
    WinSetWindowPos(button, NULLHANDLE, 10, 20, 100, 30, SWP_MOVE | SWP_SIZE);
    HWND ok = WinCreateWindow(client, WC_BUTTON, "OK", WS_VISIBLE | BS_DEFAULT, 120, 20, 100, 30, client, HWND_TOP, 1,
                              nullptr, nullptr);
    HWND held =
        WinCreateWindow(client, WC_BUTTON, "Held", WS_VISIBLE, 230, 20, 100, 30, client, HWND_TOP, 2, nullptr, nullptr);
    HWND off = WinCreateWindow(client, WC_BUTTON, "Disabled", WS_VISIBLE | WS_DISABLED, 340, 20, 100, 30, client,
                               HWND_TOP, 3, nullptr, nullptr);
    ASSERT_TRUE(ok && held && off);
    session.press(held, 50, 15);
    session.pump();
    WinSetFocus(HWND_DESKTOP, ok);  // the press took the focus; the default button shows it here
    session.pump();
    // The picture has to be saved before the release, while the third button is still drawn as
    // held. An empty result from save_png counts as failure.
    EXPECT_FALSE(session.save_png(frame, "push_buttons").empty());
    session.release(held, 50, 15);
    session.pump();
}

}  // namespace
