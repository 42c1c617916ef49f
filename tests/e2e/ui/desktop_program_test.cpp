// The desktop program's command line and its one instance per display, on Xvfb with openbox:
// the real binary started again, minimised, summoned over another window, with its hotkey, and
// after its first instance was killed or stopped.
#include "tests/e2e/support/x_session.h"
#include "tests/e2e/ui/screen_probes.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

namespace e2e {
namespace {

const char* const k_main_title = "Ravlet6";
const char* const k_usage = "Usage: ravlet [--minimized] [--hotkey KEY] [--backend NAME] [--help] [--version]\n";

constexpr long k_normal_state = 1;
constexpr long k_iconic_state = 3;

// Without any display: what ends before the start-up must not even try to open one.
TEST(DesktopCommandLine, UsageErrorsEndWithStatusTwoBeforeOpeningTheDisplay)
{
    const std::map<std::string, std::string> env{{"DISPLAY", unused_display_name()}};
    for (const char* bad : {"--bogus", "stray", "-x"}) {
        const RunResult r = run_program({RAVLET_BINARY, bad}, {}, env);
        EXPECT_EQ(r.exit_code, 2) << bad;
        EXPECT_EQ(r.err, k_usage) << bad;
    }
    const RunResult help = run_program({RAVLET_BINARY, "--help"}, {}, env);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind(k_usage, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("X11 only"), std::string::npos) << help.out;
    const RunResult version = run_program({RAVLET_BINARY, "--version"}, {}, env);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("ravlet ", 0), 0u) << version.out;
}

class DesktopProgram : public XSessionTest {
protected:
    // Starts the first Ravlet and waits for its window (viewable or, started minimised, not).
    void start_first(std::vector<std::string> options = {})
    {
        options.insert(options.begin(), RAVLET_BINARY);
        SpawnOptions spawn;
        spawn.stderr_path = test_output_dir() + "/first.stderr";
        first = session->spawn(options, spawn);
        ASSERT_TRUE(first.running());
        ASSERT_TRUE(wait_until([&] { return session->windows_titled(k_main_title).size() == 1; }));
        main = session->windows_titled(k_main_title).front();
        ASSERT_TRUE(wait_until([&] { return session->wm_state(main).has_value(); }));
        // Start-up done (fonts loaded, first paint): the first one answers a second start from
        // its event loop, with the patience a second start has.
        ASSERT_TRUE(session->answers_ping(main, 30s));
    }

    // A second start to its end; its result.
    RunResult second_start(std::vector<std::string> options = {})
    {
        options.insert(options.begin(), RAVLET_BINARY);
        return session->run(options, {}, 10s);
    }

    // Another program's window, active.
    void open_other_window()
    {
        other = session->spawn({"xmessage", "-title", "Other", "another program's window"});
        auto w = session->wait_for_window("Other");
        ASSERT_TRUE(w);
        other_window = *w;
        ASSERT_TRUE(wait_until([&] { return session->active_window() == other_window; }));
    }

    void clipboard_set(const std::string& text)
    {
        ASSERT_EQ(session->run({"xclip", "-selection", "clipboard", "-i"}, text).exit_code, 0);
    }

    void minimise_main()
    {
        ASSERT_TRUE(session->xdotool({"windowminimize", std::to_string(main)}));
        ASSERT_TRUE(wait_until([&] { return session->wm_state(main) == k_iconic_state; }));
    }

    // The main window is back: normal, active, with the keyboard focus.
    void expect_shown_and_active()
    {
        EXPECT_TRUE(wait_until([&] { return session->wm_state(main) == k_normal_state; }));
        EXPECT_TRUE(wait_until([&] { return session->active_window() == main; }))
            << "active: " << session->active_window();
        EXPECT_TRUE(wait_until([&] { return session->has_focus(main); }));
    }

