// The desktop program's command line and its one instance per display, on Xvfb with openbox:
// the real binary started again, minimised, summoned over another window, with its hotkey, after
// its first instance was killed or stopped, and its instance socket among other users, hostile
// peers and a flood of silent connections.
#include "platform/session/instance_socket.h"
#include "tests/e2e/support/other_user.h"
#include "tests/e2e/support/x_session.h"
#include "tests/e2e/ui/screen_probes.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace e2e {
namespace {

const char* const k_main_title = "Ravlet6";
const char* const k_usage =
    "Usage: ravlet [--minimized] [--hotkey KEY] [--backend NAME] [--pause | --resume] [--help] [--version]\n";

constexpr long k_normal_state = 1;
constexpr long k_iconic_state = 3;

// What a start says when another user holds the session's instance socket.
const char* const k_socket_taken = "another user holds this session's instance socket";

// --- Sockets, as a peer of the instance socket sees them ------------------------------------

// A Unix socket address for `name`: a path, or an abstract name when it starts with a NUL byte
// (all of its bytes count then, NULs included); its length for bind() and connect().
socklen_t unix_address(const std::string& name, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const bool abstract = !name.empty() && name[0] == '\0';
    const std::size_t size = std::min(name.size(), sizeof address.sun_path - (abstract ? 0 : 1));
    std::memcpy(address.sun_path, name.data(), size);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size + (abstract ? 0 : 1));
}

// A connection to `name`, non-blocking when asked; -1 when it cannot be made.
int connect_unix(const std::string& name, bool nonblocking = false)
{
    sockaddr_un address;
    const socklen_t length = unix_address(name, address);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The addresses `pid` listens on with Unix stream sockets, as connect_unix takes them.
std::vector<std::string> listening_addresses(pid_t pid)
{
    // 1. The inodes of its sockets.
    std::set<std::string> inodes;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (target.rfind("socket:[", 0) == 0)
            inodes.insert(target.substr(8, target.size() - 9));
    }
    // 2. Those that listen, from the kernel's table (Num RefCount Protocol Flags Type St Inode
    //    Path; flags 00010000: listening). An abstract name shows as '@' with '@' for each NUL.
    std::vector<std::string> addresses;
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string number, references, protocol, flags, type, state, inode, path;
        fields >> number >> references >> protocol >> flags >> type >> state >> inode;
        if (flags != "00010000" || !inodes.contains(inode))
            continue;
        std::getline(fields >> std::ws, path);
        if (!path.empty() && path[0] == '@')
            std::replace(path.begin(), path.end(), '@', '\0');
        addresses.push_back(path);
    }
    return addresses;
}

