// WinMessageBox: answered by mouse and keyboard as a user answers it, modal over its owner's
// frame while the thread's other messages keep flowing, placed over that frame, and drawn.
#include "tests/controls/recording_window.h"
#include "tests/support/headless_session.h"

#include "platform/core/control_support.h"
#include "platform/core/driver_install.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

using namespace ravlet_test;

namespace {

constexpr PCSZ k_question = "Delete all 3 entries of the history?";
constexpr ULONG k_question_style = MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE;  // as Clear all asks

// The open box as a user sees it.
struct OpenBox {
    // A default record, with surface 0 and null handles, means that no single box was found; ask
    // checks `client` for this.
    pm::SurfaceId surface = 0;
    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
    // The buttons are children of the box's client, and their window ids are the MBID_* values
    // that WinMessageBox returns.
    HWND button(ULONG mbid) const { return WinWindowFromID(client, mbid); }
};

// Sets up an active owner frame and an unrelated window, and offers ask, which runs a modal box
// from start to finish in one call.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.ok());
        // The record of messages is shared between tests, so it is emptied before the recording
        // windows exist.
        recorded().clear();
        ASSERT_TRUE(register_recording_class(session.hab()));
        ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST;
        // The frame's title differs from the box's "Ravlet" on purpose of the lookup:
        // surfaces_titled("Ravlet") has to find the box without the owner.
        owner = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, k_recording_class, "Ravlet6", 0, 0, 0, &owner_client);
        ASSERT_NE(owner, NULLHANDLE);
        WinSetWindowPos(owner, HWND_TOP, 100, 100, 420, 320, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
        // Lives under HWND_OBJECT, outside the owner's frame, so disabling the owner does not
        // touch it and it can show that posted messages still arrive.
        bystander = WinCreateWindow(HWND_OBJECT, k_recording_class, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr,
                                    nullptr);
        ASSERT_NE(bystander, NULLHANDLE);
        session.pump();
    }

    // The one box titled `caption` on screen; an empty record when there is none or several.
    OpenBox find_box(const char* caption = "Ravlet")
    {
        OpenBox box;
        const auto surfaces = session.driver().surfaces_titled(caption);
        if (surfaces.size() != 1)
            return box;
        box.surface = surfaces.front();
        box.frame = pm::window_of_surface(box.surface);
        box.client = WinWindowFromID(box.frame, FID_CLIENT);
        return box;
    }

    // Shows a box owned by `box_owner` and answers it with `act` once it waits for the user.
    ULONG ask(ULONG style, const std::function<void(const OpenBox&)>& act, PCSZ text = k_question,
              HWND box_owner = NULLHANDLE)
    {
        // Queued before the call below, because WinMessageBox does not return until the box is
        // answered; the action runs from inside the box's own message loop. `act` is captured by
        // value so that the queued function holds its own copy.
        session.driver().then([this, act] {
            const OpenBox box = find_box();
            ASSERT_NE(box.client, NULLHANDLE) << "no message box on screen";
            act(box);
        });
        // NULLHANDLE stands for the fixture's owner frame. HWND_DESKTOP is not null, so a test can
        // pass it through to ask for a box without an owner.
        return WinMessageBox(HWND_DESKTOP, box_owner ? box_owner : owner, text, "Ravlet", 0, style);
    }

    void expect_owner_back()
    {
        // The owner has to be enabled and active again and the box's surface gone; a frame left
        // disabled would take no more input.
        EXPECT_TRUE(WinIsWindowEnabled(owner));
        EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), owner);
        EXPECT_TRUE(session.driver().surfaces_titled("Ravlet").empty());
    }

    HeadlessSession session;
    HWND owner = NULLHANDLE;
    HWND owner_client = NULLHANDLE;
    HWND bystander = NULLHANDLE;
};

