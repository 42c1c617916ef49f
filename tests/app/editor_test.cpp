// The Edit command: its routes, the editor's keys, what OK puts on the clipboard and in the
// history, and the editor's place over the main window.
#include "tests/app/app_run.h"

#include "editor/editor_text.h"
#include "history/history_store.h"
#include "mainwin/main_window.h"
#include "mainwin/menu_bar.h"

namespace ravlet_test {
namespace {

// Drives the editor with simulated keys and mouse, then compares the list, the clipboard and the
// window states with what is expected. A test queues its steps with then() and starts them with
// run(); an action and the check of its result mostly sit in neighbouring steps. Tables of cases
// call TearDown() and SetUp() at the top of the loop, so that each case begins with a new program.
// The steps capture locals by reference, so run() has to return before the loop body ends.
class EditorTest : public AppRun {
protected:
    void with_entries(const std::vector<std::string>& texts_oldest_first)
    {
        // The texts are captured by value, because the step runs after this function has returned
        // and the caller's temporary vector is gone.
        then([this, texts_oldest_first] {
            for (const std::string& text : texts_oldest_first)
                peer_copies(text);
        });
    }
    HWND editor() const { return window_titled("Edit entry"); }
    // Goes from the editor's frame to its client and from there to the text control.
    std::string editor_text() const
    {
        // One byte more than the limit holds the terminating zero, and the zero fill makes the
        // result an empty string if nothing is written.
        char text[EDITOR_TEXT_LIMIT + 1] = {};
        WinQueryWindowText(WinWindowFromID(WinWindowFromID(editor(), FID_CLIENT), ID_EDITOR_TEXT), sizeof text, text);
        return text;
    }
};

enum class Route { MenuItem, F2, Enter, DoubleClick };

TEST_F(EditorTest, EveryRouteOpensTheSelectedEntry)
{
    for (Route route : {Route::MenuItem, Route::F2, Route::Enter, Route::DoubleClick}) {
        SCOPED_TRACE(static_cast<int>(route));
        // The test framework has already called SetUp() once and calls TearDown() once more at the
        // end, so this order keeps the pairs balanced.
        TearDown();
        SetUp();
        with_entries({"alpha", "beta", "gamma"});
        // The newest entry is on top, so index 1 of gamma, beta, alpha is "beta".
        then([&] { select_item(1); });
        then([&] {
            switch (route) {
            case Route::MenuItem: choose_file_item('e'); break;
            case Route::F2: driver().press_key(VK_F2); break;
            case Route::Enter: driver().press_key(VK_NEWLINE); break;
            case Route::DoubleClick: {
                // Just inside the top edge of the list: the first item.
                RECTL list{};
                WinQueryWindowRect(g_list_box, &list);
                // Presentation Manager counts y upwards from the bottom, so the top edge is yTop
                // and the point lies 4 below it.
                POINTL point{20, list.yTop - 4};
                // The point is relative to the list box, while the click goes to the main window's
                // surface, so it is converted to the frame's coordinates first.
                WinMapWindowPoints(g_list_box, main_frame(), &point, 1);
                driver().double_click(surface_titled("Ravlet6"), point.x, point.y);
                break;
            }
            }
        });
        then([&] {
            ASSERT_NE(editor(), NULLHANDLE);
            // The double click opens the item under the pointer, not the one selected before: it
            // hits "gamma" although "beta" was selected.
            EXPECT_EQ(editor_text(), route == Route::DoubleClick ? "gamma" : "beta");
            driver().press_key(VK_ESC);
        });
        then([&] {
            EXPECT_EQ(editor(), NULLHANDLE);
            quit();
        });
        EXPECT_EQ(run(), 0);
    }
}

// A key that confirms also closes. Esc closes without confirming, and Ctrl+Enter does neither.
struct KeyCase {
    const char* name;
    USHORT vkey;
    USHORT shifts;
    bool confirms;
    bool closes;
};

TEST_F(EditorTest, EnterConfirmsCtrlEnterStartsALineEscCancels)
{
    const KeyCase cases[] = {
        {"Enter", VK_NEWLINE, 0, true, true},
        {"keypad Enter", VK_ENTER, 0, true, true},
        {"Shift+Enter", VK_NEWLINE, KC_SHIFT, true, true},
        {"Alt+Enter", VK_NEWLINE, KC_ALT, true, true},
        {"Ctrl+Enter", VK_NEWLINE, KC_CTRL, false, false},
        {"Ctrl+Shift+Enter", VK_NEWLINE, KC_CTRL | KC_SHIFT, false, false},
        {"Esc", VK_ESC, 0, false, true},
        {"Shift+Esc", VK_ESC, KC_SHIFT, false, true},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        with_entries({"older", "edit me"});
        then([&] { driver().press_key(VK_F2); });
        then([&] {
            // Moves to the end of the text, so the "!" is appended and the result is "edit me!".
            driver().press_key(VK_END, KC_CTRL);
            driver().type_text("!");
        });
        then([&] { driver().press_key(c.vkey, c.shifts); });
        then([&] {
            EXPECT_EQ(editor() == NULLHANDLE, c.closes);
            // Ctrl+Enter must leave exactly one line break in the text. Esc then closes the
            // editor, so the last step checks an abandoned edit in this case too.
            if (!c.closes) {
                EXPECT_EQ(editor_text(), "edit me!\n") << "the control took a plain Enter";
                driver().press_key(VK_ESC);
            }
        });
        then([&] {
            // Confirming a changed text adds an entry and keeps the original, which makes three.
            // After a cancel the clipboard still holds the last text the other program copied.
            const std::vector<std::string> expected = c.confirms
                                                          ? std::vector<std::string>{"edit me!", "edit me", "older"}
                                                          : std::vector<std::string>{"edit me", "older"};
            EXPECT_EQ(list_items(), expected);
            EXPECT_EQ(driver().peer_clipboard(), c.confirms ? "edit me!" : "edit me");
            quit();
        });
        EXPECT_EQ(run(), 0);
    }
}

struct OkCase {
    const char* name;
    int index;                 // entry opened (of "c", "b", "a" top first)
    const char* replace_with;  // typed over the whole text; null: unchanged
    std::vector<std::string> items_after;
    const char* clipboard_after;
};

TEST_F(EditorTest, OkPutsTheTextOnTheClipboardAndMakesItTheNewestEntry)
{
    // An unchanged "a" moves up from the bottom, "b2" is added while "b" stays, and "a" typed over
    // "c" moves the existing "a" up instead of adding a second one. Blanks reach the clipboard but
    // not the history.
    const OkCase cases[] = {
        {"unchanged, top entry", 0, nullptr, {"c", "b", "a"}, "c"},
        {"unchanged, older entry", 2, nullptr, {"a", "c", "b"}, "a"},
        {"changed", 1, "b2", {"b2", "c", "b", "a"}, "b2"},
        {"equal to another entry", 0, "a", {"a", "c", "b"}, "a"},
        {"whitespace only", 1, "   ", {"c", "b", "a"}, "   "},
    };
    for (const OkCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        with_entries({"a", "b", "c"});
        int published_before = 0;
        then([&] { select_item(c.index); });
        then([&] { driver().press_key(VK_F2); });
        then([&] {
            // Counted after the setup copies and just before OK, so the difference is due to OK
            // alone.
            published_before = driver().publish_count();
            if (c.replace_with != nullptr) {
                // Ctrl+A selects the whole text, and the typing then replaces it.
                driver().press_char(U'a', KC_CTRL);
                driver().type_text(c.replace_with);
            }
        });
        then([&] { driver().press_key(VK_NEWLINE); });
        then([&] {
            EXPECT_EQ(editor(), NULLHANDLE);
            // Also an unchanged top entry, already on the clipboard, is published again.
            EXPECT_EQ(driver().publish_count(), published_before + 1);
            EXPECT_EQ(list_items(), c.items_after);
            EXPECT_EQ(driver().peer_clipboard(), c.clipboard_after);
            quit();
        });
        EXPECT_EQ(run(), 0);
    }
}

TEST_F(EditorTest, AChangedTextDropsTheOpenedEntryWhenItWasTheOldestOfAFullHistory)
{
    then([&] {
        for (const std::string& text : numbered_texts(HISTORY_CAPACITY))
            peer_copies(text);
    });
    then([&] {
        // End goes to the bottom of the list, where the oldest entry, "text 1", is.
        driver().press_key(VK_END);
        driver().press_key(VK_F2);
    });
    then([&] {
        EXPECT_EQ(editor_text(), "text 1");
        driver().press_key(VK_END, KC_CTRL);
        driver().type_text("+");
        driver().press_key(VK_NEWLINE);
    });
    then([&] {
        // The new text needs a place in a full history, so the oldest entry goes, and that is the
        // one being edited. The count stays at the capacity and "text 2" becomes the oldest.
        EXPECT_EQ(g_history.count, HISTORY_CAPACITY);
        EXPECT_EQ(list_items().front(), "text 1+");
        EXPECT_EQ(list_items().back(), "text 2");
        quit();
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(EditorTest, TheEditorIsCentredModalAndTheMainWindowKeepsCapturing)
{
    with_entries({"a long entry to edit, long enough to show how the editor wraps its lines at the edge"});
    then([&] { driver().press_key(VK_F2); });
    then([&] {
        SWP pos{};
        ASSERT_TRUE(WinQueryWindowPos(editor(), &pos));
        // These are fixed numbers, not derived from the main window: the editor's centre is at 80
        // + 460/2 = 310 across and 110 + 300/2 = 260 up.
        EXPECT_EQ(pos.x, 80);
        EXPECT_EQ(pos.y, 110);
        EXPECT_EQ(pos.cx, 460);
        EXPECT_EQ(pos.cy, 300);
        EXPECT_FALSE(WinIsWindowEnabled(main_frame()));
        save_png(editor(), "editor");
        // A key aimed at the main window does not reach it while the editor is open.
        WinSetActiveWindow(HWND_DESKTOP, main_frame());
        driver().press_key(VK_DELETE);
        peer_copies("copied elsewhere meanwhile");
    });
    then([&] {
        // The original entry and the captured one make two. Had the Del reached the main window,
        // only the captured one would be left.
        EXPECT_EQ(list_items().size(), 2u);
        EXPECT_EQ(list_items().front(), "copied elsewhere meanwhile");
        ASSERT_NE(editor(), NULLHANDLE);
        // The main frame was made active above, so the editor has to be activated again for Esc to
        // reach it.
        WinSetActiveWindow(HWND_DESKTOP, editor());
        driver().press_key(VK_ESC);
    });
    then([&] {
        EXPECT_EQ(editor(), NULLHANDLE);
        EXPECT_TRUE(WinIsWindowEnabled(main_frame()));
        EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), main_frame());
        quit();
    });
    EXPECT_EQ(run(), 0);
}

// A publish that fails loses nothing: after the error box the editor opens again on the text
// as edited; OK then tries again, Cancel gives up. The history changes only when a publish works.
TEST_F(EditorTest, AFailedPublishShowsTheErrorBoxAndReopensTheEditorOnTheEditedText)
{
    struct Case {
        const char* name;
        bool works_the_second_time;
        std::vector<std::string> items_after;
    };
    const Case cases[] = {
        {"OK again once the clipboard takes it", true, {"edited a", "a"}},
        {"Cancel after the failure", false, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        with_entries({"a"});
        then([&] { driver().press_key(VK_F2); });
        then([&] {
            // The refusal must be in force before Enter, as it is OK's publish that has to fail.
            driver().refuse_clipboard(true);
            driver().press_key(VK_HOME, KC_CTRL);
            driver().type_text("edited ");
            driver().press_key(VK_NEWLINE);
        });
        then([&] {
            EXPECT_NE(window_titled("Ravlet"), NULLHANDLE);
            // The list is checked while the error box is still up: the edited text must not have
            // entered the history.
            EXPECT_EQ(list_items(), std::vector<std::string>{"a"});
            driver().press_key(VK_ESC);
        });
        then([&] {
            ASSERT_NE(editor(), NULLHANDLE) << "the edited text was dropped";
            EXPECT_EQ(editor_text(), "edited a");
            EXPECT_FALSE(WinIsWindowEnabled(main_frame()));
            // The clipboard works again in both cases, so the cancelled one shows that giving up
            // leaves the history alone even when a publish would succeed.
            driver().refuse_clipboard(false);
            driver().press_key(c.works_the_second_time ? VK_NEWLINE : VK_ESC);
        });
        then([&] {
            EXPECT_EQ(editor(), NULLHANDLE);
            EXPECT_EQ(window_titled("Ravlet"), NULLHANDLE);
            EXPECT_EQ(list_items(), c.items_after);
            EXPECT_TRUE(WinIsWindowEnabled(main_frame()));
            quit();
        });
        EXPECT_EQ(run(), 0);
        // One flag per released entry text, telling whether it was overwritten first.
        for (bool wiped : releases())
            EXPECT_TRUE(wiped);
    }
}

}  // namespace
}  // namespace ravlet_test
