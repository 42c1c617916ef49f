// Start-up, following the clipboard, the viewer role, resizing and the end of a run.
#include "tests/app/app_run.h"

#include "history/history_store.h"
#include "mainwin/main_window.h"
#include "platform/clipboard_exchange.h"

#include <optional>

namespace ravlet_test {
namespace {

using StartupTest = AppRun;

// An empty optional stands for a clipboard without text, which is a different case from an empty
// string. `selected` is -1 when no row is expected, since an empty list has no selection.
struct StartCase {
    const char* name;
    std::optional<std::string> clipboard;
    std::vector<std::string> items;
    int selected;
};

TEST_F(StartupTest, ListShowsTheClipboardTextAtStartOnlyWhenTheHistoryTakesIt)
{
    // The last row puts exactly TEXT_LIMIT characters on the clipboard and expects them refused,
    // so the longest text the history takes is shorter than that.
    const StartCase cases[] = {
        {"text", std::string("hello world"), {"hello world"}, 0},
        {"no text", std::nullopt, {}, -1},
        {"empty text", std::string(""), {}, -1},
        {"whitespace only", std::string(" \t\r\n "), {}, -1},
        {"too long", std::string(TEXT_LIMIT, 'x'), {}, -1},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a program start of its own, so the fixture is torn down and set up
        // again. The extra pair keeps the calls balanced with those the test framework makes
        // around the body.
        TearDown();
        SetUp();
        driver().peer_sets_clipboard(c.clipboard);
        then([&] {
            EXPECT_EQ(list_items(), c.items);
            EXPECT_EQ(selected_item(), c.selected);
            quit();
        });
        EXPECT_EQ(run(), 0);
    }
}

// The text that is on the clipboard when main takes the viewer role comes to the list through
// main's own capture: it was put there before anyone was viewer, so no notification follows.
TEST_F(StartupTest, MainCapturesWhatTheClipboardHoldsWhenItBecomesViewer)
{
    // A failed ASSERT leaves this lambda but not the test, so the checks in the later step still
    // run and fail as well.
    driver().when_first_shown([&] {
        HWND frame = main_frame();
        ASSERT_NE(frame, NULLHANDLE);
        ASSERT_TRUE(clipboard_publish(WinQueryAnchorBlock(frame), "held before the viewer"));
    });
    then([&] {
        EXPECT_EQ(list_items(), std::vector<std::string>{"held before the viewer"});
        EXPECT_EQ(selected_item(), 0);
        quit();
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(StartupTest, EachNewClipboardTextShowsOnTopAndSelected)
{
    // Copying and checking sit in separate steps, so that the program can handle the clipboard
    // change in between.
    then([&] {
        peer_copies("one");
        peer_copies("two");
    });
    // The rows are now "two", "one". Moving the selection off row 0 makes the later check mean
    // something: the next capture has to bring it back to the top.
    then([&] { select_item(1); });
    then([&] {
        EXPECT_EQ(selected_item(), 1);
        peer_copies("three");
    });
    then([&] {
        EXPECT_EQ(list_items(), (std::vector<std::string>{"three", "two", "one"}));
        EXPECT_EQ(selected_item(), 0);
        // A text already in the history moves to the top instead of being added twice: three, two,
        // one becomes one, three, two, still three rows.
        peer_copies("one");
    });
    then([&] {
        EXPECT_EQ(list_items(), (std::vector<std::string>{"one", "three", "two"}));
        EXPECT_EQ(selected_item(), 0);
        peer_copies("   ");
    });
    then([&] {
        EXPECT_EQ(list_items().size(), 3u) << "whitespace is not captured";
        // The row shows each run of blanks, tabs and line ends as one space and drops those at
        // both ends.
        peer_copies("  two words\r\n\tand  more  ");
    });
    then([&] {
        EXPECT_EQ(list_items().front(), "two words and more");
        quit();
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(StartupTest, ResizingTheFrameResizesTheListToTheWholeClient)
{
    then([&] {
        const pm::SurfaceId surface = surface_titled("Ravlet6");
        ASSERT_NE(surface, 0u);
        driver().configure(surface, {200, 150, 600, 450});
    });
    then([&] {
        RECTL client{}, list{};
        WinQueryWindowRect(main_client(), &client);
        WinQueryWindowRect(g_list_box, &list);
        EXPECT_EQ(list.xRight, client.xRight);
        EXPECT_EQ(list.yTop, client.yTop);
        EXPECT_EQ(client.xRight, 600);
        // A window rectangle starts at its own origin, so the checks above prove the size alone.
        // The position within the client has to be read from the SWP.
        SWP pos{};
        WinQueryWindowPos(g_list_box, &pos);
        EXPECT_EQ(pos.x, 0);
        EXPECT_EQ(pos.y, 0);
        quit();
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(StartupTest, ClientTakesTheViewerRoleBackWhenItGetsTheFocus)
{
    then([&] { peer_copies("first"); });
    then([&] {
        // Another window takes the role: changes no longer reach the history.
        WinSetClipbrdViewer(WinQueryAnchorBlock(main_client()), g_list_box);
        peer_copies("missed while not viewer");
    });
    then([&] {
        EXPECT_EQ(list_items(), (std::vector<std::string>{"first"}));
        // Focus on the client makes it viewer again and also captures what the clipboard holds by
        // then, so the text missed in between still arrives. The focus itself moves on to the list
        // box.
        WinSetFocus(HWND_DESKTOP, main_client());
    });
    then([&] {
        HAB hab = WinQueryAnchorBlock(main_client());
        EXPECT_EQ(WinQueryClipbrdViewer(hab), main_client());
        EXPECT_EQ(list_items(), (std::vector<std::string>{"missed while not viewer", "first"}));
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), g_list_box);
        peer_copies("seen again");
    });
    then([&] {
        EXPECT_EQ(list_items().front(), "seen again");
        quit();
    });
    EXPECT_EQ(run(), 0);
}

// Recorded when the client goes: the viewer role must be given up by then.
HWND g_viewer_when_destroyed = 1;
// The client's own procedure, which the recorder must call for each message so that the client
// keeps working. It is set when the client is subclassed.
PFNWP g_client_proc = nullptr;

// The role is read before WM_DESTROY is passed on, so a client that gave it up only while handling
// that message would fail the test.
MRESULT record_viewer_on_destroy(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_DESTROY)
        g_viewer_when_destroyed = WinQueryClipbrdViewer(WinQueryAnchorBlock(hwnd));
    return g_client_proc(hwnd, msg, mp1, mp2);
}

TEST_F(StartupTest, QuitAndClosingTheFrameGiveUpTheViewerAndWipeEveryEntry)
{
    for (const bool by_close_button : {false, true}) {
        SCOPED_TRACE(by_close_button ? "close button" : "File > Quit");
        TearDown();
        SetUp();
        // Reset for each run to a value other than NULLHANDLE, so a run in which WM_DESTROY never
        // reaches the recorder fails.
        g_viewer_when_destroyed = 1;
        then([&] {
            for (const std::string& text : numbered_texts(5))
                peer_copies(text);
        });
        then([&] {
            ASSERT_EQ(g_history.count, 5);
            g_client_proc = WinSubclassWindow(main_client(), record_viewer_on_destroy);
            if (by_close_button)
                driver().close_request(surface_titled("Ravlet6"));
            else
                quit();
        });
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(g_viewer_when_destroyed, NULLHANDLE);
        EXPECT_EQ(g_history.count, 0);
        // Five copied texts must give five releases, one for each entry. Checking the count first
        // keeps the loop below from passing on an empty list.
        ASSERT_EQ(releases().size(), 5u);
        for (bool wiped : releases())
            EXPECT_TRUE(wiped);
    }
}

}  // namespace
}  // namespace ravlet_test
