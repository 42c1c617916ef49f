// Copy, Delete, Clear all, About, Esc and the error box, driven by keys and menu choices.
#include "tests/app/app_run.h"

#include "history/history_store.h"
#include "mainwin/main_window.h"
#include "mainwin/menu_bar.h"

namespace ravlet_test {
namespace {

using HistoryCommandsTest = AppRun;

// Adds to AppRun a way to queue the filling of the history, for tests that need entries before
// their first own step.
class CommandsWithEntries : public AppRun {
protected:
    // Queues a step that fills the history with n texts ("text n" on top).
    void with_entries(int n)
    {
        // n is captured by value because the step runs later, inside run(), when with_entries has
        // returned. The texts are copied in order, so n = 3 lists "text 3", "text 2", "text 1".
        then([this, n] {
            for (const std::string& text : numbered_texts(n))
                peer_copies(text);
        });
    }
};

// How a Copy is asked for: the File menu, or one of the main frame's keys.
enum class CopyBy { Menu, CtrlC, CtrlInsert };

// index counts from 0 at the top of the list. The first of items_after is also the text expected
// on the clipboard, as a copied entry moves to the top.
struct CopyCase {
    const char* name;
    CopyBy by;
    int index;
    std::vector<std::string> items_after;
};

TEST_F(CommandsWithEntries, CopyPutsTheSelectedEntryOnTheClipboardAndOnTop)
{
    const std::vector<std::string> after_top = {"text 8", "text 7", "text 6", "text 5",
                                                "text 4", "text 3", "text 2", "text 1"};
    // Index 5 of "text 8" down to "text 1" is "text 3": it goes to the top and the others keep
    // their order.
    const std::vector<std::string> after_fifth = {"text 3", "text 8", "text 7", "text 6",
                                                  "text 5", "text 4", "text 2", "text 1"};
    const CopyCase cases[] = {
        {"menu, top entry", CopyBy::Menu, 0, after_top},
        {"menu, sixth entry", CopyBy::Menu, 5, after_fifth},
        {"Ctrl+C", CopyBy::CtrlC, 5, after_fifth},
        {"Ctrl+Ins", CopyBy::CtrlInsert, 5, after_fifth},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        with_entries(8);
        // Set in one step and read in a later one, so it lives outside both. The steps hold it by
        // reference, which is sound because run() is called in the same scope.
        int published_before = 0;
        then([&] {
            select_item(c.index);
            // Taken after the history is filled and before the copy, so that the difference is the
            // copy's own.
            published_before = driver().publish_count();
        });
        then([&] {
            switch (c.by) {
            case CopyBy::Menu: choose_file_item('c'); break;
            case CopyBy::CtrlC: driver().press_char(U'c', KC_CTRL); break;
            case CopyBy::CtrlInsert: driver().press_key(VK_INSERT, KC_CTRL); break;
            }
        });
        then([&] {
            // Copying the top entry changes nothing in the list, but it must still publish, once.
            EXPECT_EQ(driver().publish_count(), published_before + 1);
            EXPECT_EQ(driver().peer_clipboard(), c.items_after.front());
            EXPECT_EQ(list_items(), c.items_after);
            EXPECT_EQ(selected_item(), 0);
            quit();
        });
        EXPECT_EQ(run(), 0);
    }
}

// Only Ctrl+C and Ctrl+Ins copy: the same keys with other shift keys keep their meaning (a
// plain letter, and one with Ctrl+Alt, the AltGr of some keyboards, type into the filter).
TEST_F(CommandsWithEntries, OtherShiftStatesOfTheCopyKeysDoNotCopy)
{
    // A row with a vkey is sent as that key, a row with 0 there as the character ch.
    struct KeyCase {
        char32_t ch;
        USHORT vkey;
        USHORT shift;
    };
    const KeyCase cases[] = {
        {U'c', 0, 0},                   // c
        {U'C', 0, KC_CTRL | KC_SHIFT},  // Ctrl+Shift+C
        {U'c', 0, KC_ALT},              // Alt+C
        {U'c', 0, KC_CTRL | KC_ALT},    // Ctrl+Alt+C
        {0, VK_INSERT, 0},              // Ins
        {0, VK_INSERT, KC_SHIFT},       // Shift+Ins
    };
    int published_before = 0;
    with_entries(3);
    then([&] {
        select_item(2);
        published_before = driver().publish_count();
    });
    then([&] {
        // The six go out in one step. Plain c and Ctrl+Alt+C each type a letter, which makes the
        // filter "cc"; the other four add nothing to it.
        for (const KeyCase& c : cases) {
            if (c.vkey)
                driver().press_key(c.vkey, c.shift);
            else
                driver().press_char(c.ch, c.shift);
        }
    });
    then([&] {
        EXPECT_EQ(driver().publish_count(), published_before);
        EXPECT_EQ(list_items(), std::vector<std::string>{}) << "no entry contains the filter \"cc\"";
        // With a filter typed, Esc brings the full list back; with none, it minimises the window,
        // as a later test shows.
        driver().press_key(VK_ESC);
    });
    then([&] {
        EXPECT_EQ(list_items(), (std::vector<std::string>{"text 3", "text 2", "text 1"}));
        quit();
    });
    EXPECT_EQ(run(), 0);
}

struct DeleteCase {
    const char* name;
    int entries;
    int index;
    int deletes;  // Del key-down messages, the later ones repeats of a held key
    std::vector<std::string> items_after;
    // The place stays where it was and moves up only when the last entry went: index 2 of three
    // becomes 1. An empty list has -1.
    int selected_after;
};

TEST_F(CommandsWithEntries, DeleteRemovesTheSelectedEntryAndKeepsTheSelectionInPlace)
{
    const DeleteCase cases[] = {
        {"last of three", 3, 2, 1, {"text 3", "text 2"}, 1},
        {"only entry", 1, 0, 1, {}, -1},
        {"middle", 4, 1, 1, {"text 4", "text 2", "text 1"}, 1},
        {"held down", 5, 1, 3, {"text 5", "text 1"}, 1},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        with_entries(c.entries);
        then([&] { select_item(c.index); });
        then([&] {
            for (int i = 0; i < c.deletes; ++i) {
                // Built by hand because a repeat is told by KC_PREVDOWN. In "held down" the three
                // messages at index 1 take "text 4", "text 3" and "text 2" in turn, each having
                // moved into the place of the one before.
                pm::DriverEvent key;
                key.kind = pm::DriverEvent::Kind::Key;
                key.key_flags = KC_VIRTUALKEY | KC_SCANCODE | (i > 0 ? KC_PREVDOWN : 0);
                key.vkey = VK_DELETE;
                driver().key(key);
            }
        });
        then([&] {
            EXPECT_EQ(list_items(), c.items_after);
            EXPECT_EQ(selected_item(), c.selected_after);
            EXPECT_EQ(g_history.count, static_cast<int>(c.items_after.size()));
            quit();
        });
        EXPECT_EQ(run(), 0);
    }
    // Looked at after the runs, when the program has ended and gives back no more texts.
    for (bool wiped : releases())
        EXPECT_TRUE(wiped);
}

TEST_F(CommandsWithEntries, ClearAllAsksWithTheCountAndNoKeepsEverything)
{
    with_entries(3);
    then([&] { choose_file_item('l'); });
    then([&] {
        HWND box = window_titled("Ravlet");
        ASSERT_NE(box, NULLHANDLE);
        // The number is that of the entries held when the question opens; the wording does not
        // change for a single one, as the next test shows.
        EXPECT_NE(all_texts(box).find("Delete all 3 entries of the history?"), std::string::npos);
        save_png(box, "clear_all_question");
        driver().press_char(U'n');
    });
    then([&] {
        EXPECT_EQ(window_titled("Ravlet"), NULLHANDLE);
        EXPECT_EQ(list_items().size(), 3u);
        quit();
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(CommandsWithEntries, ClearAllYesClearsEveryEntryHeldWhenTheAnswerComes)
{
    with_entries(1);
    then([&] { choose_file_item('l'); });
    then([&] {
        EXPECT_NE(all_texts(window_titled("Ravlet")).find("Delete all 1 entries of the history?"), std::string::npos);
        // Arrives while the question is open. The question spoke of one entry, yet Yes has to
        // remove both.
        peer_copies("captured while asking");
    });
    then([&] {
        EXPECT_EQ(list_items().front(), "captured while asking");
        driver().press_char(U'y');
    });
    then([&] {
        EXPECT_EQ(list_items(), std::vector<std::string>{});
        EXPECT_EQ(selected_item(), -1);
        EXPECT_EQ(g_history.count, 0);
        quit();
    });
    EXPECT_EQ(run(), 0);
    // One release for the entry asked about and one for the late one. Without the count, a missing
    // release would let the loop pass unnoticed.
    ASSERT_EQ(releases().size(), 2u);
    for (bool wiped : releases())
        EXPECT_TRUE(wiped);
}

TEST_F(HistoryCommandsTest, ClearAllOnAnEmptyHistoryAsksNothing)
{
    // Posted straight to the client window because the menu greys Clear all on an empty history;
    // this way the command itself has to cope with having nothing to delete.
    then([&] { WinPostMsg(main_client(), WM_COMMAND, MPFROMSHORT(ID_FILE_CLEAR), MPVOID); });
    then([&] {
        EXPECT_EQ(window_titled("Ravlet"), NULLHANDLE);
        quit();
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(CommandsWithEntries, AFailedCopyShowsTheErrorBoxAndChangesNothing)
{
    with_entries(3);
    then([&] {
        // Refused only after with_entries has run, so the history is filled as usual and just the
        // copy fails.
        driver().refuse_clipboard(true);
        select_item(2);
    });
    then([&] { choose_file_item('c'); });
    then([&] {
        HWND box = window_titled("Ravlet");
        ASSERT_NE(box, NULLHANDLE);
        EXPECT_NE(all_texts(box).find("The text could not be put on the clipboard."), std::string::npos);
        // The main window takes no input while the box is open, and must be enabled again once it
        // closes.
        EXPECT_FALSE(WinIsWindowEnabled(main_frame()));
        save_png(box, "error_box");
        driver().press_key(VK_NEWLINE);
    });
    then([&] {
        EXPECT_EQ(window_titled("Ravlet"), NULLHANDLE);
        EXPECT_TRUE(WinIsWindowEnabled(main_frame()));
        // A copy that worked would have moved "text 1" to the top and the selection to 0.
        EXPECT_EQ(list_items(), (std::vector<std::string>{"text 3", "text 2", "text 1"}));
        EXPECT_EQ(selected_item(), 2);
        quit();
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(CommandsWithEntries, EscMinimisesAndAboutShowsTheProgram)
{
    with_entries(2);
    then([&] { driver().press_key(VK_ESC); });
    then([&] {
        // The main window's title is "Ravlet6" and the message boxes' is "Ravlet", which is why
        // looking for "Ravlet" elsewhere finds a box and not this window.
        EXPECT_TRUE(driver().surface(surface_titled("Ravlet6"))->minimized);
        EXPECT_EQ(list_items().size(), 2u);
        // Brought back and activated so that the next step's keys reach it. The zeros are not
        // used: neither SWP_MOVE nor SWP_SIZE is given.
        WinSetWindowPos(main_frame(), NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE | SWP_ACTIVATE);
    });
    then([&] {
        driver().press_char(U'h', KC_ALT);
        // Chooses About by its letter in the Help menu that Alt+H has just opened.
        driver().press_char(U'a');
    });
    then([&] {
        HWND box = window_titled("About Ravlet");
        ASSERT_NE(box, NULLHANDLE);
        EXPECT_NE(all_texts(box).find("Ravlet6 - clipboard history"), std::string::npos);
        driver().press_key(VK_NEWLINE);
    });
    then([&] {
        EXPECT_EQ(window_titled("About Ravlet"), NULLHANDLE);
        quit();
    });
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace ravlet_test