TEST_F(MessageBoxTest, AnsweredByMouseAndKeyboard)
{
    pm::HeadlessDriver& d = session.driver();
    // Esc and the ways of closing the box give the answer that refuses: No for Yes/No, Cancel
    // where there is such a button, and OK when that is the sole choice. Focus starts on the
    // default button and Tab goes round: one Tab from Yes reaches No, a second returns to Yes, and
    // Shift+Tab from Yes reaches Cancel in a box of three.
    struct Case {
        const char* name;
        ULONG style;
        std::function<void(const OpenBox&)> act;
        ULONG answer;
    };
    // clang-format off
    const Case cases[] = {
        {"click Yes", k_question_style, [&](const OpenBox& b) { session.click(b.button(MBID_YES), 10, 10); }, MBID_YES},
        {"click No", k_question_style, [&](const OpenBox& b) { session.click(b.button(MBID_NO), 10, 10); }, MBID_NO},
        {"Enter presses the first button", k_question_style, [&](const OpenBox&) { d.press_key(VK_NEWLINE); }, MBID_YES},
        {"Enter with MB_DEFBUTTON2", k_question_style | MB_DEFBUTTON2, [&](const OpenBox&) { d.press_key(VK_NEWLINE); }, MBID_NO},
        {"Space presses the focused button", k_question_style, [&](const OpenBox&) { d.press_key(VK_SPACE); }, MBID_YES},
        {"Esc answers No", k_question_style, [&](const OpenBox&) { d.press_key(VK_ESC); }, MBID_NO},
        {"Esc answers OK", MB_OK | MB_ERROR, [&](const OpenBox&) { d.press_key(VK_ESC); }, MBID_OK},
        {"Esc answers Cancel", MB_YESNOCANCEL, [&](const OpenBox&) { d.press_key(VK_ESC); }, MBID_CANCEL},
        {"Enter answers OK", MB_OK | MB_INFORMATION, [&](const OpenBox&) { d.press_key(VK_NEWLINE); }, MBID_OK},
        {"mnemonic y", k_question_style, [&](const OpenBox&) { d.type_text("y"); }, MBID_YES},
        {"mnemonic N", k_question_style, [&](const OpenBox&) { d.type_text("N"); }, MBID_NO},
        {"Alt+N", k_question_style, [&](const OpenBox&) { d.press_char('n', KC_ALT); }, MBID_NO},
        {"Tab, Enter", k_question_style, [&](const OpenBox&) { d.press_key(VK_TAB); d.press_key(VK_NEWLINE); }, MBID_NO},
        {"Shift+Tab wraps to the last", MB_YESNOCANCEL, [&](const OpenBox&) { d.press_key(VK_TAB, KC_SHIFT); d.press_key(VK_NEWLINE); }, MBID_CANCEL},
        {"Right, Space", k_question_style, [&](const OpenBox&) { d.press_key(VK_RIGHT); d.press_key(VK_SPACE); }, MBID_NO},
        {"Tab twice comes back", k_question_style, [&](const OpenBox&) { d.press_key(VK_TAB); d.press_key(VK_TAB); d.press_key(VK_NEWLINE); }, MBID_YES},
        {"window manager's close", k_question_style, [&](const OpenBox& b) { d.close_request(b.surface); }, MBID_NO},
        {"Alt+F4", k_question_style, [&](const OpenBox&) { d.press_key(VK_F4, KC_ALT); }, MBID_NO},
        {"click Retry", MB_RETRYCANCEL | MB_WARNING, [&](const OpenBox& b) { session.click(b.button(MBID_RETRY), 10, 10); }, MBID_RETRY},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ask(c.style, c.act), c.answer);
        expect_owner_back();
        // Closing the box by the window manager or Alt+F4 must end the box alone and not the
        // program's message loop.
        EXPECT_FALSE(session.quit_seen());
    }
}

TEST_F(MessageBoxTest, OwnerFrameIsDisabledWhileOpenAndActiveAfter)
{
    const ULONG answer = ask(
        k_question_style,
        [&](const OpenBox& b) {
            // Checked while the box is open, since the owner is enabled again by the time ask
            // returns.
            EXPECT_FALSE(WinIsWindowEnabled(owner));
            EXPECT_EQ(WinQueryWindow(b.frame, QW_OWNER), owner);  // the client's frame, not the client
            EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), b.frame);
            EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), b.button(MBID_YES));
            EXPECT_EQ(pm::frame_flags(b.frame) & (FCF_TITLEBAR | FCF_DLGBORDER), FCF_TITLEBAR | FCF_DLGBORDER);
            // The display learns it is a dialog of the owner's window (transient for it).
            const pm::HeadlessSurface* surface = session.driver().surface(b.surface);
            ASSERT_NE(surface, nullptr);
            EXPECT_EQ(surface->desc.kind, pm::SurfaceKind::Dialog);
            EXPECT_EQ(surface->desc.owner, session.surface_of(owner));
            EXPECT_EQ(surface->desc.title, "Ravlet");
            // A click on the disabled owner does nothing there.
            session.click(owner_client, 50, 50);
            // Esc is queued as a later step instead of being pressed right here, so that the click
            // on the owner is dealt with while the box is still open.
            session.driver().then([&] { session.driver().press_key(VK_ESC); });
        },
        k_question, owner_client);
    // The owner passed in was the client window, yet the frame around it was the one disabled, and
    // it is the one that comes back.
    EXPECT_EQ(answer, MBID_NO);
    // Commands from the box's buttons stay inside the box and do not reach the owner's client.
    EXPECT_TRUE(recorded_for(owner_client, WM_COMMAND).empty());
    expect_owner_back();
}

