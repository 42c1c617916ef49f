// The real ravlet program on a headless sway through its Wayland driver: copies made by wl-copy
// reach the list while another window (or none of Ravlet's) has the focus, Copy and Edit put the
// text back for wl-paste byte for byte, the keys work as on X11, and misbehaving clipboard owners
// neither freeze it nor cost it the next change.
//
// What the tests see is what a user sees: the rows of the list (from the screen, through grim),
// the clipboard (wl-paste), and the windows sway manages (swaymsg).
#include "tests/e2e/support/test_bus.h"
#include "tests/e2e/ui/palette_probe.h"
#include "tests/e2e/ui/screen_probes.h"
#include "tests/e2e/wayland/wayland_session.h"
#include "tests/support/marker_scan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {
namespace {

const std::string k_main_title = "Ravlet6";

// Rows of text in the main window's list: the client area below the menu bar, without the scroll
// bar; -1 when the window is not shown.
int main_window_rows(WaylandSession& session, const std::optional<SwayWindow>& w)
{
    if (!w || !w->visible)
        return -1;
    const int menu_bar = 30;
    auto image = session.capture(w->x + 2, w->y + menu_bar, w->width - 24, w->height - menu_bar - 4);
    return image ? static_cast<int>(find_bands(*image, 4).size()) : -1;
}

class RavletWayland : public WaylandSessionTest {
protected:
    void SetUp() override
    {
        WaylandSessionTest::SetUp();
        if (HasFatalFailure())
            return;
        SpawnOptions options;
        options.stderr_path = test_output_dir() + "/ravlet.stderr";
        ravlet = session->spawn({RAVLET_BINARY}, options);
        ASSERT_TRUE(ravlet.running());
        ASSERT_TRUE(wait_until([&] {
            auto w = main_window();
            return w && w->focused;
        })) << "no focused Ravlet window";
        ASSERT_TRUE(rows_become(0));
    }
    void TearDown() override
    {
        peers.clear();
        ravlet.stop();
        WaylandSessionTest::TearDown();
    }

    std::optional<SwayWindow> main_window() { return session->window("ravlet", k_main_title); }

    int list_rows() { return main_window_rows(*session, main_window()); }
    // On failure the screen is kept as rows-not-N.png in the test's output.
    bool rows_become(int n)
    {
        if (wait_until([&] { return list_rows() == n; }))
            return true;
        session->screenshot("rows-not-" + std::to_string(n));
        return false;
    }

    void copy(const std::string& text) { ASSERT_EQ(session->run({"wl-copy"}, text).exit_code, 0); }
    // A copy that Ravlet has read once the list shows one row more. Copies in a row faster than
    // Ravlet reads them (a loaded machine) leave only the newest, by design, so a test that needs
    // each one waits for it.
    void copy_read(const std::string& text)
    {
        const int before = list_rows();
        copy(text);
        ASSERT_TRUE(rows_become(before + 1)) << "not read: " << text.substr(0, 40);
    }
    std::string paste() { return session->run({"wl-paste", "-n"}).out; }
    // wtype makes a new virtual keyboard each time; the pause lets its keymap and the keyboard focus
    // arrive before the first key does.
    void keys(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"-s", "150"});
        ASSERT_TRUE(session->wtype(args));
    }

    // Types a key (with modifiers: "alt+f") on a keyboard with a ru,us keymap and the Cyrillic group
    // active; one keyboard per key, as wtype makes them.
    bool russian_keys(const std::string& chord)
    {
        return session->run({WAYLAND_VIRTUAL_KEYBOARD, "ru,us", "0", chord}).exit_code == 0;
    }

    // File > Copy by keyboard on the selected entry.
    void copy_selected() { keys({"-M", "alt", "f", "-m", "alt", "-s", "300", "c"}); }

    ChildProcess& peer(const std::string& mode, const std::string& text)
    {
        SpawnOptions options;
        options.stdout_path = test_output_dir() + "/peer-" + mode + ".out";
        peers.push_back(session->spawn({WAYLAND_CLIPBOARD_PEER, mode, text}, options));
        return peers.back();
    }
    std::string peer_log(const std::string& mode) { return read_file(test_output_dir() + "/peer-" + mode + ".out"); }

    ChildProcess ravlet;
    std::vector<ChildProcess> peers;
};

// Copies made while Ravlet has no focus (another workspace) or is hidden (Esc) enter the history;
// a second start shows the window again.
TEST_F(RavletWayland, CopiesReachTheListWithoutFocusAndASecondStartShowsIt)
{
    // Each copy while the user is on another workspace; back on Ravlet's, the list has it.
    const std::string texts[] = {"plain ASCII", "UTF-8: Grüße, мир, ✓", std::string(16383, 'a')};
    int rows = 0;
    for (const std::string& text : texts) {
        ASSERT_TRUE(session->command("workspace 2"));
        copy(text);
        ASSERT_TRUE(session->command("workspace 1"));
        ASSERT_TRUE(rows_become(++rows)) << text.substr(0, 40);
    }
    // Hidden by Esc: 16,384 bytes are refused, and the text after it is the only one more.
    keys({"-k", "Escape"});
    ASSERT_TRUE(wait_until([&] { return !main_window(); })) << "Esc did not hide the window";
    copy(std::string(16384, 'b'));
    copy("after the refused one");
    ASSERT_TRUE(wait_until([&] { return paste() == "after the refused one"; }));

    const RunResult second = session->run({RAVLET_BINARY});
    EXPECT_EQ(second.exit_code, 0);
    ASSERT_TRUE(wait_until([&] {
        auto w = main_window();
        return w && w->focused;
    })) << "the second start did not show it with the focus";
    EXPECT_TRUE(rows_become(4)) << list_rows();
    session->screenshot("main-window");
}

