// The File menu's items greyed or enabled by the history and the selection each time it opens.
#include "tests/app/app_run.h"

#include "mainwin/main_window.h"
#include "mainwin/menu_bar.h"

namespace ravlet_test {
namespace {

using FileMenuTest = AppRun;

// Asks the menu for the disabled bit alone; TRUE lets the search go into submenus. It needs the
// live g_file_menu, so it is called from steps, while the program runs.
bool item_enabled(USHORT id)
{
    const ULONG attributes =
        LONGFROMMR(WinSendMsg(g_file_menu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(MIA_DISABLED)));
    return (attributes & MIA_DISABLED) == 0;
}

struct MenuCase {
    const char* name;
    int entries;
    bool deselect;
    // Expected of Paste as well: these four items need a selected entry, while Clear all needs
    // only an entry.
    bool copy_edit_delete;
    bool clear_all;
};

TEST_F(FileMenuTest, ItemStatesFollowTheHistoryAndTheSelection)
{
    const MenuCase cases[] = {
        {"empty history", 0, false, false, false},
        {"entries and a selection", 2, false, true, true},
        {"entries, nothing selected", 2, true, false, true},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already called SetUp once before the body, so that one is closed first and
        // each row gets its own. The last row's is closed by gtest.
        TearDown();
        SetUp();
        then([&] {
            for (const std::string& text : numbered_texts(c.entries))
                peer_copies(text);
        });
        then([&] {
            // Done before Alt+F because the states are set as the menu opens; a selection cleared
            // later would not show in them.
            if (c.deselect)
                WinSendMsg(g_list_box, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_NONE)), MPFROMLONG(FALSE));
            driver().press_char(U'f', KC_ALT);
        });
        then([&] {
            EXPECT_TRUE(WinIsWindowVisible(g_file_menu)) << "the File menu is open";
            for (USHORT id : {ID_FILE_COPY, ID_FILE_PASTE, ID_FILE_EDIT, ID_FILE_DELETE})
                EXPECT_EQ(item_enabled(id), c.copy_edit_delete) << id;
            EXPECT_EQ(item_enabled(ID_FILE_CLEAR), c.clear_all);
            EXPECT_TRUE(item_enabled(ID_FILE_PAUSE)) << "Pause history is never greyed";
            EXPECT_TRUE(item_enabled(ID_FILE_QUIT));
            // True for the second row alone, so later rows do not overwrite its images.
            if (c.entries > 0 && !c.deselect) {
                save_png(main_frame(), "main_window_menu_open");
                save_png(g_file_menu, "file_menu");
            }
            driver().press_key(VK_ESC);
        });
        then([&] {
            EXPECT_FALSE(WinIsWindowVisible(g_file_menu));
            EXPECT_EQ(list_items().size(), static_cast<size_t>(c.entries)) << "Esc closed the menu only";
            quit();
        });
        EXPECT_EQ(run(), 0);
    }
}

TEST_F(FileMenuTest, AGreyedItemCannotBeChosenAndOpeningHelpChangesNoState)
{
    // This opening, with no entry held, is what greys Clear all.
    then([&] { driver().press_char(U'f', KC_ALT); });
    then([&] {
        EXPECT_FALSE(item_enabled(ID_FILE_CLEAR));
        driver().press_key(VK_ESC);
        driver().press_key(VK_ESC);
        peer_copies("one entry");
    });
    then([&] {
        // Help opens; the File states set while the history was empty stay as they were.
        driver().press_char(U'h', KC_ALT);
    });
    then([&] {
        // One entry is held by now, so a refresh on opening Help would have enabled the item.
        EXPECT_FALSE(item_enabled(ID_FILE_CLEAR));
        driver().press_key(VK_ESC);
        driver().press_key(VK_ESC);
    });
    then([&] {
        save_png(main_frame(), "main_window");
        quit();
    });
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace ravlet_test