TEST_F(MessageBoxTest, OtherMessagesOfTheThreadKeepFlowingWhileOpen)
{
    const ULONG answer = ask(k_question_style, [&](const OpenBox&) {
        WinPostMsg(bystander, WM_USER + 5, MPFROMLONG(1), MPVOID);
        // The check is a second step because the posted message needs a turn of the box's loop
        // before it can be recorded. Enter follows it, so the box is surely open when the message
        // arrives.
        session.driver().then([&] {
            EXPECT_EQ(recorded_for(bystander, WM_USER + 5).size(), 1u);
            session.driver().press_key(VK_NEWLINE);
        });
    });
    EXPECT_EQ(answer, MBID_YES);
}

TEST_F(MessageBoxTest, QuitWhileOpenEndsTheBoxAndReachesTheOuterLoop)
{
    // The box's own loop is the one that takes WM_QUIT from the queue. It ends the box with the
    // same answer as Esc and has to pass the quit on.
    const ULONG answer = ask(k_question_style, [&](const OpenBox&) { WinPostMsg(bystander, WM_QUIT, MPVOID, MPVOID); });
    EXPECT_EQ(answer, MBID_NO);
    EXPECT_TRUE(WinIsWindowEnabled(owner));
    // Runs the outer loop, which would go on waiting if the box had swallowed the quit.
    session.pump();
    EXPECT_TRUE(session.quit_seen());
}

TEST_F(MessageBoxTest, OwnerDestroyedWhileOpenEndsTheBox)
{
    // The owner's handle is dead after this, so expect_owner_back cannot be used and the surface
    // is checked directly.
    const ULONG answer = ask(k_question_style, [&](const OpenBox&) { WinDestroyWindow(owner); });
    EXPECT_EQ(answer, MBID_NO);
    EXPECT_TRUE(session.driver().surfaces_titled("Ravlet").empty());
    session.pump();
    EXPECT_FALSE(session.quit_seen());  // the box ended on its own, not through a lost display
}

TEST_F(MessageBoxTest, CentredOverTheOwnerAndKeptOnTheScreen)
{
    const LONG screen_cx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG screen_cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    struct Case {
        const char* name;
        RECTL owner;  // x, y, cx, cy
        bool centred;
    };
    // The second owner's middle lies at screen_cx - 60 + 210, which is 150 past the right edge,
    // and the third's at -300 + 210 = -90. Plain centring would put those boxes partly off the
    // screen, so they must be moved back.
    const Case cases[] = {
        {"middle", {100, 100, 420, 320}, true},
        {"off the right and top", {screen_cx - 60, screen_cy - 40, 420, 320}, false},
        {"off the left and bottom", {-300, -250, 420, 320}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WinSetWindowPos(owner, NULLHANDLE, c.owner.xLeft, c.owner.yBottom, c.owner.xRight, c.owner.yTop,
                        SWP_MOVE | SWP_SIZE);
        SWP box{};
        // The position is read while the box is open; its frame no longer exists when ask returns.
        ask(k_question_style, [&](const OpenBox& b) {
            WinQueryWindowPos(b.frame, &box);
            session.driver().press_key(VK_ESC);
        });
        if (c.centred) {
            // Compares twice the middle to stay in whole numbers. The owner gives 2 * 100 + 420 =
            // 620; a box 301 wide at x = 159 gives 619, and that difference of 1 is the rounding
            // allowed.
            EXPECT_LE(std::abs(2 * box.x + box.cx - (2 * c.owner.xLeft + c.owner.xRight)), 1);
            EXPECT_LE(std::abs(2 * box.y + box.cy - (2 * c.owner.yBottom + c.owner.yTop)), 1);
        }
        EXPECT_GE(box.x, 0);
        EXPECT_GE(box.y, 0);
        EXPECT_LE(box.x + box.cx, screen_cx);
        EXPECT_LE(box.y + box.cy, screen_cy);
    }
}

TEST_F(MessageBoxTest, SizedToItsText)
{
    // Shows a box with the given text, reads its outer size and dismisses it, so that sizes of
    // different texts can be compared.
    auto box_size = [&](PCSZ text) {
        SWP swp{};
        ask(
            MB_OK | MB_INFORMATION,
            [&](const OpenBox& b) {
                WinQueryWindowPos(b.frame, &swp);
                session.driver().press_key(VK_ESC);
            },
            text);
        return swp;
    };
    const SWP one = box_size("One line");
    const SWP three = box_size("Ravlet6 - clipboard history\nfor OS/2 Presentation Manager\n");
    const SWP five = box_size("Ravlet6 - clipboard history\nfor OS/2 Presentation Manager\n\nA last line\n");
    // The temporary string lives until the end of this statement, and the box is closed by then.
    // Its 300 letters contain no space, so wrapping has to break inside the word.
    const SWP wide = box_size(std::string(300, 'w').c_str());
    // The longer text adds an empty line and "A last line", so two line heights. Both texts end in
    // a line feed, whose effect cancels out; 4 pixels are allowed for rounding.
    EXPECT_NEAR(five.cy - three.cy, 2 * pm::line_height(), 4);  // each line feed starts a line
    EXPECT_GT(three.cx, one.cx);
    EXPECT_LT(wide.cx, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN));  // a long line wraps
    EXPECT_GT(wide.cy, one.cy);
}