// What a peer hears after sending `request` on a connection to `name`: the answer up to the end
// of the connection or of the patience.
std::string ask_raw(const std::string& name, const std::string& request, std::chrono::milliseconds patience = 3s)
{
    const int fd = connect_unix(name);
    if (fd < 0)
        return "(no connection)";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    pollfd p{fd, POLLIN, 0};
    char buffer[64];
    ssize_t n = 0;
    while (poll(&p, 1, static_cast<int>(patience.count())) > 0 && (n = recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return answer;
}

// The instance socket's place a start of `uid` on `display` derives, worked out as that user.
std::string socket_path_of(uid_t uid, const std::string& display)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_RUNTIME_DIR");
        if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
            _exit(1);
        const std::string path = pm::instance_socket_path();
        _exit(write(fds[1], path.data(), path.size()) == static_cast<ssize_t>(path.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string path;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        path.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return path;
}

// Another user's listener on the addresses a Ravlet may try first: it answers "ok" to whatever
// it hears, as a running Ravlet would, and counts what it heard.
class Squatter {
public:
    explicit Squatter(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            sockaddr_un address;
            const socklen_t length = unix_address(name, address);
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(fd, 8) != 0) {
                close(fd);
                continue;
            }
            m_listeners.push_back(fd);
        }
        m_thread = std::thread([this] { serve(); });
    }
    ~Squatter()
    {
        m_stop = true;
        m_thread.join();
        for (int fd : m_listeners)
            close(fd);
    }
    std::size_t listening() const { return m_listeners.size(); }
    std::size_t bytes_heard() const { return m_heard; }

private:
    void serve()
    {
        while (!m_stop) {
            std::vector<pollfd> fds;
            for (int fd : m_listeners)
                fds.push_back({fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            for (const pollfd& p : fds) {
                const int fd = p.revents ? accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
                if (fd < 0)
                    continue;
                pollfd said{fd, POLLIN, 0};
                char buffer[512];
                if (poll(&said, 1, 500) > 0)
                    m_heard += static_cast<std::size_t>(std::max<ssize_t>(recv(fd, buffer, sizeof buffer, 0), 0));
                send(fd, "ok\n", 3, MSG_NOSIGNAL);
                close(fd);
            }
        }
    }

    std::vector<int> m_listeners;
    std::atomic<bool> m_stop = false;
    std::atomic<std::size_t> m_heard = 0;
    std::thread m_thread;
};

// The CPU time `pid` has used so far (user and system), in clock ticks.
long cpu_ticks(pid_t pid)
{
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // After the command's name in parentheses: the state and ten more fields, then utime, stime.
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string skipped;
    for (int i = 0; i < 11; ++i)
        fields >> skipped;
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

long open_descriptors(pid_t pid)
{
    std::error_code ec;
    const std::filesystem::directory_iterator fds("/proc/" + std::to_string(pid) + "/fd", ec);
    return ec ? -1 : std::distance(fds, std::filesystem::directory_iterator());
}

// Without any display: what ends before the start-up must not even try to open one.
TEST(DesktopCommandLine, UsageErrorsEndWithStatusTwoBeforeOpeningTheDisplay)
{
    const std::map<std::string, std::string> env{{"DISPLAY", unused_display_name()}};
    for (const char* bad : {"--bogus", "stray", "-x"}) {
        const RunResult r = run_program({RAVLET_BINARY, bad}, {}, env);
        EXPECT_EQ(r.exit_code, 2) << bad;
        EXPECT_EQ(without_build_notice(r.err), k_usage) << bad;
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

    // Starts the first Ravlet as `user`, minimised, and waits for its window.
    void start_first_as(const OtherUser& user)
    {
        SpawnOptions spawn;
        spawn.stderr_path = test_output_dir() + "/first.stderr";
        first = session->spawn(user.command({user.program(), "--minimized"}), spawn);
        ASSERT_TRUE(first.running());
        ASSERT_TRUE(wait_until([&] { return session->windows_titled(k_main_title).size() == 1; }));
        main = session->windows_titled(k_main_title).front();
        ASSERT_TRUE(wait_until([&] { return session->wm_state(main) == k_iconic_state; }));
        ASSERT_TRUE(session->answers_ping(main, 30s));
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
    EXPECT_EQ(without_build_notice(second.err), "");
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

// --- The instance socket among other users and hostile peers ----------------------------------

// Another user's process reaches the socket (root passes any folder's permissions; an abstract
// name is open to all) and asks it to show itself with a forged time: it is refused, unanswered.
// The user's own second start still finds it, also where the folder in /tmp was taken first and
// the socket lives where a second start derives from the user and the display alone.
TEST_F(DesktopProgram, AnotherUsersRequestIsRefusedWhereverTheSocketLives)
{
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "its folder in /tmp taken by another user" : "its own folder in /tmp");
        OtherUser user(RAVLET_BINARY);
        if (!user.ok())
            GTEST_SKIP() << user.error();
        const std::string folder = "/tmp/ravlet-" + std::to_string(user.uid());
        if (taken) {
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        }
        start_first_as(user);
        ASSERT_FALSE(HasFatalFailure());

        const std::vector<std::string> addresses = listening_addresses(first.pid());
        ASSERT_FALSE(addresses.empty());
        for (const std::string& address : addresses)
            EXPECT_EQ(ask_raw(address, "show forged_TIME4000000000\n"), "");
        ASSERT_TRUE(session->answers_ping(main, 10s));
        EXPECT_EQ(session->wm_state(main), k_iconic_state);

        const RunResult second = session->run(user.command({user.program()}));
        EXPECT_EQ(second.exit_code, 0) << second.err;
        expect_shown_and_active();
        EXPECT_EQ(session->windows_titled(k_main_title).size(), 1u);
        first.stop();
        ASSERT_TRUE(wait_until([&] { return session->windows_titled(k_main_title).empty(); }));
    }
}

// Another user binds, first, every name the user's start may try when its folder in /tmp is
// taken. The start hears nothing from it and tells it nothing (not its start token): it runs
// without an instance socket and says so once.
TEST_F(DesktopProgram, AnotherUsersSocketCostsOnlyTheInstanceSocketSaidOnce)
{
    OtherUser user(RAVLET_BINARY);
    if (!user.ok())
        GTEST_SKIP() << user.error();
    const std::string folder = "/tmp/ravlet-" + std::to_string(user.uid());
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::vector<std::string> names = {std::string(sizeof(sockaddr_un::sun_path), '\0')};
    if (const std::string derived = socket_path_of(user.uid(), session->display_name()); !derived.empty())
        names.push_back(derived);
    Squatter squatter(names);
    ASSERT_EQ(squatter.listening(), names.size());

    SpawnOptions spawn;
    spawn.stderr_path = test_output_dir() + "/start.stderr";
    ChildProcess start =
        session->spawn(user.command({user.program()}, {"DESKTOP_STARTUP_ID=start-token_TIME1234"}), spawn);
    EXPECT_TRUE(session->wait_for_window(k_main_title)) << read_file(spawn.stderr_path);
    EXPECT_TRUE(start.running());
    EXPECT_EQ(squatter.bytes_heard(), 0u);
    const std::string err = read_file(spawn.stderr_path);
    EXPECT_NE(err.find(k_socket_taken), std::string::npos) << err;
    EXPECT_EQ(err.find(k_socket_taken), err.rfind(k_socket_taken)) << err;
}

// Silent connections while hardly a descriptor is left: Ravlet does not spin on a socket it
// cannot accept from, its window answers, and once they are gone a second start finds it.
TEST_F(DesktopProgram, SilentConnectionsUnderALowDescriptorLimitNeitherSpinNorStopIt)
{
    start_first();
    ASSERT_FALSE(HasFatalFailure());
    const pid_t pid = first.pid();
    const std::vector<std::string> addresses = listening_addresses(pid);
    ASSERT_EQ(addresses.size(), 1u);
    // 1. Three descriptors left to it.
    const long open = open_descriptors(pid);
    ASSERT_GT(open, 0);
    const rlimit limit{static_cast<rlim_t>(open + 3), static_cast<rlim_t>(open + 3)};
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &limit, nullptr), 0);
    // 2. 200 connections that never say a word (those the socket's queue takes stay open).
    std::vector<int> silent;
    for (int i = 0; i < 200; ++i)
        if (const int fd = connect_unix(addresses.front(), true); fd >= 0)
            silent.push_back(fd);
    ASSERT_FALSE(silent.empty());
    // 3. Over one second it takes a small part of one, and its window answers.
    const long before = cpu_ticks(pid);
    std::this_thread::sleep_for(1s);
    const double seconds = static_cast<double>(cpu_ticks(pid) - before) / static_cast<double>(sysconf(_SC_CLK_TCK));
    EXPECT_LT(seconds, 0.1) << silent.size() << " silent connections";
    EXPECT_TRUE(session->answers_ping(main, 5s));
    // 4. Once they are gone, a second start finds it.
    for (int fd : silent)
        close(fd);
    minimise_main();
    const RunResult second = second_start();
    EXPECT_EQ(second.exit_code, 0) << second.err;
    expect_shown_and_active();
    EXPECT_EQ(session->windows_titled(k_main_title).size(), 1u);
}

// A note that nobody (or a silent Ravlet) was found, preset in the environment of a start that
// does not ask through the launcher: the start still finds the running one, shows it and ends.
TEST_F(DesktopProgram, APresetNoteStillFindsTheRunningOne)
{
    start_first();
    ASSERT_FALSE(HasFatalFailure());
    for (const char* note : {"nobody", "silent"}) {
        SCOPED_TRACE(note);
        minimise_main();
        const RunResult second =
            session->run({"env", std::string("RAVLET_INSTANCE_ASKED=") + note, RAVLET_BINARY, "--backend", "x11"});
        EXPECT_EQ(second.exit_code, 0) << second.err;
        expect_shown_and_active();
        EXPECT_EQ(session->windows_titled(k_main_title).size(), 1u);
    }
}

}  // namespace
}  // namespace e2e
