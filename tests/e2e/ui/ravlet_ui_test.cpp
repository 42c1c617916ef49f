// The desktop program on a real X server with a real window manager, driven from outside as a
// user (xdotool) and another program (xclip) would.
//
// Where "the place" is: the window system places a frame by its own rectangle (origin at the
// screen's lower-left corner, y up) and the X11 driver gives that rectangle to the X window that
// Ravlet draws in, with static gravity, so the window manager puts its title bar and border
// around it, outside the rectangle. A frame at (100, 100) of size 420 x 320 is therefore an X
// window whose top-left corner is at x 100 and y (screen height - 100 - 320), 420 x 320 pixels.
#include "tests/e2e/support/x_session.h"
#include "tests/e2e/ui/screen_probes.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace e2e {
namespace {

const char* const k_main_title = "Ravlet6";
const char* const k_editor_title = "Edit entry";

// A session running Ravlet, its main window shown and focused.
class RavletUi : public XSessionTest {
protected:
    void SetUp() override
    {
        XSessionTest::SetUp();
        if (HasFatalFailure())
            return;
        start_ravlet();
    }

    void start_ravlet(std::map<std::string, std::string> env = {})
    {
        SpawnOptions options;
        options.env = std::move(env);
        options.stderr_path = test_output_dir() + "/ravlet.stderr";
        m_stderr_path = options.stderr_path;
        ravlet = session->spawn({RAVLET_BINARY}, options);
        ASSERT_TRUE(ravlet.running());
        auto w = session->wait_for_window(k_main_title);
        ASSERT_TRUE(w) << "no window titled " << k_main_title << " in\n"
                       << session->run({"xwininfo", "-root", "-tree"}).out;
        main = *w;
        ASSERT_TRUE(wait_until([&] { return session->has_focus(main); }))
            << "the main window never got the keyboard focus";
    }

    // Puts text on the clipboard as another program does.
    void clipboard_set(const std::string& text)
    {
        ASSERT_EQ(session->run({"xclip", "-selection", "clipboard", "-i"}, text).exit_code, 0);
    }
    std::string clipboard_get() { return session->run({"xclip", "-selection", "clipboard", "-o"}).out; }

    void key(const std::string& keys) { ASSERT_TRUE(session->xdotool({"key", "--clearmodifiers", keys})); }

    int list_rows() { return ravlet_list_rows(*session, main); }

    XWindow open_menu() { return open_pull_down(*session); }

    std::vector<bool> item_states(XWindow menu)
    {
        auto g = session->geometry(menu);
        if (!g)
            return {};
        auto image = session->capture(*g);
        return image ? menu_item_states(*image) : std::vector<bool>{};
    }

    std::string ravlet_stderr() const { return without_build_notice(read_file(m_stderr_path)); }

