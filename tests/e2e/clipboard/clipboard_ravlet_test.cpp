// The real ravlet program and the X clipboard: texts from real clients (xclip, xsel) enter the
// history and come back byte for byte; misbehaving peers neither freeze nor crash it, nor cost it
// its history or the next change; at exit a clipboard manager receives the text.
//
// What the tests see is what a user sees: the rows of the list (from the screen), the text that
// the File menu's Copy puts on the clipboard (read back with xclip), and whether the program
// answers the window manager's _NET_WM_PING while a peer stalls.
#include "tests/e2e/clipboard/clipboard_peer_process.h"
#include "tests/e2e/support/x_session.h"
#include "tests/e2e/ui/screen_probes.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace e2e {
namespace {

class RavletClipboard : public XSessionTest {
protected:
    void SetUp() override
    {
        XSessionTest::SetUp();
        if (HasFatalFailure())
            return;
        m_probe = XOpenDisplay(session->display_name().c_str());
        ASSERT_NE(m_probe, nullptr);
        // The answers to our pings come to the root window.
        XSelectInput(m_probe, DefaultRootWindow(m_probe), SubstructureNotifyMask);
    }
    void TearDown() override
    {
        peers.clear();
        if (m_probe)
            XCloseDisplay(m_probe);
        XSessionTest::TearDown();
    }

    void start_ravlet()
    {
        spawn_ravlet();
        ASSERT_NO_FATAL_FAILURE(wait_for_main_window());
    }
    void spawn_ravlet(const std::vector<std::string>& arguments = {})
    {
        SpawnOptions options;
        options.stderr_path = test_output_dir() + "/ravlet.stderr";
        std::vector<std::string> argv{RAVLET_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ravlet = session->spawn(argv, options);
    }
    void wait_for_main_window(const std::string& title = "Ravlet6")
    {
        ASSERT_TRUE(ravlet.running());
        auto w = session->wait_for_window(title);
        ASSERT_TRUE(w) << "no Ravlet window";
        main = *w;
        ASSERT_TRUE(wait_until([&] { return session->has_focus(main); }));
    }

    PeerProcess& peer(const std::string& name, const std::vector<std::string>& args)
    {
        peers.push_back(std::make_unique<PeerProcess>(*session, name, args));
        return *peers.back();
    }

    void xclip_copy(const std::string& text, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> argv{"xclip", "-selection", "clipboard", "-i"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ASSERT_EQ(session->run(argv, text).exit_code, 0);
    }
    std::string paste() { return session->run({"xclip", "-selection", "clipboard", "-o"}).out; }

    void key(const std::string& keys) { ASSERT_TRUE(session->xdotool({"key", "--clearmodifiers", keys})); }

    int list_rows() { return ravlet_list_rows(*session, main); }
    bool rows_become(int n)
    {
        return wait_until([&] { return list_rows() == n; });
    }

    bool menu_open()
    {
        for (XWindow w : session->override_redirect_windows()) {
            const auto types = session->atom_list(w, "_NET_WM_WINDOW_TYPE");
            if (std::find(types.begin(), types.end(), "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU") != types.end())
                return true;
        }
        return false;
    }

    // File > Copy by keyboard, on the selected entry; true once Ravlet owns the clipboard.
    bool copy_selected()
    {
        key("alt+f");
        if (!wait_until([&] { return menu_open(); }))
            return false;
        key("c");
        return wait_until([&] { return ravlet_owns_clipboard(); });
    }

    // Ravlet's clipboard window is the client leader of its main window.
    bool ravlet_owns_clipboard() { return ravlet_owns("CLIPBOARD"); }

    // The window that owns `selection` now (None for none).
    Window selection_owner(const char* selection)
    {
        return XGetSelectionOwner(m_probe, XInternAtom(m_probe, selection, False));
    }

    bool ravlet_owns(const char* selection)
    {
        Atom leader_atom = XInternAtom(m_probe, "WM_CLIENT_LEADER", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        Window leader = None;
        if (XGetWindowProperty(m_probe, main, leader_atom, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) == Success &&
            data && count == 1)
            leader = static_cast<Window>(*reinterpret_cast<long*>(data));
        if (data)
            XFree(data);
        return leader != None && selection_owner(selection) == leader;
    }

    // Sends _NET_WM_PING to the main window; how long the answer took, nothing when none came.
    std::optional<Clock::duration> ping()
    {
        const Atom protocols = XInternAtom(m_probe, "WM_PROTOCOLS", False);
        const Atom net_wm_ping = XInternAtom(m_probe, "_NET_WM_PING", False);
        const long stamp = ++m_ping_stamp;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = main;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(net_wm_ping);
        event.xclient.data.l[1] = stamp;
        event.xclient.data.l[2] = static_cast<long>(main);
        const auto start = Clock::now();
        XSendEvent(m_probe, main, False, NoEventMask, &event);
        XFlush(m_probe);
        const auto deadline = start + 5s;
        while (Clock::now() < deadline) {
            while (XPending(m_probe) > 0) {
                XEvent reply;
                XNextEvent(m_probe, &reply);
                if (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                    static_cast<Atom>(reply.xclient.data.l[0]) == net_wm_ping && reply.xclient.data.l[1] == stamp)
                    return Clock::now() - start;
            }
            pollfd fd{ConnectionNumber(m_probe), POLLIN, 0};
            poll(&fd, 1, 10);
        }
        return std::nullopt;
    }

    // Pings and records the answer's time as a test property (a figure, not a condition).
    bool answers_ping(const char* what)
    {
        auto took = ping();
        if (took)
            RecordProperty(std::string("ping_us_") + what,
                           static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(*took).count()));
        return took.has_value();
    }

    // `ravlet ARGUMENT` asks the running Ravlet; true when it ended with status 0.
    bool ask_running(const char* argument)
    {
        const RunResult r = session->run({RAVLET_BINARY, argument}, {}, 10s);
        EXPECT_EQ(without_build_notice(r.err), "") << argument;
        return r.exit_code == 0;
    }

    // True when an owner peer has been asked anything at all (its "request TARGET" lines).
    static bool asked_anything(const PeerProcess& owner)
    {
        const auto lines = owner.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("request ", 0) == 0; });
    }

