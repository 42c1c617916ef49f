// The headless GNOME Shell of the end-to-end tests.
#include "tests/e2e/gnome/gnome_session.h"

#include <errno.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace e2e {

namespace {

namespace fs = std::filesystem;

// The arguments of the Xwayland process whose authority file lies in `runtime`, empty when none
// runs (yet).
std::vector<std::string> xwayland_of(const std::string& runtime)
{
    // Entries of /proc that are no process have no cmdline beneath them, and /proc/self is this
    // test itself, so neither passes the name check below.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string cmdline = read_file(entry.path().string() + "/cmdline");
        if (cmdline.rfind("/usr/bin/Xwayland", 0) != 0 && cmdline.rfind("Xwayland", 0) != 0)
            continue;
        std::vector<std::string> args;
        // The kernel ends each argument with a NUL. For "Xwayland\0:0\0" the first pass finds the
        // NUL at 8, takes "Xwayland" and goes on from 9; the second finds it at 11, takes ":0" and
        // stops at 12, the size. With no final NUL, substr clamps the length and the rest is the
        // last argument.
        for (std::size_t from = 0; from < cmdline.size();) {
            const std::size_t end = cmdline.find('\0', from);
            args.push_back(cmdline.substr(from, end - from));
            from = end == std::string::npos ? cmdline.size() : end + 1;
        }
        // The slash after the folder keeps a folder whose name merely begins the same from
        // matching. An Xwayland of another session is passed over here and the search goes on.
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "-auth" && args[i + 1].rfind(runtime + "/", 0) == 0)
                return args;
    }
    return {};
}

// The session bus of the gnome-shell process whose runtime folder is `runtime`, with its pid;
// empty while none runs.
std::string shell_bus_of(const std::string& runtime, pid_t& pid)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        // comm ends with a newline, so this compares the whole name and leaves out helpers whose
        // names only start with gnome-shell.
        if (read_file(entry.path().string() + "/comm") != "gnome-shell\n")
            continue;
        const std::string variables = read_file(entry.path().string() + "/environ");
        // The closing NUL makes the whole value match, not just its beginning.
        if (variables.find(std::string("XDG_RUNTIME_DIR=") + runtime + '\0') == std::string::npos)
            continue;
        const std::string key = "DBUS_SESSION_BUS_ADDRESS=";
        for (std::size_t from = 0; from < variables.size();) {
            const std::size_t end = variables.find('\0', from);
            const std::string item = variables.substr(from, end - from);
            if (item.rfind(key, 0) == 0) {
                // Set only on a match: a caller that gets an empty address finds its pid
                // unchanged.
                pid = std::stoi(entry.path().filename().string());
                return item.substr(key.size());
            }
            from = end == std::string::npos ? variables.size() : end + 1;
        }
    }
    return {};
}

// Makes /tmp/.X11-unix what a booted system's tmpfiles make it: root's, writable by all, sticky.
// mutter refuses any other folder ("not writable") and ends the shell; when it finds none it makes
// one of the shell user's own that it then refuses too. Empty, or why it could not be made so.
std::string ensure_x11_socket_folder()
{
    const char* folder = "/tmp/.X11-unix";
    struct stat st {};
    // EEXIST is no failure: another process may make the folder between the stat and the mkdir.
    if (stat(folder, &st) != 0 && mkdir(folder, 01777) != 0 && errno != EEXIST)
        return std::string("cannot make ") + folder;
    if (geteuid() == 0 && stat(folder, &st) == 0 && st.st_uid != 0 && chown(folder, 0, 0) != 0)
        return std::string("cannot give ") + folder + " to root";
    // mkdir's mode is cut by the umask (022 would leave 01755), so the mode is set again. An
    // ordinary user cannot change root's folder, which is the usual case, so only root's failure
    // counts.
    if (chmod(folder, 01777) != 0 && geteuid() == 0)
        return std::string("cannot open ") + folder + " to all users";
    return {};
}

}  // namespace