    ChildProcess ravlet;
    XWindow main = 0;

private:
    std::string m_stderr_path;
};

TEST_F(RavletUi, MainWindowAppearsWithTitleClassAndThePlaceTheProgramGives)
{
    const int height = session->screen_height();
    EXPECT_EQ(session->geometry(main), (XRect{100, height - 100 - 320, 420, 320}));
    EXPECT_EQ(session->title(main), "Ravlet6");
    EXPECT_EQ(session->wm_class(main), std::make_pair(std::string("ravlet"), std::string("Ravlet")));
    EXPECT_EQ(session->cardinals(main, "_NET_WM_PID"), std::vector<long>{ravlet.pid()});
    EXPECT_EQ(session->wm_state(main), 1);
    EXPECT_EQ(session->atom_list(main, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"});
    const auto protocols = session->atom_list(main, "WM_PROTOCOLS");
    EXPECT_NE(std::find(protocols.begin(), protocols.end(), "WM_DELETE_WINDOW"), protocols.end());
    // It has a task-list entry (FCF_TASKLIST), so the window manager must not skip it.
    const auto state = session->atom_list(main, "_NET_WM_STATE");
    EXPECT_EQ(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), state.end());
    EXPECT_FALSE(session->screenshot(main, "main-window-empty").empty());
}

TEST_F(RavletUi, ListFollowsClipboardChangesAndCopyPutsAnOlderEntryBack)
{
    clipboard_set("first text from another program");
    EXPECT_TRUE(wait_until([&] { return list_rows() == 1; })) << list_rows() << " rows";
    clipboard_set("second text, ünïcödé");
    EXPECT_TRUE(wait_until([&] { return list_rows() == 2; })) << list_rows() << " rows";
    EXPECT_FALSE(session->screenshot(main, "main-window-with-entries").empty());

    // The older text is the second row: select it and choose File > Copy by keyboard.
    key("Down");
    key("alt+f");
    ASSERT_TRUE(wait_until([&] { return open_menu() != 0; }));
    key("c");
    EXPECT_TRUE(wait_until([&] { return clipboard_get() == "first text from another program"; })) << clipboard_get();

    // The copied entry is on top now; Ctrl+C and Ctrl+Ins copy the one below it the same way.
    const std::string texts[] = {"second text, ünïcödé", "first text from another program"};
    for (const char* keys : {"ctrl+c", "ctrl+Insert"}) {
        SCOPED_TRACE(keys);
        key("Down");
        const std::string wanted = clipboard_get() == texts[1] ? texts[0] : texts[1];
        key(keys);
        EXPECT_TRUE(wait_until([&] { return clipboard_get() == wanted; })) << clipboard_get();
    }
}

TEST_F(RavletUi, F2OpensTheEditorCentredOverTheMainWindowAndEnterConfirms)
{
    clipboard_set("entry to edit");
    ASSERT_TRUE(wait_until([&] { return list_rows() == 1; }));

    key("F2");
    const auto editor = session->wait_for_window(k_editor_title);
    ASSERT_TRUE(editor);
    // Centred on the main frame: (100 + (420 - 460) / 2, 100 + (320 - 300) / 2) = (80, 110).
    const int height = session->screen_height();
    EXPECT_EQ(session->geometry(*editor), (XRect{80, height - 110 - 300, 460, 300}));
    EXPECT_EQ(session->atom_list(*editor, "_NET_WM_WINDOW_TYPE"),
              std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
    EXPECT_EQ(session->transient_for(*editor), main);
    // No task-list entry for the editor (no FCF_TASKLIST).
    const auto state = session->atom_list(*editor, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), state.end());
    ASSERT_TRUE(wait_until([&] { return session->has_focus(*editor); }));

    key("ctrl+End");
    ASSERT_TRUE(session->xdotool({"type", "--delay", "30", ", edited"}));
    EXPECT_FALSE(session->screenshot(*editor, "editor").empty());
    key("Return");
    EXPECT_TRUE(wait_until([&] { return session->windows_titled(k_editor_title).empty(); }));
    EXPECT_TRUE(wait_until([&] { return clipboard_get() == "entry to edit, edited"; })) << clipboard_get();
    EXPECT_TRUE(wait_until([&] { return list_rows() == 2; }));
    // The main window is active again and takes keys.
    EXPECT_TRUE(wait_until([&] { return session->has_focus(main); }));
}

TEST_F(RavletUi, AMoveByTheWindowManagerIsWhereTheEditorIsCentredNext)
{
    clipboard_set("entry");
    ASSERT_TRUE(wait_until([&] { return list_rows() == 1; }));
    // Moved (as a user drags the title bar) so that its lower-left corner is at (300, 280).
    const int height = session->screen_height();
    ASSERT_TRUE(
        session->xdotool({"windowmove", "--sync", std::to_string(main), "300", std::to_string(height - 280 - 320)}));
    ASSERT_TRUE(wait_until([&] { return session->geometry(main) == XRect{300, height - 280 - 320, 420, 320}; }));

    key("F2");
    const auto editor = session->wait_for_window(k_editor_title);
    ASSERT_TRUE(editor);
    // (300 + (420 - 460) / 2, 280 + (320 - 300) / 2) = (280, 290).
    EXPECT_EQ(session->geometry(*editor), (XRect{280, height - 290 - 300, 460, 300}));
    key("Escape");
    EXPECT_TRUE(wait_until([&] { return session->windows_titled(k_editor_title).empty(); }));
}

TEST_F(RavletUi, AResizeByTheWindowManagerIsPaintedToTheNewEdges)
{
    ASSERT_TRUE(session->xdotool({"windowsize", "--sync", std::to_string(main), "560", "430"}));
    ASSERT_TRUE(wait_until([&] {
        auto g = session->geometry(main);
        return g && g->width == 560 && g->height == 430;
    }));
    // The list follows the frame to its new size: around the old bottom-right corner of the
    // list there is only the empty list now, neither the black screen behind nor the old border.
    const auto g = *session->geometry(main);
    const XRect around_old_corner{g.x + 400, g.y + 330, 140, 80};
    EXPECT_TRUE(wait_until([&] {
        auto image = session->capture(around_old_corner);
        if (!image)
            return false;
        const auto first = image->pixels.front();
        return first != 0 &&
               std::all_of(image->pixels.begin(), image->pixels.end(), [&](std::uint32_t px) { return px == first; });
    }));
    EXPECT_FALSE(session->screenshot(main, "resized").empty());
}

TEST_F(RavletUi, EscMinimisesTheMainWindow)
{
    key("Escape");
    EXPECT_TRUE(wait_until([&] { return session->wm_state(main) == 3; })) << "WM_STATE stays normal";
    EXPECT_TRUE(ravlet.running());
}

TEST_F(RavletUi, FileMenuOpensByMouseWithItemsGreyedForAnEmptyHistory)
{
    // File sits at the left of the menu bar, the first row of the window.
    ASSERT_TRUE(session->xdotool({"mousemove", "--window", std::to_string(main), "25", "11", "click", "1"}));
    XWindow menu = 0;
    ASSERT_TRUE(wait_until([&] { return (menu = open_menu()) != 0; })) << "no pull-down appeared";
    // Edit, Copy, Paste into previous window, Delete, Clear all greyed; Pause history and Quit
    // enabled.
    EXPECT_TRUE(wait_until(
        [&] { return item_states(menu) == std::vector<bool>{false, false, false, false, true, false, true}; }));
    EXPECT_FALSE(session->screenshot(main, "file-menu-empty-history", 0).empty());

    // A click outside closes it.
    ASSERT_TRUE(session->xdotool({"mousemove", "--window", std::to_string(main), "300", "250", "click", "1"}));
    EXPECT_TRUE(wait_until([&] { return open_menu() == 0; }));
}

// Another program holds the keyboard: a pull-down that cannot have the input closes again
// instead of staying open with no way to leave it.
TEST_F(RavletUi, AFileMenuThatCannotGrabTheKeyboardCloses)
{
    Display* d = session->display();
    ASSERT_EQ(XGrabKeyboard(d, session->root(), False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    XSync(d, False);
    ASSERT_TRUE(session->xdotool({"mousemove", "--window", std::to_string(main), "25", "11", "click", "1"}));
    // The clipboard change comes after the click: once the list shows it, the click and what
    // followed from it are done.
    clipboard_set("after the click");
    ASSERT_TRUE(wait_until([&] { return list_rows() == 1; }));
    EXPECT_EQ(open_menu(), 0u) << "a pull-down stayed open without the keyboard";
    XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
}

TEST_F(RavletUi, FileMenuOpensByAltFWithEveryItemEnabledWhenAnEntryIsSelected)
{
    clipboard_set("something");
    ASSERT_TRUE(wait_until([&] { return list_rows() == 1; }));
    key("alt+f");
    XWindow menu = 0;
    ASSERT_TRUE(wait_until([&] { return (menu = open_menu()) != 0; })) << "no pull-down appeared";
    EXPECT_TRUE(wait_until([&] { return item_states(menu) == std::vector<bool>(7, true); }));
    EXPECT_FALSE(session->screenshot(main, "file-menu-with-entry").empty());
    key("Escape");
    EXPECT_TRUE(wait_until([&] { return open_menu() == 0; }));
}

TEST_F(RavletUi, TheWindowManagersCloseButtonEndsTheProgramWithStatusZero)
{
    ASSERT_TRUE(session->request_close(main));
    ASSERT_TRUE(ravlet.wait_for_exit(10s)) << "still running after the close request";
    EXPECT_EQ(ravlet.exit_code(), 0);
}

TEST_F(RavletUi, AMainWindowDestroyedByAnotherProgramEndsItLikeTheCloseButton)
{
    ASSERT_TRUE(session->xdotool({"windowclose", std::to_string(main)}));
    ASSERT_TRUE(ravlet.wait_for_exit(10s)) << "still running without its window";
    EXPECT_EQ(ravlet.exit_code(), 0);
    EXPECT_EQ(ravlet_stderr(), "") << "no X error may be reported";
}

// Input naming a window another client destroyed (an input method's commit, events already on
// their way) is dropped. The main window, disabled under the modal editor, stays known to the
// driver after its destruction: the program does not close it while the editor is up.
TEST_F(RavletUi, InputForAWindowDestroyedByAnotherProgramIsIgnored)
{
    clipboard_set("entry to edit");
    ASSERT_TRUE(wait_until([&] { return list_rows() == 1; }));
    key("F2");
    const auto editor = session->wait_for_window(k_editor_title);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(wait_until([&] { return session->has_focus(*editor); }));

    Display* d = session->display();
    XDestroyWindow(d, main);
    for (int type : {KeyPress, KeyRelease, ButtonPress, ButtonRelease, MotionNotify}) {
        XEvent e{};
        e.xkey.type = type;
        e.xkey.window = main;
        e.xkey.root = session->root();
        e.xkey.keycode = type == KeyPress || type == KeyRelease ? 0 : 1;
        e.xbutton.button = Button1;
        e.xkey.same_screen = True;
        XSendEvent(d, *editor, False, NoEventMask, &e);
    }
    XSync(d, False);

    // The editor still takes keys after them; the program ends by no signal.
    key("Escape");
    EXPECT_TRUE(wait_until([&] { return session->windows_titled(k_editor_title).empty(); }));
    ravlet.wait_for_exit(2s);
    EXPECT_NE(ravlet.exit_code().value_or(0), -1) << "ended by a signal";
}

TEST_F(RavletUi, ALostDisplayEndsTheProgramWithAMessageAndStatusOne)
{
    session->stop_server();
    ASSERT_TRUE(ravlet.wait_for_exit(10s)) << "still running without its display";
    EXPECT_EQ(ravlet.exit_code(), 1) << "a lost display is a failure (-1: ended by a signal)";
    EXPECT_NE(ravlet_stderr().find("lost"), std::string::npos) << ravlet_stderr();
}

// The Cyrillic group of a ru,us layout active, as a Russian user types: physical keys pressed
// through XTest (keycodes, as a keyboard sends them).
class RavletUiRussianLayout : public RavletUi {
protected:
    void SetUp() override
    {
        XSessionTest::SetUp();
        if (HasFatalFailure())
            return;
        // The keys' codes under the Latin layout the server starts with, then the Cyrillic group
        // first, so that it is the active one.
        Display* d = session->display();
        for (auto& [keysym, keycode] : m_keycodes)
            keycode = XKeysymToKeycode(d, keysym);
        const RunResult layout = session->run({"setxkbmap", "-layout", "ru,us"});
        ASSERT_EQ(layout.exit_code, 0) << layout.err;
        start_ravlet();
    }

    // Presses and releases the physical keys of `keysyms` (their Latin names) in order, holding
    // `modifier` (a modifier key's keysym, 0 for none).
    void press(std::initializer_list<KeySym> keysyms, KeySym modifier = 0)
    {
        Display* d = session->display();
        if (modifier)
            XTestFakeKeyEvent(d, m_keycodes.at(modifier), True, CurrentTime);
        for (KeySym k : keysyms) {
            XTestFakeKeyEvent(d, m_keycodes.at(k), True, CurrentTime);
            XTestFakeKeyEvent(d, m_keycodes.at(k), False, CurrentTime);
        }
        if (modifier)
            XTestFakeKeyEvent(d, m_keycodes.at(modifier), False, CurrentTime);
        XFlush(d);
    }

    // The Clear all question is on screen.
    bool question_shown()
    {
        for (XWindow w : session->windows_titled("Ravlet"))
            if (session->viewable(w))
                return true;
        return false;
    }

private:
    std::map<KeySym, unsigned> m_keycodes{{XK_v, 0},    {XK_b, 0},         {XK_h, 0},    {XK_c, 0},
                                          {XK_f, 0},    {XK_l, 0},         {XK_y, 0},    {XK_n, 0},
                                          {XK_Down, 0}, {XK_Control_L, 0}, {XK_Alt_L, 0}};
};

// The filter takes the layout's own letters (the keys of V, B and H type "мир") and finds the entry
// whatever its case; Ctrl+C then copies that match, not the newest entry.
TEST_F(RavletUiRussianLayout, TheFilterTakesTheLayoutsLettersAndCopyTakesTheMatch)
{
    int rows = 0;
    for (const char* text : {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\x9c\xd0\x98\xd0\xa0", "apple",
                             "\xd1\x81\xd0\xbe\xd0\xba"}) {
        clipboard_set(text);
        ASSERT_TRUE(wait_until([&] { return list_rows() == rows + 1; }));
        ++rows;
    }
    // Ctrl+C comes after the letters on the same keyboard: the filter is typed by then.
    press({XK_v, XK_b, XK_h});
    press({XK_c}, XK_Control_L);
    EXPECT_TRUE(wait_until([&] {
        return clipboard_get() == "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\x9c\xd0\x98\xd0\xa0";
    })) << clipboard_get();
    EXPECT_FALSE(session->screenshot(main, "filtered-in-russian", 0).empty());
}

// With the Cyrillic group active the keys of the items' Latin letters type Cyrillic ones (the key
// of C types "с"): inside the open File menu and in the Clear all question they still choose
// through the key's letter in the us group.
TEST_F(RavletUiRussianLayout, InTheMenuAndTheQuestionTheKeysOfTheLatinMnemonicsChoose)
{
    clipboard_set("first");
    ASSERT_TRUE(wait_until([&] { return list_rows() == 1; }));
    clipboard_set("second");
    ASSERT_TRUE(wait_until([&] { return list_rows() == 2; }));
    press({XK_Down});
    press({XK_f}, XK_Alt_L);
    ASSERT_TRUE(wait_until([&] { return open_menu() != 0; })) << "Alt+F opens File";
    press({XK_c});
    EXPECT_TRUE(wait_until([&] { return clipboard_get() == "first"; })) << "the key of C chose Copy";
    ASSERT_TRUE(wait_until([&] { return open_menu() == 0; }));

    // Clear all: the key of N answers No, and the key of Y Yes.
    press({XK_f}, XK_Alt_L);
    ASSERT_TRUE(wait_until([&] { return open_menu() != 0; }));
    press({XK_l});
    ASSERT_TRUE(wait_until([&] { return question_shown(); })) << "the key of L chose Clear all";
    press({XK_n});
    EXPECT_TRUE(wait_until([&] { return !question_shown(); })) << "the key of N answered";
    EXPECT_EQ(list_rows(), 2) << "No keeps every entry";
    press({XK_f}, XK_Alt_L);
    ASSERT_TRUE(wait_until([&] { return open_menu() != 0; }));
    press({XK_l});
    ASSERT_TRUE(wait_until([&] { return question_shown(); }));
    EXPECT_FALSE(session->screenshot(*session->wait_for_window("Ravlet", 5s), "question-in-russian", 0).empty());
    press({XK_y});
    EXPECT_TRUE(wait_until([&] { return list_rows() == 0; })) << "the key of Y answered Yes";
}

// An input-method server is registered but never answers: Ravlet must not wait for it at
// start, for a new window or at exit.
class RavletUiWithHungInputMethod : public RavletUi {
protected:
    void SetUp() override
    {
        XSessionTest::SetUp();
        if (HasFatalFailure())
            return;
        SpawnOptions options;
        options.stdout_path = test_output_dir() + "/im_server.out";
        m_server = session->spawn({SILENT_IM_SERVER, "hung"}, options);
        ASSERT_TRUE(wait_until([&] { return read_file(options.stdout_path) == "ready\n"; }))
            << "the input-method server did not register";
        start_ravlet({{"XMODIFIERS", "@im=hung"}});
    }

private:
    ChildProcess m_server;
};

TEST_F(RavletUiWithHungInputMethod, StartsOpensTheEditorAndEnds)
{
    clipboard_set("entry to edit");
    ASSERT_TRUE(wait_until([&] { return list_rows() == 1; }));
    key("F2");
    const auto editor = session->wait_for_window(k_editor_title);
    ASSERT_TRUE(editor) << "no editor";
    ASSERT_TRUE(wait_until([&] { return session->has_focus(*editor); }));
    // Keys still come through Xlib's own input.
    key("ctrl+End");
    ASSERT_TRUE(session->xdotool({"type", "--delay", "30", "x"}));
    key("Return");
    EXPECT_TRUE(wait_until([&] { return session->windows_titled(k_editor_title).empty(); }));
    EXPECT_TRUE(wait_until([&] { return clipboard_get() == "entry to editx"; })) << clipboard_get();

    ASSERT_TRUE(session->request_close(main));
    ASSERT_TRUE(ravlet.wait_for_exit(10s)) << "still running after the close request";
    EXPECT_EQ(ravlet.exit_code(), 0);
}

// A real input-method server that answers (uim's XIM bridge), in a locale it serves (made by
// the build, so the system's locales do not matter).
class RavletUiWithAnsweringInputMethod : public RavletUi {
protected:
    void SetUp() override
    {
        XSessionTest::SetUp();
        if (HasFatalFailure())
            return;
        const std::map<std::string, std::string> locale = {{"LOCPATH", TEST_LOCALES}, {"LC_ALL", "en_US.UTF-8"}};
        SpawnOptions options;
        options.env = locale;
        options.stderr_path = test_output_dir() + "/uim-xim.stderr";
        server = session->spawn({"uim-xim"}, options);
        Display* d = session->display();
        const Atom selection = XInternAtom(d, "@server=uim", False);
        ASSERT_TRUE(wait_until([&] { return XGetSelectionOwner(d, selection) != None; })) << "uim-xim did not register";
        auto env = locale;
        env["XMODIFIERS"] = "@im=uim";
        start_ravlet(env);
    }

    ChildProcess server;
};

TEST_F(RavletUiWithAnsweringInputMethod, IsNotTakenForAHungOne)
{
    clipboard_set("copied with an input method running");
    ASSERT_TRUE(wait_until([&] { return list_rows() == 1; }));
    EXPECT_EQ(ravlet_stderr().find("input method"), std::string::npos) << ravlet_stderr();
}

// The server stops answering while the editor is open (stopped, as a hung one is): the keys
// typed next must not wait for it.
TEST_F(RavletUiWithAnsweringInputMethod, StoppingAfterTheStartFreezesNothing)
{
    clipboard_set("entry to edit");
    ASSERT_TRUE(wait_until([&] { return list_rows() == 1; }));
    key("F2");
    const auto editor = session->wait_for_window(k_editor_title);
    ASSERT_TRUE(editor) << "no editor";
    ASSERT_TRUE(wait_until([&] { return session->has_focus(*editor); }));
    key("ctrl+End");
    ASSERT_TRUE(session->xdotool({"type", "--delay", "30", "ab"}));
    ASSERT_TRUE(session->answers_ping(*editor, 10s)) << "typing through the input method";
    kill(server.pid(), SIGSTOP);
    ASSERT_TRUE(session->xdotool({"type", "--delay", "30", "cd"}));
    key("Return");
    EXPECT_TRUE(wait_until([&] { return clipboard_get() == "entry to editabcd"; })) << clipboard_get();
    EXPECT_NE(ravlet_stderr().find("the input method stopped answering"), std::string::npos) << ravlet_stderr();
    kill(server.pid(), SIGCONT);
}

// Without a display there is nothing to run on: one line that names the display, status 1.
TEST(RavletStart, WithoutADisplayItSaysWhichAndEndsWithStatusOne)
{
    const std::string unused = unused_display_name();
    struct Case {
        std::string display;  // empty: DISPLAY unset
        std::string message;
    };
    const Case cases[] = {
        {unused, "ravlet: cannot open display \"" + unused + "\"\n"},
        {"", "ravlet: cannot open display (DISPLAY is not set)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display.empty() ? "DISPLAY unset" : c.display);
        const auto result = run_program({RAVLET_BINARY}, {}, {{"DISPLAY", c.display}});
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(without_build_notice(result.err), c.message);
    }
}

}  // namespace
}  // namespace e2e
