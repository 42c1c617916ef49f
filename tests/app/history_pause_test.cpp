// Pausing the history: by the File menu, by a second start's request and from the start; nothing
// is captured while paused, nor on resuming, until the next change.
#include "tests/app/app_run.h"

#include "history/history_store.h"
#include "mainwin/history_pause.h"
#include "mainwin/main_window.h"
#include "mainwin/menu_bar.h"

namespace ravlet_test {
namespace {

// Each test scripts a whole program run: then() queues a lambda as one step, and the closing run()
// plays the steps in order and is expected to return 0. The lambdas capture locals by reference,
// so run() has to come before those locals go out of scope. The helpers read the pause state from
// the title bar and the menu's check mark, and set_paused() changes it.
class HistoryPauseTest : public AppRun {
protected:
    static HWND frame() { return WinQueryWindow(WinQueryWindow(g_list_box, QW_PARENT), QW_PARENT); }
    static std::string title()
    {
        char text[64] = {};
        WinQueryWindowText(frame(), sizeof text, text);
        return text;
    }
    static bool pause_checked()
    {
        // TRUE extends the search for the item into submenus, and MIA_CHECKED as the mask asks for
        // that attribute alone.
        const ULONG attributes = LONGFROMMR(
            WinSendMsg(g_file_menu, MM_QUERYITEMATTR, MPFROM2SHORT(ID_FILE_PAUSE, TRUE), MPFROMSHORT(MIA_CHECKED)));
        return (attributes & MIA_CHECKED) != 0;
    }
    // Pauses (true) or resumes the way `how` says.
    void set_paused(const char* how, bool paused)
    {
        // The menu path ignores `paused`: the same item both pauses and resumes, so callers must
        // alternate true and false.
        if (std::string(how) == "menu")
            choose_file_item('u');
        else
            driver().ask_to_pause(paused);
    }
};

TEST_F(HistoryPauseTest, NothingIsCapturedWhilePausedNorOnResumingUntilTheNextChange)
{
    for (const char* how : {"menu", "second start"}) {
        SCOPED_TRACE(how);
        // The framework has already called SetUp() once, so each pass tears that down first and
        // starts with an empty history.
        TearDown();
        SetUp();
        then([&] { peer_copies("before the pause"); });
        then([&] {
            EXPECT_EQ(title(), "Ravlet6");
            EXPECT_FALSE(pause_checked());
            set_paused(how, true);
        });
        then([&] {
            EXPECT_EQ(title(), "Ravlet6 (paused)");
            EXPECT_TRUE(pause_checked());
            EXPECT_TRUE(g_paused);
            peer_copies("copied while paused");
        });
        then([&] {
            EXPECT_EQ(list_items(), std::vector<std::string>{"before the pause"});
            set_paused(how, false);
        });
        then([&] {
            EXPECT_EQ(title(), "Ravlet6");
            EXPECT_FALSE(pause_checked());
            // The focus coming back is no change of the clipboard: still nothing is read.
            driver().focus_out(surface_titled("Ravlet6"));
            driver().focus_in(surface_titled("Ravlet6"));
        });
        then([&] {
            // "copied while paused" was the latest copy all through resuming and refocusing, so a
            // read at either moment would show up here as a second entry.
            EXPECT_EQ(list_items(), std::vector<std::string>{"before the pause"});
            peer_copies("after the pause");
        });
        then([&] {
            EXPECT_EQ(list_items(), (std::vector<std::string>{"after the pause", "before the pause"}));
            quit();
        });
        EXPECT_EQ(run(), 0);
    }
}

TEST_F(HistoryPauseTest, StartWithPauseStartsPausedAndAnotherStartDoesNot)
{
    then([&] {
        EXPECT_EQ(title(), "Ravlet6 (paused)");
        EXPECT_TRUE(pause_checked());
        peer_copies("copied while paused");
    });
    then([&] {
        EXPECT_EQ(g_history.count, 0);
        choose_file_item('q');
    });
    EXPECT_EQ(run({"--pause"}), 0);

    // A second run within the same test, now without the argument, shows that the pause does not
    // carry over.
    TearDown();
    SetUp();
    then([&] {
        EXPECT_EQ(title(), "Ravlet6");
        EXPECT_FALSE(g_paused);
        peer_copies("copied");
    });
    then([&] {
        EXPECT_EQ(g_history.count, 1);
        quit();
    });
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace ravlet_test