    ChildProcess ravlet;
    XWindow main = 0;
    std::vector<std::unique_ptr<PeerProcess>> peers;

private:
    Display* m_probe = nullptr;
    long m_ping_stamp = 0;
};

// --- Real clients -------------------------------------------------------------------------------

struct ClientCase {
    const char* name;
    std::vector<std::string> copy;  // the command that copies (text on its stdin)
    std::string offered;
    std::string expected;  // what Copy in Ravlet then puts on the clipboard
};

std::ostream& operator<<(std::ostream& out, const ClientCase& c) { return out << c.name; }

// clang-format off
const ClientCase k_client_cases[] = {
    {"XclipAscii", {"xclip", "-selection", "clipboard", "-i"}, "plain ASCII text", "plain ASCII text"},
    {"XselAscii", {"xsel", "--clipboard", "--input"}, "copied by xsel", "copied by xsel"},
    {"XclipUtf8", {"xclip", "-selection", "clipboard", "-i"}, "Grüße ✓ 日本語 🙂", "Grüße ✓ 日本語 🙂"},
    {"XclipLatin1AsStringOnly", {"xclip", "-selection", "clipboard", "-i", "-t", "STRING"}, "caf\xe9 \xfc\xdf", "café üß"},
    {"XclipLongestText", {"xclip", "-selection", "clipboard", "-i"}, sized_text("long", 16383), sized_text("long", 16383)},
};
// clang-format on

class RavletClipboardClients : public RavletClipboard, public ::testing::WithParamInterface<ClientCase> {};

TEST_P(RavletClipboardClients, CopiedTextShowsAtTheTopAndComesBackByteForByte)
{
    const ClientCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_ravlet());
    ASSERT_EQ(session->run(c.copy, c.offered).exit_code, 0);
    ASSERT_TRUE(rows_become(1)) << list_rows() << " rows";
    // The new entry is on top and selected: Copy puts it back, now served by Ravlet.
    ASSERT_TRUE(copy_selected());
    EXPECT_EQ(paste(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Clients, RavletClipboardClients, ::testing::ValuesIn(k_client_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RavletClipboard, TextOfTheLimitNeverEntersTheHistory)
{
    ASSERT_NO_FATAL_FAILURE(start_ravlet());
    xclip_copy("before");
    ASSERT_TRUE(rows_become(1));
    xclip_copy(sized_text("over", 16384));
    // The next text is the second entry, not the third.
    xclip_copy("after");
    ASSERT_TRUE(rows_become(2));
    key("End");
    ASSERT_TRUE(copy_selected());
    EXPECT_EQ(paste(), "before");
}

// --- The start ---------------------------------------------------------------------------------

// A program owns the clipboard when Ravlet starts. At the moment Ravlet asks it for what it needs
// (for its text: the moment the start counts as ready to capture), another program copies. That
// copy is the newest entry, and the text held at the start the one below it; an owner that never
// answers holds the start up only briefly and costs nothing that comes after.
struct StartCase {
    const char* name;
    std::vector<std::string> held;  // clipboard_peer owner options of the program holding it
    const char* asked;              // the holder's line once Ravlet has asked it
    const char* enters;             // the held text, when it enters the history
};

std::ostream& operator<<(std::ostream& out, const StartCase& c) { return out << c.name; }

// clang-format off
const StartCase k_start_cases[] = {
    {"OwnerAnswers", {"owner", "--text", "held at the start"}, "request UTF8_STRING", "held at the start"},
    {"OwnerNeverAnswers", {"owner", "--silent", "--text", "never sent"}, "request TARGETS", nullptr},
};
// clang-format on

class RavletStart : public RavletClipboard, public ::testing::WithParamInterface<StartCase> {};

TEST_P(RavletStart, CopyMadeAsTheStartAsksIsCaptured)
{
    const StartCase& c = GetParam();
    PeerProcess& held = peer("held", c.held);
    ASSERT_TRUE(held.wait_said("owner ready"));
    spawn_ravlet();
    ASSERT_TRUE(held.wait_said(c.asked)) << "Ravlet never asked the owner";
    xclip_copy("copied as the start asked");
    ASSERT_NO_FATAL_FAILURE(wait_for_main_window());
    ASSERT_TRUE(rows_become(c.enters ? 2 : 1)) << list_rows() << " rows";
    ASSERT_TRUE(copy_selected());
    EXPECT_EQ(paste(), "copied as the start asked");
    if (c.enters) {
        key("Down");
        ASSERT_TRUE(copy_selected());
        EXPECT_EQ(paste(), c.enters);
    }
}

INSTANTIATE_TEST_SUITE_P(Holders, RavletStart, ::testing::ValuesIn(k_start_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Misbehaving peers ----------------------------------------------------------------------------

struct PeerCase {
    const char* name;
    std::vector<std::string> args;  // clipboard_peer mode and options
    const char* stalled;            // the peer's line once it is doing its worst
    bool ravlet_owns_first;         // the peer is a requester: Ravlet must own the clipboard
    const char* enters;             // the peer's text that enters the history, if any
    const char* entered;            // the peer's line once that text has been read
};

std::ostream& operator<<(std::ostream& out, const PeerCase& c) { return out << c.name; }

// clang-format off
const PeerCase k_peer_cases[] = {
    {"SilentOwner", {"owner", "--silent", "--text", "never sent"}, "request TARGETS", false, nullptr, nullptr},
    {"DrippingIncrOwner", {"owner", "--text", "slow drip", "--incr-chunk", "1", "--chunk-delay-ms", "300"},
     "incr started", false, nullptr, nullptr},
    {"IncrOwnerClaimingTenMegabytes",
     {"owner", "--size", "100", "--incr-chunk", "65536", "--claim", "10000000", "--flood", "10000000"},
     "incr started", false, nullptr, nullptr},
    {"ReplyOfWrongType", {"owner", "--wrong-type", "--text", "typed wrong"}, "served UTF8_STRING", false, nullptr,
     nullptr},
    {"ReplyOfWrongFormat", {"owner", "--wrong-format", "--text", "formatted wrong"}, "served UTF8_STRING", false,
     nullptr, nullptr},
    {"TypeChangeMidIncr", {"owner", "--incr-chunk", "4", "--type-change", "--text", "changes type"}, "incr started",
     false, nullptr, nullptr},
    {"MissingProperty", {"owner", "--missing-property", "--text", "never written"}, "served UTF8_STRING", false,
     nullptr, nullptr},
    {"ForgedSelectionNotify", {"owner", "--forge", "--text", "the real text"}, "served UTF8_STRING", false,
     "the real text", "served UTF8_STRING"},
    {"RefusedTargets", {"owner", "--refuse-targets", "--text", "no targets list"}, "served UTF8_STRING", false,
     "no targets list", "served UTF8_STRING"},
    {"HundredThousandTargets", {"owner", "--many-targets", "100000", "--text", "long targets list"},
     "served UTF8_STRING", false, "long targets list", "served UTF8_STRING"},
    {"OwnerKilledMidTransfer", {"owner", "--incr-chunk", "4", "--die-after-chunks", "2", "--text", "half a text"},
     "dying", false, nullptr, nullptr},
    {"SecretMarkedText", {"owner", "--hint", "secret", "--text", "hunter2"}, "served hint", false, nullptr, nullptr},
    // Texts of the storm that Ravlet manages to read in between enter too, so the first entry
    // may be pushed out of the 64: only the last text of the storm is checked.
    {"StormOfOwnershipChanges", {"storm", "--count", "1000", "--seed", "storm"}, "storm done", false, "storm-last",
     "served last"},
    {"RequesterDestroysItsWindow", {"ask-and-destroy"}, "asked", true, nullptr, nullptr},
    // One program holds at most 8 of the reader's properties: its further owners are not asked.
    {"EightOwnersOfOneProgramDrippingForEver", {"endless-incr", "--count", "8"}, "dripping 8", false, nullptr,
     nullptr},
};
// clang-format on

class RavletClipboardPeers : public RavletClipboard, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(RavletClipboardPeers, StaysResponsiveKeepsItsHistoryAndTakesTheNextChange)
{
    const PeerCase& c = GetParam();
    const bool storm = std::string(c.name) == "StormOfOwnershipChanges";
    ASSERT_NO_FATAL_FAILURE(start_ravlet());
    xclip_copy("history before the peer");
    ASSERT_TRUE(rows_become(1));
    if (c.ravlet_owns_first) {
        ASSERT_TRUE(copy_selected());
    }

    PeerProcess& bad = peer("peer", c.args);
    ASSERT_TRUE(bad.wait_said(c.stalled)) << "the peer never got that far";
    EXPECT_TRUE(answers_ping("stalled")) << "no answer to a ping while the peer stalls";
    if (c.entered) {
        EXPECT_TRUE(bad.wait_said(c.entered)) << "the peer's text was not read";
    }

    // The next ordinary change: once Ravlet has read it, it is the newest entry.
    PeerProcess& next = peer("next", {"owner", "--text", "the next ordinary change"});
    ASSERT_TRUE(next.wait_said("served UTF8_STRING")) << "the next change was not read";
    EXPECT_TRUE(answers_ping("after"));
    ASSERT_TRUE(copy_selected());
    EXPECT_EQ(paste(), "the next ordinary change");
    if (c.enters) {
        key("Down");
        ASSERT_TRUE(copy_selected());
        EXPECT_EQ(paste(), c.enters);
    }
    if (!storm) {
        key("End");
        ASSERT_TRUE(copy_selected());
        EXPECT_EQ(paste(), "history before the peer");
    }
    EXPECT_TRUE(ravlet.running()) << read_file(test_output_dir() + "/ravlet.stderr");
}

INSTANTIATE_TEST_SUITE_P(Peers, RavletClipboardPeers, ::testing::ValuesIn(k_peer_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The clipboard outlives its owner -------------------------------------------------------------

// An owner whose text Ravlet has read whole exits, or gives the clipboard up, in one of the ways
// programs do; the text is then still pasteable, or (secret, cleared on purpose) it is not.
struct ExitCase {
    const char* name;
    std::vector<std::string> args;  // clipboard_peer owner options besides its text
    const char* read;               // the peer's line once Ravlet has asked for all it needs
    const char* acted;              // the peer's line once it has done what SIGUSR1 asks
    bool enters;                    // the text enters the history
    bool comes_back;                // the text is served after that
};

std::ostream& operator<<(std::ostream& out, const ExitCase& c) { return out << c.name; }

// clang-format off
const ExitCase k_exit_cases[] = {
    // name, owner options, line once read, line once acted, enters the history, served afterwards
    {"OwnerExits", {"--on-signal", "exit"}, "served UTF8_STRING", "exiting", true, true},
    {"OwnerWindowDestroyed", {"--on-signal", "destroy-window"}, "served UTF8_STRING", "window destroyed", true, true},
    {"OwnerSetsNoneThenExits", {"--on-signal", "none-then-exit", "--exit-delay-ms", "300"}, "served UTF8_STRING",
     "exiting", true, true},
    {"OwnerClearsOnPurposeAndRunsOn", {"--on-signal", "none"}, "served UTF8_STRING", "cleared", true, false},
    {"SecretOwnerExits", {"--hint", "secret", "--on-signal", "exit"}, "served hint", "exiting", false, false},
};
// clang-format on

class RavletClipboardOwnerExit : public RavletClipboard, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(RavletClipboardOwnerExit, TextReadWholeIsServedAfterItsOwnerExitsUnlessSecretOrCleared)
{
    const ExitCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_ravlet());
    xclip_copy("history before the owner");
    ASSERT_TRUE(rows_become(1));
    const std::string text = "outlives its owner ✓";
    std::vector<std::string> args{"owner", "--stay", "--text", text};
    args.insert(args.end(), c.args.begin(), c.args.end());
    PeerProcess& owner = peer("owner", args);
    ASSERT_TRUE(owner.wait_said(c.read));
    // Ravlet has handled the reply once it answers a ping sent after it.
    ASSERT_TRUE(answers_ping("read"));
    const int rows = c.enters ? 2 : 1;
    ASSERT_TRUE(rows_become(rows));

    kill(owner.process().pid(), SIGUSR1);
    ASSERT_TRUE(owner.wait_said(c.acted));
    if (c.comes_back) {
        ASSERT_TRUE(wait_until([&] { return ravlet_owns_clipboard(); })) << "Ravlet did not take the clipboard over";
        EXPECT_EQ(paste(), text);
        EXPECT_EQ(session->run({"xsel", "-ob"}).out, text);
        // The takeover is no new change: the history stays as it was.
        ASSERT_TRUE(answers_ping("after"));
        EXPECT_EQ(list_rows(), rows);
        // Deleted from the history, it is served no more: the clipboard then holds nothing.
        key("Delete");
        ASSERT_TRUE(rows_become(rows - 1));
        EXPECT_EQ(paste(), "");
        EXPECT_FALSE(ravlet_owns_clipboard());
    } else {
        // Longer than an owner that sets None may take to exit.
        std::this_thread::sleep_for(2500ms);
        ASSERT_TRUE(answers_ping("after"));
        EXPECT_FALSE(ravlet_owns_clipboard());
        EXPECT_EQ(paste(), "") << "an older text came back";
        EXPECT_EQ(list_rows(), rows);
    }
    EXPECT_TRUE(ravlet.running()) << read_file(test_output_dir() + "/ravlet.stderr");
}

INSTANTIATE_TEST_SUITE_P(Owners, RavletClipboardOwnerExit, ::testing::ValuesIn(k_exit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RavletClipboard, XclipTextIsPasteableAfterXclipExits)
{
    ASSERT_NO_FATAL_FAILURE(start_ravlet());
    const std::string text = "copied by xclip, which then ends ✓";
    RunResult copy = session->run({"xclip", "-selection", "clipboard", "-i"}, text);
    ASSERT_EQ(copy.exit_code, 0);
    ASSERT_GT(copy.group, 0);
    ASSERT_TRUE(rows_become(1));
    // xclip's forked server serves until it loses the selection: ending it is the owner's exit.
    kill(-copy.group, SIGKILL);
    ASSERT_TRUE(wait_until([&] { return ravlet_owns_clipboard(); })) << "Ravlet did not take the clipboard over";
    EXPECT_EQ(paste(), text);
    EXPECT_EQ(session->run({"xsel", "-ob"}).out, text);
    EXPECT_EQ(list_rows(), 1);
}

// A text Ravlet put on the clipboard (File > Copy) is withdrawn when its entry is deleted; deleting
// another entry leaves it there.
TEST_F(RavletClipboard, DeleteWithdrawsTheTextRavletServesAndOnlyThat)
{
    ASSERT_NO_FATAL_FAILURE(start_ravlet());
    xclip_copy("older entry");
    ASSERT_TRUE(rows_become(1));
    xclip_copy("newer entry");
    ASSERT_TRUE(rows_become(2));
    key("End");
    ASSERT_TRUE(copy_selected());
    EXPECT_EQ(paste(), "older entry");
    // Copy made it the newest entry; the other one is deleted first.
    key("End");
    key("Delete");
    ASSERT_TRUE(rows_become(1));
    EXPECT_TRUE(ravlet_owns_clipboard());
    EXPECT_EQ(paste(), "older entry");
    key("Home");
    key("Delete");
    ASSERT_TRUE(rows_become(0));
    EXPECT_TRUE(wait_until([&] { return !ravlet_owns_clipboard(); }));
    EXPECT_EQ(paste(), "");
}

TEST_F(RavletClipboard, NothingOlderComesBackAfterASecretCopy)
{
    ASSERT_NO_FATAL_FAILURE(start_ravlet());
    PeerProcess& first = peer("first", {"owner", "--stay", "--text", "an older text", "--on-signal", "exit"});
    ASSERT_TRUE(first.wait_said("served UTF8_STRING"));
    ASSERT_TRUE(rows_become(1));
    PeerProcess& secret = peer("secret", {"owner", "--hint", "secret", "--text", "hunter2", "--on-signal", "exit"});
    ASSERT_TRUE(secret.wait_said("served hint"));
    ASSERT_TRUE(answers_ping("read"));
    kill(first.process().pid(), SIGUSR1);
    kill(secret.process().pid(), SIGUSR1);
    ASSERT_TRUE(first.wait_said("exiting") && secret.wait_said("exiting"));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(answers_ping("after"));
    EXPECT_FALSE(ravlet_owns_clipboard());
    EXPECT_EQ(paste(), "");
}

// --- The clipboard manager's role -------------------------------------------------------------------

TEST_F(RavletClipboard, GtkProgramTextIsKeptWhenItExitsAndRavletCopiesReachGtk)
{
    ASSERT_NO_FATAL_FAILURE(start_ravlet());
    ASSERT_TRUE(wait_until([&] { return ravlet_owns("CLIPBOARD_MANAGER"); })) << "Ravlet is not the manager";
    // GTK asks the clipboard manager to keep its text when its main loop ends, and then runs on
    // until its input (a pipe held open here) ends.
    const std::string text = "from GTK 🙂 Grüße";
    const std::string input = test_output_dir() + "/gtk.in";
    unlink(input.c_str());  // left by an earlier run
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    const int hold = open(input.c_str(), O_RDWR | O_CLOEXEC);  // a FIFO opened both ways does not wait
    ASSERT_GE(hold, 0);
    SpawnOptions options;
    options.stdin_path = input;
    options.stdout_path = test_output_dir() + "/gtk.out";
    options.stderr_path = test_output_dir() + "/gtk.err";
    ChildProcess gtk = session->spawn({GTK_PYTHON, GTK_SCRIPT, "copy", text}, options);
    EXPECT_TRUE(wait_until([&] { return read_file(options.stdout_path) == "stored\n"; }, 30s))
        << read_file(options.stderr_path);
    // The save request was answered: Ravlet owns the clipboard while GTK still runs (after its
    // exit the takeover would give the same paste).
    EXPECT_TRUE(ravlet_owns_clipboard());
    close(hold);
    ASSERT_TRUE(gtk.wait_for_exit(30s));
    EXPECT_EQ(gtk.exit_code(), 0) << read_file(options.stderr_path);
    ASSERT_TRUE(rows_become(1));
    EXPECT_TRUE(ravlet_owns_clipboard());
    EXPECT_EQ(paste(), text);

    xclip_copy("second entry");
    ASSERT_TRUE(rows_become(2));
    key("Down");
    ASSERT_TRUE(copy_selected());
    RunResult pasted = session->run({GTK_PYTHON, GTK_SCRIPT, "paste"}, {}, 30s);
    EXPECT_EQ(pasted.out, text + "\n");
}

TEST_F(RavletClipboard, LeavesTheManagerRoleAndTheTakeoverToAnotherManager)
{
    PeerProcess& manager = peer("manager", {"manager"});
    ASSERT_TRUE(manager.wait_said("manager ready"));
    const Window holder = selection_owner("CLIPBOARD_MANAGER");
    ASSERT_NO_FATAL_FAILURE(start_ravlet());
    RunResult copy = session->run({"xclip", "-selection", "clipboard", "-i"}, "the other manager's job");
    ASSERT_TRUE(rows_become(1));
    kill(-copy.group, SIGKILL);
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(answers_ping("after"));
    EXPECT_EQ(selection_owner("CLIPBOARD_MANAGER"), holder);
    EXPECT_FALSE(ravlet_owns_clipboard());
}

TEST_F(RavletClipboard, TakesTheManagerRoleOnlyWhileNoOtherProgramHasIt)
{
    ASSERT_NO_FATAL_FAILURE(start_ravlet());
    ASSERT_TRUE(wait_until([&] { return ravlet_owns("CLIPBOARD_MANAGER"); }));
    // Another manager takes the role from Ravlet, which leaves it to it ...
    PeerProcess& manager = peer("manager", {"manager"});
    ASSERT_TRUE(manager.wait_said("manager ready"));
    const Window holder = selection_owner("CLIPBOARD_MANAGER");
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(answers_ping("after"));
    EXPECT_EQ(selection_owner("CLIPBOARD_MANAGER"), holder);
    // ... until it ends.
    manager.stop();
    EXPECT_TRUE(wait_until([&] { return ravlet_owns("CLIPBOARD_MANAGER"); }));
}

// --- Handover at exit ----------------------------------------------------------------------------

TEST_F(RavletClipboard, TextCopiedFromRavletIsPasteableAfterItQuitsWithAClipboardManager)
{
    PeerProcess& manager = peer("manager", {"manager"});
    ASSERT_TRUE(manager.wait_said("manager ready"));
    ASSERT_NO_FATAL_FAILURE(start_ravlet());
    xclip_copy("outlives Ravlet ✓");
    ASSERT_TRUE(rows_become(1));
    ASSERT_TRUE(copy_selected());

    key("alt+f");
    ASSERT_TRUE(wait_until([&] { return menu_open(); }));
    key("q");
    ASSERT_TRUE(ravlet.wait_for_exit(15s)) << "Ravlet did not end";
    EXPECT_EQ(ravlet.exit_code(), 0);
    EXPECT_TRUE(manager.said("saved"));
    EXPECT_EQ(paste(), "outlives Ravlet ✓");
}

TEST_F(RavletClipboard, SilentClipboardManagerDoesNotKeepRavletFromEnding)
{
    PeerProcess& manager = peer("manager", {"manager", "--silent"});
    ASSERT_TRUE(manager.wait_said("manager ready"));
    ASSERT_NO_FATAL_FAILURE(start_ravlet());
    xclip_copy("nobody keeps this");
    ASSERT_TRUE(rows_become(1));
    ASSERT_TRUE(copy_selected());

    key("alt+f");
    ASSERT_TRUE(wait_until([&] { return menu_open(); }));
    const auto start = Clock::now();
    key("q");
    // Not a timing: a Ravlet that waited on the manager for ever would never end.
    ASSERT_TRUE(ravlet.wait_for_exit(15s)) << "Ravlet did not end";
    RecordProperty("exit_ms", static_cast<int>(
                                  std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
    EXPECT_EQ(ravlet.exit_code(), 0);
}

// --- Pause -----------------------------------------------------------------------------------------

// `ravlet --pause` reaches the running Ravlet, which then asks a new owner for nothing (not even
// its targets), keeps no text of an owner that exits and gives the manager's role up; `ravlet
// --resume` brings the role back, reads nothing of what was copied meanwhile, and the next copy is
// captured.
TEST_F(RavletClipboard, PausedRavletAsksNoOwnerForAnythingUntilResumedAndTheNextCopy)
{
    ASSERT_NO_FATAL_FAILURE(start_ravlet());
    xclip_copy("before the pause");
    ASSERT_TRUE(rows_become(1));
    ASSERT_TRUE(wait_until([&] { return ravlet_owns("CLIPBOARD_MANAGER"); }));
    ASSERT_TRUE(ask_running("--pause"));
    ASSERT_TRUE(wait_until([&] { return session->title(main) == "Ravlet6 (paused)"; }));
    EXPECT_TRUE(wait_until([&] { return !ravlet_owns("CLIPBOARD_MANAGER"); }));

    PeerProcess& owner = peer("owner", {"owner", "--stay", "--text", "copied while paused", "--on-signal", "exit"});
    ASSERT_TRUE(owner.wait_said("owner ready"));
    // Ravlet has seen the change once it answers a ping sent after it.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(answers_ping("paused"));
    kill(owner.process().pid(), SIGUSR1);
    ASSERT_TRUE(owner.wait_said("exiting"));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(answers_ping("owner gone"));
    EXPECT_FALSE(asked_anything(owner)) << "a paused Ravlet asked the owner";
    EXPECT_FALSE(ravlet_owns_clipboard()) << "a paused Ravlet served an exited owner's text";
    EXPECT_EQ(list_rows(), 1);

    ASSERT_TRUE(ask_running("--resume"));
    ASSERT_TRUE(wait_until([&] { return session->title(main) == "Ravlet6"; }));
    EXPECT_TRUE(wait_until([&] { return ravlet_owns("CLIPBOARD_MANAGER"); }));
    xclip_copy("after the pause");
    EXPECT_TRUE(rows_become(2));
    EXPECT_TRUE(ravlet.running()) << read_file(test_output_dir() + "/ravlet.stderr");
}

// A start with --pause reads nothing, not even what the clipboard holds when it starts (which the
// program's front would read before its window exists).
TEST_F(RavletClipboard, StartWithPauseAsksTheOwnerForNothing)
{
    PeerProcess& owner = peer("owner", {"owner", "--stay", "--text", "there before Ravlet"});
    ASSERT_TRUE(owner.wait_said("owner ready"));
    spawn_ravlet({"--pause"});
    ASSERT_NO_FATAL_FAILURE(wait_for_main_window("Ravlet6 (paused)"));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(answers_ping("started"));
    EXPECT_FALSE(asked_anything(owner)) << "a paused start asked the owner";
    EXPECT_FALSE(ravlet_owns("CLIPBOARD_MANAGER"));
    EXPECT_EQ(list_rows(), 0);
}

}  // namespace
}  // namespace e2e