TEST_F(MessageBoxTest, BadStyleOrTextFailsOrShowsSafely)
{
    // Called directly and not through ask, because no box appears and a queued action would find
    // nothing to answer.
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, owner, "x", "Ravlet", 0, 0x000F), MBID_ERROR);
    // A refused call must not leave the owner disabled.
    EXPECT_TRUE(WinIsWindowEnabled(owner));
    // The explicit nullptr replaces the default question, so the box opens without a text and can
    // still be answered.
    EXPECT_EQ(ask(
                  MB_OK, [&](const OpenBox&) { session.driver().press_key(VK_NEWLINE); }, nullptr),
              MBID_OK);
    // Neither \xC3 followed by a space nor \xff is valid UTF-8; the box has to cope with both and
    // still open.
    EXPECT_EQ(ask(
                  MB_OK, [&](const OpenBox&) { session.driver().press_key(VK_NEWLINE); }, "bad \xC3 bytes \xff"),
              MBID_OK);
}

TEST_F(MessageBoxTest, WithoutOwnerSitsMidScreen)
{
    SWP swp{};
    const ULONG answer = ask(
        MB_OK,
        [&](const OpenBox& b) {
            WinQueryWindowPos(b.frame, &swp);
            // Without an owner there is no window to disable, so the fixture's frame stays usable.
            EXPECT_TRUE(WinIsWindowEnabled(owner));
            session.driver().press_key(VK_NEWLINE);
        },
        "No owner", HWND_DESKTOP);
    EXPECT_EQ(answer, MBID_OK);
    // Twice the box's middle should equal the screen's width, give or take 1 for an odd remainder.
    EXPECT_LE(std::abs(2 * swp.x + swp.cx - WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN)), 1);
}

// Writes the boxes the program shows as PNGs for a person to look at.
TEST_F(MessageBoxTest, RendersQuestionErrorInformationAndWarningBoxes)
{
    struct Case {
        const char* file;
        ULONG style;
        PCSZ text;
    };
    const Case cases[] = {
        {"message_box_question", k_question_style, k_question},
        {"message_box_error", MB_OK | MB_ERROR | MB_MOVEABLE, "The text could not be put on the clipboard."},
        {"message_box_information", MB_OK | MB_INFORMATION | MB_MOVEABLE,
         "Ravlet6 - clipboard history\nfor OS/2 Presentation Manager\n\nKeeps the last 64 texts you copied."},
        {"message_box_warning", MB_OKCANCEL | MB_WARNING, "The history is full: the oldest entry will go."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path;
        ask(
            c.style,
            [&](const OpenBox& b) {
                // The picture has to be taken inside the action, while the box's frame still
                // exists. Esc then works for all four styles, as each has an answer for it.
                path = session.save_png(b.frame, c.file);
                session.driver().press_key(VK_ESC);
            },
            c.text);
        EXPECT_FALSE(path.empty());
    }
}

}  // namespace