// sway offers server-side decorations: Ravlet asks for them and draws no title bar of its own, so
// libdecor never loads the plugin that would draw one (its library alone is linked).
TEST_F(RavletWayland, OnSwayTheDecorationsAreSwaysAndLibdecorDrawsNone)
{
    ASSERT_TRUE(main_window());
    const std::string maps = read_file("/proc/" + std::to_string(ravlet.pid()) + "/maps");
    ASSERT_NE(maps.find("libwayland-client"), std::string::npos) << "the maps of ravlet cannot be read";
    EXPECT_EQ(maps.find("libdecor/plugins"), std::string::npos) << "a libdecor plugin is loaded on sway";
}

// What the clipboard holds when Ravlet starts is read at once, before the window is laid out;
// a secret-marked text there is not read even then.
TEST_F(RavletWayland, WhatTheClipboardHoldsAtStartIsReadUnlessSecret)
{
    const auto restart = [&] {
        SpawnOptions options;
        options.stderr_path = test_output_dir() + "/ravlet-restarted.stderr";
        ravlet = session->spawn({RAVLET_BINARY}, options);
        return wait_until([&] {
            auto w = main_window();
            return w && w->visible;
        });
    };
    ravlet.stop();
    copy("on the clipboard before the start");
    ASSERT_TRUE(restart());
    EXPECT_TRUE(rows_become(1));

    ravlet.stop();
    peer("secret", "hunter2-at-start");
    ASSERT_TRUE(wait_until([&] { return peer_log("secret").find("ready") != std::string::npos; }, 20s));
    ASSERT_TRUE(restart());
    ASSERT_TRUE(wait_until([&] {
        return peer_log("secret").find("send x-kde-passwordManagerHint") != std::string::npos;
    })) << peer_log("secret");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(list_rows(), 0);
    EXPECT_EQ(peer_log("secret").find("send text/plain"), std::string::npos) << peer_log("secret");
}

// `ravlet --pause` reaches the running Ravlet: a program that copies meanwhile is asked for
// nothing, and when it goes its text is not served; `ravlet --resume` reads from the next copy.
TEST_F(RavletWayland, PausedItAsksNoOwnerAndStandsInForNoneUntilResumed)
{
    const auto paused_window = [&] { return session->window("ravlet", "Ravlet6 (paused)"); };
    copy_read("before the pause");
    ASSERT_EQ(session->run({RAVLET_BINARY, "--pause"}).exit_code, 0);
    ASSERT_TRUE(wait_until([&] { return paused_window().has_value(); }));
    ChildProcess& p = peer("plain", "copied while paused");
    ASSERT_TRUE(wait_until([&] { return peer_log("plain").find("ready") != std::string::npos; }, 20s));
    std::this_thread::sleep_for(500ms);
    p.stop();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(peer_log("plain").find("send "), std::string::npos) << peer_log("plain");
    EXPECT_NE(session->run({"wl-paste", "-n"}).exit_code, 0) << "the text of an owner that went was served";
    EXPECT_EQ(main_window_rows(*session, paused_window()), 1);

    ASSERT_EQ(session->run({RAVLET_BINARY, "--resume"}).exit_code, 0);
    ASSERT_TRUE(wait_until([&] { return main_window().has_value(); }));
    copy_read("after the pause");
    EXPECT_TRUE(ravlet.running());
}

// A start with --pause does not read what the clipboard holds when it starts.
TEST_F(RavletWayland, AStartWithPauseAsksTheOwnerForNothing)
{
    ravlet.stop();
    peer("plain", "there before Ravlet");
    ASSERT_TRUE(wait_until([&] { return peer_log("plain").find("ready") != std::string::npos; }, 20s));
    SpawnOptions options;
    options.stderr_path = test_output_dir() + "/ravlet-paused.stderr";
    ravlet = session->spawn({RAVLET_BINARY, "--pause"}, options);
    ASSERT_TRUE(wait_until([&] { return session->window("ravlet", "Ravlet6 (paused)").has_value(); }));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(peer_log("plain").find("send "), std::string::npos) << peer_log("plain");
}

// A second start gives the window the keyboard although the user is elsewhere (another
// workspace, after using the window): it asks the compositor for an activation token and hands it to the running
// Ravlet, which activates its window with it (the session focuses on activation).
TEST_F(RavletWayland, ASecondStartFocusesTheWindowFromAnotherWorkspace)
{
    // A key first, as a user would have used the window: a token that Ravlet asked for itself
    // would name that key's event, and the compositor refuses such a token to a window without
    // the focus.
    keys({"-k", "Down"});
    ASSERT_TRUE(session->command("workspace 2"));
    ASSERT_TRUE(wait_until([&] {
        auto w = main_window();
        return w && !w->focused;
    }));
    EXPECT_EQ(session->run({RAVLET_BINARY}).exit_code, 0);
    EXPECT_TRUE(wait_until([&] {
        auto w = main_window();
        return w && w->focused;
    })) << "the window did not get the focus";
}

// File > Copy and the editor's OK put the entry's text back byte for byte. A copied entry becomes
// the newest (the first row), as the clipboard change it makes is seen like any other.
TEST_F(RavletWayland, CopyAndEditPutTheTextBack)
{
    const std::string text = "line one\nline two — ünïcode\n\ttabbed";
    copy_read(text);
    copy_read("second");
    // The older entry, then File > Copy.
    keys({"-k", "Home"});
    keys({"-k", "Down"});
    copy_selected();
    EXPECT_TRUE(wait_until([&] { return paste() == text; })) << paste();

    // The rows are now: "third", the text, "second". The text again, in the editor, and OK.
    copy_read("third");
    keys({"-k", "Home"});
    keys({"-k", "Down"});
    keys({"-k", "F2"});
    ASSERT_TRUE(wait_until([&] { return session->windows().size() == 2; })) << "no editor";
    session->screenshot("editor");
    keys({"-k", "Return"});
    EXPECT_TRUE(wait_until([&] { return paste() == text; })) << paste();
}