GnomeSession::GnomeSession(const std::vector<std::string>& extensions)
{
    // Each failure below sets m_error and returns with m_ok still false; the destructor copes with
    // whatever was set up by then.
    m_error = ensure_x11_socket_folder();
    if (!m_error.empty())
        return;
    char tmpl[] = "/tmp/ravlet-gnome-XXXXXX";
    if (!mkdtemp(tmpl)) {
        m_error = "cannot make the session's folder";
        return;
    }
    m_dir = tmpl;
    m_runtime = m_dir + "/runtime";
    std::vector<std::string> argv;
    if (geteuid() == 0) {
        // The shell runs as nobody; root's programs reach its Xwayland with its authority file.
        const passwd* user = getpwnam("nobody");
        if (!user) {
            m_error = "no user 'nobody' to run the shell as";
            return;
        }
        // mkdtemp makes the folder with mode 0700, so without this nobody could not enter it.
        if (chown(m_dir.c_str(), user->pw_uid, user->pw_gid) != 0) {
            m_error = "cannot give the shell its folder";
            return;
        }
        argv = {"setpriv", "--reuid=" + std::to_string(user->pw_uid), "--regid=" + std::to_string(user->pw_gid),
                "--clear-groups"};
        // Copied before the shell's own arguments are added: this is the prefix that the session's
        // other programs are run with.
        m_as_user = argv;
    }
    argv.insert(argv.end(), {GNOME_SHELL_SESSION, m_dir, m_runtime, "wayland-gnome-test"});
    argv.insert(argv.end(), extensions.begin(), extensions.end());
    SpawnOptions options;
    const std::string out_dir = test_output_dir();
    if (!out_dir.empty())
        options.stderr_path = out_dir + "/gnome-shell.log";
    m_shell = ChildProcess::spawn(argv, options);
    if (!m_shell.running()) {
        m_error = "cannot start GNOME Shell";
        return;
    }
    std::vector<std::string> xwayland;
    // The wait also ends when the shell exits, so a failed start does not cost the full 60
    // seconds; the list is therefore checked again afterwards.
    if (!wait_until([&] { return !(xwayland = xwayland_of(m_runtime)).empty() || !m_shell.running(); }, 60s) ||
        xwayland.empty()) {
        m_error = "GNOME Shell started no Xwayland (see gnome-shell.log)";
        return;
    }
    // With the arguments Xwayland, :0, -rootless, -auth, FILE, the display is taken at i = 0 and
    // the authority file at i = 3. The first argument starting with a colon wins.
    for (std::size_t i = 0; i + 1 < xwayland.size(); ++i) {
        if (xwayland[i] == "-auth")
            m_xauthority = xwayland[i + 1];
        if (!xwayland[i + 1].empty() && xwayland[i + 1][0] == ':' && m_x_display.empty())
            m_x_display = xwayland[i + 1];
    }
    // Ready once an X program is let in; on a loaded machine the shell's start takes a while.
    RunResult answer;
    // run_x builds its environment from the two members just set, so they must come first. An
    // empty display skips the wait.
    if (m_x_display.empty() || !wait_until(
                                   [&] {
                                       answer = run_x({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
                                       return answer.exit_code == 0;
                                   },
                                   90s)) {
        m_error = "the shell's Xwayland (" + m_x_display + ") does not answer: " + answer.err;
        return;
    }
    // Fills m_shell_pid as well, which comes from /proc because m_shell is the launching command.
    if (!wait_until([&] { return !(m_bus_address = shell_bus_of(m_runtime, m_shell_pid)).empty(); }, 10s)) {
        m_error = "the shell's session bus is not found";
        return;
    }
    m_ok = true;
}

GnomeSession::~GnomeSession()
{
    // A negative pid signals the whole process group, which reaches what a finished program left
    // forked.
    for (pid_t group : m_leftover_groups)
        kill(-group, SIGKILL);
    m_shell.stop();
    if (!m_dir.empty()) {
        // Only after the shell has stopped, as it works in this folder. The error code keeps a
        // failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
}

std::map<std::string, std::string> GnomeSession::session_env() const
{
    // The Wayland name must be the one the constructor passes to the shell's script.
    return {{"DISPLAY", m_x_display},
            {"XAUTHORITY", m_xauthority},
            {"WAYLAND_DISPLAY", "wayland-gnome-test"},
            {"XDG_RUNTIME_DIR", m_runtime},
            {"XDG_SESSION_TYPE", "wayland"},
            {"XDG_CURRENT_DESKTOP", "GNOME"},
            {"DBUS_SESSION_BUS_ADDRESS", m_bus_address},
            {"HOME", m_dir}};
}

ChildProcess GnomeSession::spawn_in_session(const std::vector<std::string>& argv, SpawnOptions options)
{
    // emplace leaves a name that is already there, so the caller's own values win over the
    // session's.
    for (const auto& [name, value] : session_env())
        options.env.emplace(name, value);
    // As root this puts setpriv in front of the program; otherwise the prefix is empty and the
    // program runs directly.
    std::vector<std::string> full = m_as_user;
    full.insert(full.end(), argv.begin(), argv.end());
    return ChildProcess::spawn(full, options);
}

RunResult GnomeSession::run_in_session(const std::vector<std::string>& argv, Clock::duration timeout)
{
    std::vector<std::string> full = m_as_user;
    full.insert(full.end(), argv.begin(), argv.end());
    RunResult result = run_program(full, {}, session_env(), timeout);
    if (result.group > 0)
        m_leftover_groups.push_back(result.group);
    return result;
}

std::map<std::string, std::string> GnomeSession::x_client_env() const
{
    // The Wayland and desktop names are set to empty strings, not left out, so they count as
    // defaults too: the fallback test's own WAYLAND_DISPLAY still wins in spawn_x.
    return {{"DISPLAY", m_x_display},
            {"XAUTHORITY", m_xauthority},
            {"WAYLAND_DISPLAY", ""},
            {"XDG_SESSION_TYPE", ""},
            {"XDG_CURRENT_DESKTOP", ""}};
}

ChildProcess GnomeSession::spawn_x(const std::vector<std::string>& argv, SpawnOptions options)
{
    for (const auto& [name, value] : x_client_env())
        options.env.emplace(name, value);
    // No user prefix here: X programs keep the test's own user and get in through the authority
    // file.
    return ChildProcess::spawn(argv, options);
}

RunResult GnomeSession::run_x(const std::vector<std::string>& argv, Clock::duration timeout)
{
    RunResult result = run_program(argv, {}, x_client_env(), timeout);
    // xclip, for one, leaves a forked server holding the clipboard when it returns; its group is
    // noted here for the destructor to end.
    if (result.group > 0)
        m_leftover_groups.push_back(result.group);
    return result;
}

}  // namespace e2e