    ChildProcess first;
    ChildProcess other;
    XWindow main = 0;
    XWindow other_window = 0;
};

TEST_F(DesktopProgram, MinimizedStartIsIconicAndStillCaptures)
{
    start_first({"--minimized"});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(wait_until([&] { return session->wm_state(main) == k_iconic_state; }));
    clipboard_set("copied while minimised");
    // A second start shows it; the text copied meanwhile is there.
    EXPECT_EQ(second_start().exit_code, 0);
    expect_shown_and_active();
    EXPECT_TRUE(wait_until([&] { return ravlet_list_rows(*session, main) == 1; }));
}

TEST_F(DesktopProgram, SecondStartShowsTheMinimisedFirstOverAnotherWindowAndEnds)
{
    start_first();
    // The clipboard holds one text at a time and its newest change wins: a second copy that comes
    // before Ravlet has read the first replaces it for good (xclip, its owner, ends when it loses
    // the clipboard), as on a loaded machine. A user copies again after the first is in the list.
    clipboard_set("first entry");
    ASSERT_TRUE(wait_until([&] { return ravlet_list_rows(*session, main) == 1; }));
    clipboard_set("second entry");
    ASSERT_TRUE(wait_until([&] { return ravlet_list_rows(*session, main) == 2; }));
    minimise_main();
    open_other_window();

    const RunResult second = second_start();
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(second.err, "");
    expect_shown_and_active();
    EXPECT_EQ(session->windows_titled(k_main_title).size(), 1u);
    EXPECT_TRUE(wait_until([&] { return ravlet_list_rows(*session, main) == 2; }));
    EXPECT_TRUE(first.running());
    EXPECT_FALSE(session->screenshot_screen("summoned-over-another-window").empty());
}

TEST_F(DesktopProgram, SecondMinimisedStartChangesNothing)
{
    start_first();
    minimise_main();
    EXPECT_EQ(second_start({"--minimized"}).exit_code, 0);
    EXPECT_EQ(session->wm_state(main), k_iconic_state);
    EXPECT_EQ(session->windows_titled(k_main_title).size(), 1u);
}

TEST_F(DesktopProgram, SecondStartWithTheEditorOpenActivatesTheEditor)
{
    start_first();
    clipboard_set("entry to edit");
    ASSERT_TRUE(wait_until([&] { return ravlet_list_rows(*session, main) == 1; }));
    ASSERT_TRUE(wait_until([&] { return session->has_focus(main); }));
    ASSERT_TRUE(session->xdotool({"key", "--clearmodifiers", "F2"}));
    auto editor = session->wait_for_window("Edit entry");
    ASSERT_TRUE(editor);
    open_other_window();

    EXPECT_EQ(second_start().exit_code, 0);
    EXPECT_TRUE(wait_until([&] { return session->active_window() == *editor; }))
        << "active: " << session->active_window();
}

TEST_F(DesktopProgram, KilledFirstInstanceDoesNotStopANewStart)
{
    start_first();
    kill(first.pid(), SIGKILL);
    ASSERT_TRUE(first.wait_for_exit(5s));
    ASSERT_TRUE(wait_until([&] { return session->windows_titled(k_main_title).empty(); }));
    ChildProcess again = session->spawn({RAVLET_BINARY});
    EXPECT_TRUE(session->wait_for_window(k_main_title));
    EXPECT_TRUE(again.running());
}

TEST_F(DesktopProgram, StoppedFirstInstanceDoesNotStopANewStart)
{
    start_first();
    kill(first.pid(), SIGSTOP);
    SpawnOptions spawn;
    spawn.stderr_path = test_output_dir() + "/again.stderr";
    ChildProcess again = session->spawn({RAVLET_BINARY}, spawn);
    EXPECT_TRUE(wait_until([&] { return session->windows_titled(k_main_title).size() == 2; }));
    EXPECT_TRUE(again.running());
    EXPECT_NE(read_file(spawn.stderr_path).find("does not answer"), std::string::npos);
    kill(first.pid(), SIGCONT);
}

TEST_F(DesktopProgram, HotkeyShowsTheMinimisedWindow)
{
    start_first({"--hotkey", "Super+V"});
    minimise_main();
    open_other_window();
    ASSERT_TRUE(session->xdotool({"key", "super+v"}));
    expect_shown_and_active();
}

TEST_F(DesktopProgram, HotkeyHeldByAnotherProgramIsReportedOnceAndRavletRunsOn)
{
    // The program holding the key is a first Ravlet, stopped: the new start that replaces it
    // on the display tries to grab the same key.
    start_first({"--hotkey", "Super+V"});
    kill(first.pid(), SIGSTOP);
    SpawnOptions spawn;
    spawn.stderr_path = test_output_dir() + "/again.stderr";
    ChildProcess again = session->spawn({RAVLET_BINARY, "--hotkey", "Super+V"}, spawn);
    EXPECT_TRUE(wait_until([&] { return session->windows_titled(k_main_title).size() == 2; }));
    EXPECT_TRUE(again.running());
    const std::string err = read_file(spawn.stderr_path);
    const std::string held = "another program holds Super+V";
    EXPECT_NE(err.find(held), std::string::npos) << err;
    EXPECT_EQ(err.find(held), err.rfind(held)) << err;
    kill(first.pid(), SIGCONT);
}

}  // namespace
}  // namespace e2e