// With a Russian layout active, shortcuts still name Latin letters: Ctrl+C (the key that types
// "с" there) copies the selected entry, as with a Latin layout. The key comes from a keyboard of
// the test's own with a ru,us keymap and the Cyrillic group active.
TEST_F(RavletWayland, ShortcutsWorkWithACyrillicLayoutActive)
{
    // The entry is selected, and the clipboard holds a text the history refused (too long), so
    // that only Ravlet's Copy can put the entry back; no other key is typed before.
    copy("the entry");
    ASSERT_TRUE(rows_become(1));
    const std::string refused(16384, 'b');
    copy(refused);
    ASSERT_TRUE(wait_until([&] { return paste() == refused; }));
    ASSERT_TRUE(russian_keys("ctrl+c"));
    EXPECT_TRUE(wait_until([&] { return paste() == "the entry"; })) << paste().substr(0, 40);
}

// With a Russian layout active, the keys of the File menu's Latin letters type Cyrillic ones (the
// key of C types "с"): in the open menu they still choose, through the key's letter in the us
// layout. One keyboard of the test's own types Alt+F and then C.
TEST_F(RavletWayland, InAnOpenMenuTheKeyOfALatinMnemonicChoosesWithACyrillicLayoutActive)
{
    copy("the older");
    ASSERT_TRUE(rows_become(1));
    copy("the newer");
    ASSERT_TRUE(rows_become(2));
    ASSERT_TRUE(russian_keys("down"));
    ASSERT_EQ(session->run({WAYLAND_VIRTUAL_KEYBOARD, "ru,us", "0", "alt+f", "c"}).exit_code, 0);
    EXPECT_TRUE(wait_until([&] { return paste() == "the older"; })) << paste();
}

// A menu opened by one virtual keyboard takes its item's letter from the next one, as an
// on-screen keyboard or a remote-desktop tool types: each wtype run is a new keyboard with a new
// keymap, and between two runs the seat has none. The compositor sends keys only to keyboard
// objects that exist, and Ravlet can ask for one only once it hears the seat has a keyboard
// again: the new keyboard's first key is pressed before that, and reaches Ravlet as held when its
// keyboard comes. Keys are held 200 ms, as a finger may hold them; a key pressed and released
// within a few milliseconds (wtype's own taps), before any program could have a keyboard, reaches
// no program at all. Repeated, since it is a race.
TEST_F(RavletWayland, AMenuTakesItsLetterFromTheNextVirtualKeyboard)
{
    copy("the entry");
    ASSERT_TRUE(rows_become(1));
    const std::string refused(16384, 'b');
    for (int round = 1; round <= 5; ++round) {
        // The clipboard holds a text the history refused, so that only File > Copy puts the entry
        // back.
        copy(refused);
        ASSERT_TRUE(wait_until([&] { return paste() == refused; }));
        // As a user's tool types: no pause for the keymap or the focus to arrive first.
        ASSERT_TRUE(session->wtype({"-M", "alt", "-P", "f", "-s", "200", "-p", "f", "-m", "alt"}));
        ASSERT_TRUE(session->wtype({"-P", "c", "-s", "200", "-p", "c"}));
        ASSERT_TRUE(wait_until([&] { return paste() == "the entry"; })) << "round " << round;
    }
}

// When the compositor goes and comes back (a restart, or a connection it dropped), Ravlet
// connects again: its window comes back, with the history as it was, and a later copy is
// captured; stderr says once what happened. When the compositor stays away, Ravlet gives up after
// a few attempts and ends with a message, as for a display lost.
TEST_F(RavletWayland, AfterTheCompositorRestartsTheWindowAndTheHistoryAreBack)
{
    copy_read("kept across the restart");
    copy_read("kept as well");
    ASSERT_TRUE(session->restart_compositor()) << session->error();
    ASSERT_TRUE(wait_until([&] {
        auto w = main_window();
        return w && w->visible;
    })) << "the window did not come back";
    EXPECT_TRUE(rows_become(2));
    copy_read("copied after the restart");
    EXPECT_TRUE(ravlet.running());
    const std::string said = read_file(test_output_dir() + "/ravlet.stderr");
    EXPECT_NE(said.find("connected again"), std::string::npos) << said;

    session->stop_compositor();
    const auto status = ravlet.wait_for_exit(30s);
    ASSERT_TRUE(status) << "Ravlet did not give up";
    EXPECT_EQ(ravlet.exit_code(), 1);
    const std::string last = read_file(test_output_dir() + "/ravlet.stderr");
    EXPECT_NE(last.find("cannot connect again"), std::string::npos) << last;
}

// Del deletes the selected entry; Enter opens the editor and Esc cancels it.
TEST_F(RavletWayland, DelDeletesAndEnterEdits)
{
    copy_read("one");
    copy_read("two");
    keys({"-k", "Delete"});
    EXPECT_TRUE(rows_become(1));
    keys({"-k", "Return"});
    EXPECT_TRUE(wait_until([&] { return session->windows().size() == 2; })) << "Enter opened no editor";
    keys({"-k", "Escape"});
    EXPECT_TRUE(wait_until([&] { return session->windows().size() == 1; })) << "Esc left the editor open";
}

// Seen from outside, as on X11: the texts this driver read and served are gone from Ravlet's
// memory once Clear all dropped them and newer copies replaced them on the clipboard, and a text
// marked secret never gets there at all, while the same scan finds it in its owner's memory.
// (Delete and Clear all themselves are the window system's, scanned in the X11 test.)
TEST_F(RavletWayland, ClearedServedAndSecretTextsAreNotInItsMemory)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "a ravlet built with AddressSanitizer keeps freed blocks in its quarantine: the scan runs "
                    "in the normal build";
