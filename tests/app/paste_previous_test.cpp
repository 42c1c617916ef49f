// Paste into previous window: Shift+Enter and the File menu copy the selected entry and hand the
// paste to the display, which here says how it ends; a paste that cannot be done shows one box.
#include "tests/app/app_run.h"

#include "mainwin/history_commands.h"

namespace ravlet_test {
namespace {

using PastePreviousTest = AppRun;

// The main Enter key (VK_NEWLINE) and the keypad's (VK_ENTER) are different virtual keys, so each
// needs its own case.
enum class Trigger { ShiftEnter, ShiftKeypadEnter, Menu };

// `done` matters only when `check` is Pasted, since otherwise no paste is started. `pasted`
// therefore needs both to be Pasted: with Pasted then NotActivated, one paste is started but the
// box still appears.
struct PasteCase {
    const char* name;
    Trigger trigger;
    pm::PasteOutcome check;  // what the display says before anything is hidden
    pm::PasteOutcome done;   // how a paste it started ends
    bool pasted;             // the window stays minimised, no box
    int pastes_started;
};

TEST_F(PastePreviousTest, ShiftEnterAndTheMenuCopyThenPasteOrSayWhyNot)
{
    using pm::PasteOutcome;
    const PasteCase cases[] = {
        {"Shift+Enter, pasted", Trigger::ShiftEnter, PasteOutcome::Pasted, PasteOutcome::Pasted, true, 1},
        {"Shift+keypad Enter, pasted", Trigger::ShiftKeypadEnter, PasteOutcome::Pasted, PasteOutcome::Pasted, true, 1},
        {"menu, pasted", Trigger::Menu, PasteOutcome::Pasted, PasteOutcome::Pasted, true, 1},
        {"a display without the means", Trigger::ShiftEnter, PasteOutcome::NoWay, PasteOutcome::Pasted, false, 0},
        {"the previous window gone", Trigger::Menu, PasteOutcome::NoTarget, PasteOutcome::Pasted, false, 0},
        {"the window never active", Trigger::ShiftEnter, PasteOutcome::Pasted, PasteOutcome::NotActivated, false, 1},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        then([&] {
            for (const std::string& text : numbered_texts(4))
                peer_copies(text);
        });
        then([&] {
            // The outcomes must be scripted before the step that triggers the paste. The list is
            // newest first, so row 2 of "text 4", "text 3", "text 2", "text 1" is "text 2".
            driver().script_paste(c.check, c.done);
            select_item(2);
        });
        then([&] {
            switch (c.trigger) {
            case Trigger::ShiftEnter: driver().press_key(VK_NEWLINE, KC_SHIFT); break;
            case Trigger::ShiftKeypadEnter: driver().press_key(VK_ENTER, KC_SHIFT); break;
            case Trigger::Menu: choose_file_item('p'); break;
            }
        });
        then([&] {
            // Copied, and on top, whatever became of the paste.
            EXPECT_EQ(driver().peer_clipboard(), "text 2");
            // Copying moved "text 2" from row 2 to the top and left the others in their order,
            // with no duplicate added.
            EXPECT_EQ(list_items(), (std::vector<std::string>{"text 2", "text 4", "text 3", "text 1"}));
            EXPECT_EQ(driver().paste_count(), c.pastes_started);
            EXPECT_EQ(driver().surface(surface_titled("Ravlet6"))->minimized, c.pasted);
            HWND box = window_titled("Ravlet");
            if (c.pasted) {
                EXPECT_EQ(box, NULLHANDLE);
                // Restores the minimised window before the closing step. The zero position and
                // size are ignored because neither SWP_MOVE nor SWP_SIZE is given.
                WinSetWindowPos(main_frame(), NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE | SWP_ACTIVATE);
                return;
            }
            // A failed ASSERT leaves only this lambda, not the test, so the remaining steps still
            // run.
            ASSERT_NE(box, NULLHANDLE);
            EXPECT_NE(all_texts(box).find(PASTE_FAILED_TEXT), std::string::npos);
            EXPECT_EQ(WinQueryWindow(box, QW_OWNER), main_frame());
            save_png(box, "paste_failed_box");
            // Enter dismisses the box; a second one queued behind it would be found by the next
            // step.
            driver().press_key(VK_NEWLINE);
        });
        then([&] {
            EXPECT_EQ(window_titled("Ravlet"), NULLHANDLE) << "one box only";
            quit();
        });
        EXPECT_EQ(run(), 0);
    }
}

// Pasting is scripted to succeed, so a count of 0 can only mean that plain Enter never asked for
// it. Row 1 is "older" while the clipboard holds "newer", so a stray copy would show as well.
TEST_F(PastePreviousTest, EnterStillEditsAndPastesNothing)
{
    then([&] {
        peer_copies("older");
        peer_copies("newer");
    });
    then([&] {
        driver().script_paste(pm::PasteOutcome::Pasted, pm::PasteOutcome::Pasted);
        select_item(1);
        driver().press_key(VK_NEWLINE);
    });
    then([&] {
        EXPECT_NE(window_titled("Edit entry"), NULLHANDLE);
        EXPECT_EQ(driver().paste_count(), 0);
        EXPECT_EQ(driver().peer_clipboard(), "newer");
        driver().press_key(VK_ESC);
    });
    then([&] { quit(); });
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace ravlet_test