#endif
    enum Marker : int { k_cleared, k_served, k_secret, k_final, k_count };
    ravlet_test::MarkerSet markers(k_count);
    auto copy_marked = [&](int index, std::size_t length) {
        std::string text = markers.text_with(index, length);
        copy_read(text);
        ravlet_test::wipe_text(text);
    };
    // 1. A long text read, and a text Ravlet served: File > Copy of the older entry, pasted by
    //    another program. A newer copy replaces it on the clipboard, then Clear all drops them.
    copy_marked(k_served, 40);
    copy_marked(k_cleared, 300);
    keys({"-k", "End"});
    copy_selected();
    ASSERT_TRUE(wait_until([&] {
        std::string pasted = paste();
        const bool served = markers.occurs_in(k_served, pasted);
        ravlet_test::wipe_text(pasted);
        return served;
    }));
    copy_marked(k_cleared, 15);
    keys({"-M", "alt", "f", "-m", "alt", "-s", "300", "l"});
    ASSERT_TRUE(wait_until([&] { return session->windows().size() == 2; })) << "no question";
    keys({"y"});
    ASSERT_TRUE(rows_become(0));
    // 2. A password manager's copy, marked secret: its hint is read, never its text.
    std::string secret = markers.text_with(k_secret, 24);
    ChildProcess& password_manager = peer("secret", secret);
    ravlet_test::wipe_text(secret);
    ASSERT_TRUE(
        wait_until([&] { return peer_log("secret").find("send x-kde-passwordManagerHint") != std::string::npos; }));
    // 3. A last text, in the history and on the clipboard: the scan must find it.
    copy_marked(k_final, 30);

    std::string unreadable;
    const std::vector<bool> found = markers.scan(ravlet.pid(), &unreadable);
    if (found.empty())
        GTEST_SKIP() << "the memory of ravlet cannot be read here (root is needed): " << unreadable;
    EXPECT_TRUE(found[k_final]) << "the text still held was not found: the scan is blind";
    EXPECT_FALSE(found[k_cleared]) << "a cleared text is still in memory";
    EXPECT_FALSE(found[k_served]) << "a text Ravlet served is still in memory";
    EXPECT_FALSE(found[k_secret]) << "the text marked secret was read";
    const std::vector<bool> in_owner = markers.scan(password_manager.pid(), &unreadable);
    ASSERT_FALSE(in_owner.empty()) << unreadable;
    EXPECT_TRUE(in_owner[k_secret]) << "the secret was not found where it is: the scan is blind";
}

// Input methods reach the editor through text-input-v3: the input method (a purpose-written one,
// started while the editor is open) commits its text at the caret, keys typed after it still come
// as keys, and OK puts the whole text back. An input method that never answers the activation
// holds nothing up: the keys go on working. (An input method that also takes the keyboard and
// ignores it would swallow the keys, as it may: that is its own doing, and nothing to test here.)
struct InputMethodCase {
    const char* name;
    std::vector<std::string> args;  // the input method's mode and text
    const char* sign;               // what its log shows once it has done its part
    std::string inserted;           // what it puts at the caret
};
void PrintTo(const InputMethodCase& c, std::ostream* out) { *out << c.name; }

class RavletWaylandInputMethod : public RavletWayland, public ::testing::WithParamInterface<InputMethodCase> {};

TEST_P(RavletWaylandInputMethod, ItsTextAndTheKeysReachTheEditor)
{
    const InputMethodCase& c = GetParam();
    copy_read("entry:");
    keys({"-k", "F2"});
    ASSERT_TRUE(wait_until([&] { return session->windows().size() == 2; })) << "no editor";
    keys({"-M", "ctrl", "-k", "End", "-m", "ctrl"});

    std::vector<std::string> argv = {WAYLAND_INPUT_METHOD};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SpawnOptions options;
    const std::string log = test_output_dir() + "/input-method.out";
    options.stdout_path = log;
    peers.push_back(session->spawn(argv, options));
    ASSERT_TRUE(wait_until([&] { return read_file(log).find(c.sign) != std::string::npos; }, 20s)) << read_file(log);

    keys({"typed"});
    keys({"-k", "Return"});
    const std::string expected = "entry:" + c.inserted + "typed";
    EXPECT_TRUE(wait_until([&] { return paste() == expected; })) << paste();
    EXPECT_TRUE(ravlet.running());
}

INSTANTIATE_TEST_SUITE_P(InputMethods, RavletWaylandInputMethod,
                         ::testing::Values(InputMethodCase{"CommitsText", {"commit", "é€ж"}, "committed", "é€ж"},
                                           InputMethodCase{"NeverAnswers", {"silent"}, "ready", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// An owner that lists 50,000 MIME types (the password managers' hint last of them) costs Ravlet
// neither its connection nor its history nor the next copy, and its text is not read: only the
// first types are kept, and the hint may be among those dropped.
//
// sway 1.7 writes the offer's 50,000 events to Ravlet at once; when Ravlet's socket is full (a
// few thousand fit), libwayland-server 1.21 marks the client as failed and from then on drops
// every event for it without closing the connection, until the client next sends a request.
// Ravlet, which sends nothing unprompted, ran on deaf: an offer past the type cap now makes it
// check the connection at once, and a connection found failed is made again, history kept.
TEST_F(RavletWayland, FiftyThousandTypesCostNeitherTheHistoryNorTheNextCopy)
{
    copy_read("history one");
    copy_read("history two");
    SpawnOptions options;
    const std::string log = test_output_dir() + "/types.out";
    options.stdout_path = log;
    peers.push_back(session->spawn({DATA_CONTROL_PEER, "types", "listed with 50,000 types"}, options));
    ASSERT_TRUE(wait_until([&] { return read_file(log).find("ready") != std::string::npos; }, 60s)) << read_file(log);
    // The history is intact (on a connection made again, its window is made again too).
    ASSERT_TRUE(rows_become(2));
    copy_read("the ordinary copy after");
    EXPECT_TRUE(rows_become(3));
    EXPECT_TRUE(ravlet.running());
    EXPECT_EQ(read_file(log).find("send text/plain"), std::string::npos) << read_file(log);
}

// When the program that owns the clipboard goes, the compositor clears it, just as when it is
// cleared on purpose. Ravlet then serves the last text it read whole from that owner, so that it
// stays pasteable; never a text marked secret (nor the one before it).
struct OwnerGoneCase {
    const char* name;
    const char* owner;  // wl-copy-once, peer, secret-peer, wl-copy-clear
    bool comes_back;
};
// gtest names the case in its list and in a failure by this.
void PrintTo(const OwnerGoneCase& c, std::ostream* out) { *out << c.name; }

class RavletWaylandOwnerGone : public RavletWayland, public ::testing::WithParamInterface<OwnerGoneCase> {};

TEST_P(RavletWaylandOwnerGone, TheLastTextStaysPasteableUnlessSecret)
{
    const OwnerGoneCase& c = GetParam();
    const std::string owner = c.owner;
    const std::string text = "owned by a program that goes";
    copy("earlier");
    ASSERT_TRUE(rows_become(1));
    if (owner == "wl-copy-once") {
        // Serves one paste, which is Ravlet's read, and exits.
        ASSERT_EQ(session->run({"wl-copy", "--paste-once"}, text).exit_code, 0);
        ASSERT_TRUE(rows_become(2));
    } else if (owner == "wl-copy-clear") {
        copy(text);
        ASSERT_TRUE(rows_become(2));
        ASSERT_EQ(session->run({"wl-copy", "--clear"}).exit_code, 0);
    } else {
        const std::string mode = owner == "peer" ? "plain" : "secret";
        ChildProcess& p = peer(mode, text);
        const std::string asked = mode == "plain" ? "send text/plain" : "send x-kde-passwordManagerHint";
        ASSERT_TRUE(wait_until([&] { return peer_log(mode).find(asked) != std::string::npos; }, 20s));
        if (mode == "plain") {
            ASSERT_TRUE(rows_become(2));
        }
        p.stop();
    }
    if (c.comes_back) {
        EXPECT_TRUE(wait_until([&] { return paste() == text; })) << paste();
    } else {
        // Nothing at all: neither the secret nor the text before it.
        EXPECT_TRUE(wait_until([&] { return session->run({"wl-paste", "-n"}).exit_code != 0; })) << paste();
        EXPECT_EQ(paste(), "");
    }
    EXPECT_TRUE(ravlet.running());
}

INSTANTIATE_TEST_SUITE_P(Owners, RavletWaylandOwnerGone,
                         ::testing::Values(OwnerGoneCase{"WlCopyPasteOnceExits", "wl-copy-once", true},
                                           OwnerGoneCase{"PeerDisconnects", "peer", true},
                                           OwnerGoneCase{"SecretPeerDisconnects", "secret-peer", false},
                                           OwnerGoneCase{"WlCopyClearBringsItBack", "wl-copy-clear", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A text deleted, or cleared with all the others, does not come back when the program that copied
// it goes (the clipboard is then empty), whether it goes after the removal or went before it
// (Ravlet then served the text); and no copy is left in Ravlet's memory.
struct RemovalCase {
    const char* name;
    bool clear_all;         // File > Clear all, else Del on the entry
    bool owner_ends_first;  // wl-copy ends before the removal, else after it
};
void PrintTo(const RemovalCase& c, std::ostream* out) { *out << c.name; }

class RavletWaylandRemoval : public RavletWayland, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RavletWaylandRemoval, RemovedTextIsNotServedWhenItsOwnerGoes)
{
    const RemovalCase& c = GetParam();
    enum Marker : int { k_removed, k_final, k_count };
    ravlet_test::MarkerSet markers(k_count);
    auto pasted_removed = [&] {
        std::string pasted = paste();
        const bool found = markers.occurs_in(k_removed, pasted);
        ravlet_test::wipe_text(pasted);
        return found;
    };
    std::string text = markers.text_with(k_removed, 40);
    ChildProcess owner = session->spawn({"wl-copy", "--foreground", text});
    ravlet_test::wipe_text(text);
    ASSERT_TRUE(rows_become(1));
    if (c.owner_ends_first) {
        owner.stop();
        ASSERT_TRUE(wait_until(pasted_removed)) << "Ravlet did not serve the text of the owner that went";
    }
    if (c.clear_all) {
        keys({"-M", "alt", "f", "-m", "alt", "-s", "300", "l"});
        keys({"-s", "300", "y"});
    } else {
        keys({"-k", "Delete"});
    }
    ASSERT_TRUE(rows_become(0));
    if (!c.owner_ends_first) {
        EXPECT_TRUE(pasted_removed()) << "the text is wl-copy's to serve while it runs";
        owner.stop();
    }
    // Longer than Ravlet takes to serve a text whose owner went.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(paste(), "") << "the removed text came back";
    std::string final_text = markers.text_with(k_final, 30);
    copy(final_text);
    ravlet_test::wipe_text(final_text);
    ASSERT_TRUE(rows_become(1));
#ifndef __SANITIZE_ADDRESS__
    std::string unreadable;
    const std::vector<bool> found = markers.scan(ravlet.pid(), &unreadable);
    if (found.empty())
        GTEST_SKIP() << "the memory of ravlet cannot be read here (root is needed): " << unreadable;
    EXPECT_TRUE(found[k_final]) << "the text still held was not found: the scan is blind";
    EXPECT_FALSE(found[k_removed]) << "the removed text is still in memory";
#endif
}

INSTANTIATE_TEST_SUITE_P(Removals, RavletWaylandRemoval,
                         ::testing::Values(RemovalCase{"DeleteThenOwnerGoes", false, false},
                                           RemovalCase{"OwnerGoesThenClearAll", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --backend names the display system: one that cannot be used ends the start with a message and
// status 1, whatever the session offers.
TEST_F(WaylandSessionTest, ABackendThatCannotBeUsedEndsWithAMessage)
{
    // X11 in a session without DISPLAY (this sway runs no Xwayland).
    const RunResult x11 = session->run({RAVLET_BINARY, "--backend", "x11"});
    EXPECT_EQ(x11.exit_code, 1);
    EXPECT_NE(x11.err.find("cannot open display"), std::string::npos) << x11.err;
    // Wayland where no compositor answers.
    auto env = session->client_env();
    env["WAYLAND_DISPLAY"] = env["XDG_RUNTIME_DIR"] + "/no-compositor";
    const RunResult wayland = run_program({RAVLET_BINARY, "--backend", "wayland"}, "", env);
    EXPECT_EQ(wayland.exit_code, 1);
    EXPECT_NE(wayland.err.find("cannot connect to the Wayland compositor"), std::string::npos) << wayland.err;
}

// Asked for X11 in a Wayland session, Ravlet runs on Xwayland like any X program: its window is
// one of the compositor's, and while it has the focus it sees the copies of Wayland programs
// (Xwayland hands them over to the focused X window) and of X programs.
TEST(RavletXwayland, WithTheX11BackendItRunsOnXwaylandAndSeesCopiesWhileFocused)
{
    WaylandSession session({.xwayland = true});
    ASSERT_TRUE(session.ok()) << session.error();
    SpawnOptions options;
    options.stderr_path = test_output_dir() + "/ravlet.stderr";
    ChildProcess ravlet = session.spawn({RAVLET_BINARY, "--backend", "x11"}, options);
    ASSERT_TRUE(ravlet.running());
    // An X window carries no app_id: sway names it by its title only.
    auto main_window = [&] { return session.window("", k_main_title); };
    ASSERT_TRUE(wait_until([&] {
        auto w = main_window();
        return w && w->focused;
    })) << "no focused Ravlet window on Xwayland";
    auto rows_become = [&](int n) { return wait_until([&] { return main_window_rows(session, main_window()) == n; }); };
    ASSERT_TRUE(rows_become(0));

    ASSERT_EQ(session.run({"wl-copy"}, "copied by a Wayland program").exit_code, 0);
    EXPECT_TRUE(rows_become(1)) << "a Wayland copy did not reach Ravlet on Xwayland";
    ASSERT_EQ(session.run({"xclip", "-selection", "clipboard", "-i"}, "copied by an X program").exit_code, 0);
    EXPECT_TRUE(rows_become(2)) << "an X copy did not reach Ravlet on Xwayland";
    EXPECT_TRUE(wait_until([&] { return session.run({"wl-paste", "-n"}).out == "copied by an X program"; }));
    session.screenshot("xwayland");
    EXPECT_TRUE(ravlet.running());
}

// On Xwayland (as on GNOME) the window the user came from may be a Wayland one, which X does not
// see: the last X window active is not it. Paste into previous window then pastes nowhere and
// says so in one box, Ravlet staying shown.
TEST(RavletXwayland, PasteIntoPreviousWindowOnXwaylandPastesNowhereAndSaysSo)
{
    WaylandSession session({.xwayland = true});
    ASSERT_TRUE(session.ok()) << session.error();
    SpawnOptions options;
    options.stderr_path = test_output_dir() + "/ravlet.stderr";
    ChildProcess ravlet = session.spawn({RAVLET_BINARY, "--backend", "x11"}, options);
    ASSERT_TRUE(ravlet.running());
    auto main_window = [&] { return session.window("", k_main_title); };
    ASSERT_TRUE(wait_until([&] {
        auto w = main_window();
        return w && w->focused;
    }));
    ASSERT_EQ(session.run({"wl-copy"}, "older text").exit_code, 0);
    ASSERT_TRUE(wait_until([&] { return main_window_rows(session, main_window()) == 1; }));
    // An X terminal active first, then a Wayland entry: the one the user comes from.
    const std::string xterm_out = test_output_dir() + "/xterm.out";
    SpawnOptions x_options;
    x_options.env = {{"DISPLAY", session.x_display()}};
    ChildProcess xterm = session.spawn(
        {"xterm", "-title", "X terminal", "-e", "sh", "-c", "stty -icanon -echo min 1; exec cat > " + xterm_out},
        x_options);
    auto focused = [&](const std::string& title) {
        return wait_until([&] {
            for (const SwayWindow& w : session.windows())
                if (w.title == title)
                    return w.focused;
            return false;
        });
    };
    ASSERT_TRUE(focused("X terminal"));
    const std::string entry_out = test_output_dir() + "/entry.out";
    SpawnOptions entry_options;
    entry_options.env = {{"GDK_BACKEND", "wayland"}};
    entry_options.stdout_path = entry_out;
    ChildProcess entry = session.spawn({GTK_PYTHON, GTK_ENTRY_PEER, "Wayland entry"}, entry_options);
    ASSERT_TRUE(focused("Wayland entry"));
    ASSERT_EQ(session.run({RAVLET_BINARY, "--backend", "x11"}).exit_code, 0);
    ASSERT_TRUE(focused(k_main_title)) << "Ravlet was not summoned";

    ASSERT_TRUE(session.wtype({"-s", "150", "-M", "shift", "-k", "Return", "-m", "shift"}));
    EXPECT_TRUE(wait_until([&] { return session.window("", "Ravlet").has_value(); })) << "no message box";
    EXPECT_TRUE(main_window()) << "Ravlet stays shown";
    EXPECT_EQ(read_file(xterm_out), "");
    EXPECT_EQ(read_file(entry_out), "");
    session.screenshot("xwayland-paste-fallback");
}

// 2x2 blocks of device pixels in `image` (from the corner), and how many of them hold more than
// one colour.
struct BlockCount {
    int blocks = 0;
    int mixed = 0;
};
BlockCount count_mixed_blocks(const Image& image)
{
    BlockCount count;
    for (int y = 0; y + 1 < image.height; y += 2)
        for (int x = 0; x + 1 < image.width; x += 2) {
            const std::uint32_t p = image.pixel(x, y);
            ++count.blocks;
            if (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p || image.pixel(x + 1, y + 1) != p)
                ++count.mixed;
        }
    return count;
}

// Whether the first row's text of window `w` is drawn at scale 2, not magnified: a magnified
// image is made of 2x2 blocks of device pixels of one colour each (or of blurred ones), a sharp
// one has edges inside the blocks, as many as across them. `why` says what was seen.
bool text_drawn_at_scale_2(WaylandSession& session, const SwayWindow& w, std::string& why)
{
    // The first row's text, in device pixels.
    const auto text = session.capture(w.x + 4, w.y + 32, 180, 16);
    if (!text || text->width != 360) {
        why = "the capture is not in device pixels";
        return false;
    }
    const BlockCount within = count_mixed_blocks(*text);
    // Half a block across, so that each block straddles two pixels of a magnified image.
    Image shifted = *text;
    shifted.pixels.erase(shifted.pixels.begin());
    const BlockCount across = count_mixed_blocks(shifted);
    why = std::to_string(within.mixed) + " of " + std::to_string(within.blocks) + " blocks mixed, " +
          std::to_string(across.mixed) + " across them";
    return across.mixed > 0 && within.mixed * 2 > across.mixed;
}

// On an output of scale 2 the window is drawn at twice the resolution, not magnified.
TEST(RavletWaylandScale, TextIsDrawnAtTheOutputsScale)
{
    WaylandSession session({.scale = 2});
    ASSERT_TRUE(session.ok()) << session.error();
    SpawnOptions options;
    options.stderr_path = test_output_dir() + "/ravlet.stderr";
    ChildProcess ravlet = session.spawn({RAVLET_BINARY}, options);
    ASSERT_TRUE(ravlet.running());
    auto main_window = [&] { return session.window("ravlet", k_main_title); };
    ASSERT_TRUE(wait_until([&] { return main_window().has_value(); })) << "no Ravlet window";
    ASSERT_EQ(session.run({"wl-copy"}, "Sharp text: Wayland at scale 2").exit_code, 0);
    ASSERT_TRUE(wait_until([&] { return main_window_rows(session, main_window()) == 1; }));
    session.screenshot("scale-2");
    const auto w = main_window();
    ASSERT_TRUE(w);
    std::string seen;
    EXPECT_TRUE(text_drawn_at_scale_2(session, *w, seen)) << "the text is magnified, not drawn at scale 2: " << seen;
}

// Outputs come and go (docking): a window moved to an output plugged in later, of scale 2, is
// drawn at that output's scale (it was painted again and again and never shown: the compositor
// makes the window smaller there, in logical pixels, and what waited to be painted outside the new
// size stayed invalid for ever), and Ravlet runs on. (Taking the output away again is not tried:
// sway 1.7 fails to commit a headless output's disabling.)
TEST(RavletWaylandScale, AWindowOnAnOutputPluggedInLaterIsDrawnAtItsScale)
{
    WaylandSession session;
    ASSERT_TRUE(session.ok()) << session.error();
    SpawnOptions options;
    options.stderr_path = test_output_dir() + "/ravlet.stderr";
    ChildProcess ravlet = session.spawn({RAVLET_BINARY}, options);
    ASSERT_TRUE(ravlet.running());
    auto main_window = [&] { return session.window("ravlet", k_main_title); };
    ASSERT_TRUE(wait_until([&] { return main_window().has_value(); })) << "no Ravlet window";
    ASSERT_EQ(session.run({"wl-copy"}, "Sharp text: Wayland at scale 2").exit_code, 0);
    ASSERT_TRUE(wait_until([&] { return main_window_rows(session, main_window()) == 1; }));

    // The first output is 1024 pixels wide; the new one is placed to its right.
    ASSERT_TRUE(session.command("create_output"));
    ASSERT_TRUE(session.command("output HEADLESS-2 scale 2"));
    ASSERT_TRUE(session.command("[app_id=ravlet] move container to output HEADLESS-2"));
    ASSERT_TRUE(wait_until([&] {
        auto w = main_window();
        return w && w->visible && w->x >= 1024;
    })) << "the window did not move to the new output";
    std::string seen;
    EXPECT_TRUE(wait_until([&] {
        auto w = main_window();
        return w && text_drawn_at_scale_2(session, *w, seen);
    })) << "the text is magnified, not drawn at the new output's scale: "
        << seen;
    session.screenshot("second-output");

    ASSERT_EQ(session.run({"wl-copy"}, "after the move").exit_code, 0);
    EXPECT_TRUE(wait_until([&] { return main_window_rows(session, main_window()) == 2; }));
    EXPECT_TRUE(ravlet.running());
}

// A peer that misbehaves costs Ravlet neither its loop nor the next change.
struct PeerCase {
    const char* mode;
    const char* name;
};
void PrintTo(const PeerCase& c, std::ostream* out) { *out << c.name; }

class RavletWaylandPeers : public RavletWayland, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(RavletWaylandPeers, TheNextOrdinaryCopyIsCaptured)
{
    const PeerCase& c = GetParam();
    const std::string secret_text = "hunter2-must-not-be-read";
    peer(c.mode, c.mode == std::string("secret") ? secret_text : std::string("peer text"));
    ASSERT_TRUE(wait_until([&] { return peer_log(c.mode).find("ready") != std::string::npos; }, 20s));
    // After a storm, the ordinary copy counts only once Ravlet has caught up with it: changes that
    // come faster than they can be read are dropped for the newest, by design. Ravlet asking for
    // the last owner's text is the sign.
    if (c.mode == std::string("storm")) {
        ASSERT_TRUE(wait_until([&] { return peer_log(c.mode).find("peer text-999") != std::string::npos; }, 20s))
            << peer_log(c.mode);
        // Its text is then read and shown: the rows stop changing.
        int last = -2;
        ASSERT_TRUE(wait_until([&] {
            const int now = list_rows();
            return std::exchange(last, now) == now && now > 0;
        }));
    }
    copy_read("the ordinary copy after");
    // One more copy, so that what File > Copy puts back can only come from Ravlet: the ordinary
    // copy is then the second row.
    copy("placeholder");
    ASSERT_TRUE(wait_until([&] { return list_rows() >= 2; }));
    keys({"-k", "Home"});
    keys({"-k", "Down"});
    copy_selected();
    EXPECT_TRUE(wait_until([&] { return paste() == "the ordinary copy after"; })) << paste();
    EXPECT_TRUE(ravlet.running());
    if (c.mode == std::string("secret") || c.mode == std::string("hintless")) {
        // The hint was read, the text never asked for: a hint that says nothing cannot tell the
        // text is not secret.
        EXPECT_EQ(peer_log(c.mode).find("send text/plain"), std::string::npos) << peer_log(c.mode);
        EXPECT_NE(peer_log(c.mode).find("send x-kde-passwordManagerHint"), std::string::npos);
    }
}

// Paste into previous window through the compositor's toplevel list and a virtual keyboard: the
// real program summoned over a GTK 3 entry of its own on Wayland, the older entry picked and
// Shift+Enter; the text arrives there once, and Ravlet is hidden.
TEST_F(RavletWayland, ShiftEnterPastesTheOlderEntryIntoTheWaylandWindowBefore)
{
    const std::string older = "older text to paste 42";
    copy_read(older);
    copy_read("newest text");
    const std::string out = test_output_dir() + "/target.out";
    SpawnOptions options;
    options.env = {{"GDK_BACKEND", "wayland"}};
    options.stdout_path = out;
    options.stderr_path = out + ".stderr";
    ChildProcess entry = session->spawn({GTK_PYTHON, GTK_ENTRY_PEER, "Paste target"}, options);
    auto target_focused = [&] {
        for (const SwayWindow& w : session->windows())
            if (w.title == "Paste target")
                return w.focused;
        return false;
    };
    ASSERT_TRUE(wait_until(target_focused)) << "the entry never had the focus";
    ASSERT_EQ(session->run({RAVLET_BINARY}).exit_code, 0);
    ASSERT_TRUE(wait_until([&] {
        auto w = main_window();
        return w && w->focused;
    })) << "Ravlet was not summoned";
    keys({"-k", "Down"});
    keys({"-M", "shift", "-k", "Return", "-m", "shift"});

    auto last_line = [&] {
        std::string text = read_file(out);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        const auto line = text.rfind('\n');
        return line == std::string::npos ? text : text.substr(line + 1);
    };
    EXPECT_TRUE(wait_until([&] { return last_line() == older; })) << "the entry got \"" << last_line() << "\"";
    EXPECT_TRUE(target_focused());
    EXPECT_FALSE(main_window()) << "Ravlet was not hidden";
    EXPECT_EQ(paste(), older);
    EXPECT_EQ(last_line(), older) << "once";
    EXPECT_FALSE(session->screenshot("pasted").empty());
}

INSTANTIATE_TEST_SUITE_P(Peers, RavletWaylandPeers,
                         ::testing::Values(PeerCase{"never", "NeverWrites"}, PeerCase{"forever", "WritesForever"},
                                           PeerCase{"exit", "ExitsAtOnce"}, PeerCase{"secret", "MarkedSecret"},
                                           PeerCase{"hintless", "HintAnsweredWithNothing"},
                                           PeerCase{"storm", "StormOf1000"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The settings portal's colour scheme, at the start and when it changes: on Wayland the portal is
// the desktop's only word on it.
TEST_F(WaylandSessionTest, TheSettingsPortalsColourSchemeIsFollowed)
{
    TestBus bus;
    ASSERT_TRUE(bus.ok());
    TestSettingsPortal portal(bus, 1, {"org.freedesktop.appearance.color-scheme=uint32 1"});
    ASSERT_TRUE(portal.ok()) << portal.error();
    SpawnOptions options;
    options.stderr_path = test_output_dir() + "/ravlet.stderr";
    options.env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    ChildProcess ravlet = session->spawn({RAVLET_BINARY}, options);
    auto shows = [&](pm::ColorScheme scheme, const std::string& name) {
        const bool seen = wait_until([&] {
            const auto w = session->window("ravlet", k_main_title);
            const auto image = w && w->visible ? session->capture(w->x, w->y, w->width, w->height) : std::nullopt;
            return image && palette_shown(*image) == scheme;
        });
        session->screenshot(name);
        return seen;
    };
    EXPECT_TRUE(shows(pm::ColorScheme::Dark, "dark"));
    ASSERT_TRUE(portal.set("org.freedesktop.appearance", "color-scheme", "uint32 2"));
    EXPECT_TRUE(shows(pm::ColorScheme::Light, "light"));
    ravlet.stop();
    EXPECT_EQ(without_build_notice(read_file(options.stderr_path)), "");
}

}  // namespace
}  // namespace e2e
