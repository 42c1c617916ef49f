// XSession: starting Xvfb and openbox, running programs on the display, ending them all.
#include "tests/e2e/support/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

namespace e2e {

namespace {

// Probes ask about windows that may vanish at any moment (a menu closing); their errors are
// expected and must not end the test process, as Xlib's default handler would.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

void install_quiet_error_handler()
{
    // Only when nobody else did: a test that also runs the driver keeps the driver's handler,
    // which already reports and ignores every error.
    const XErrorHandler current = XSetErrorHandler(nullptr);
    const XErrorHandler xlib_default = XSetErrorHandler(current);
    if (current == xlib_default)
        XSetErrorHandler(ignore_x_error);
}

std::string log_path(const char* name)
{
    const auto dir = test_output_dir();
    return dir.empty() ? "/dev/null" : (std::filesystem::path(dir) / name).string();
}

}  // namespace

XSession::XSession(Options options) : m_options(options)
{
    if (!start_server())
        return;
    install_quiet_error_handler();
    m_display = XOpenDisplay(m_display_name.c_str());
    if (!m_display) {
        m_error = "cannot connect to the new display " + m_display_name;
        return;
    }
    if (m_options.window_manager && !start_window_manager()) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
}

XSession::~XSession()
{
    for (pid_t group : m_leftover_groups)
        kill(-group, SIGKILL);
    m_window_manager.stop();
    if (m_display)
        XCloseDisplay(m_display);
    // Every client left (xclip serving a selection, a program under test) loses its connection
    // with the server and ends by itself; the groups above are ended in any case.
    m_server.stop();
}

bool XSession::start_server()
{
    // 1. Xvfb picks a free display number itself and writes it to a pipe once it accepts
    //    connections, so there is neither a race for a number nor a guess about readiness.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        m_error = "pipe failed";
        return false;
    }
    SpawnOptions options;
    options.keep_fds = {fds[1]};
    options.stderr_path = log_path("Xvfb.log");
    const auto screen = std::to_string(m_options.width) + "x" + std::to_string(m_options.height) + "x24";
    m_server = ChildProcess::spawn(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
        options);
    close(fds[1]);

    // 2. Read the number, with a deadline.
    std::string number;
    const auto deadline = Clock::now() + 20s;
    while (m_server.running() && number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0)
            continue;
        char buf[32];
        const auto n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        m_error = "Xvfb did not start (see Xvfb.log)";
        m_server.stop();
        return false;
    }
    m_display_name = ":" + number.substr(0, number.find('\n'));
    return true;
}

bool XSession::start_window_manager()
{
    SpawnOptions options;
    options.env["DISPLAY"] = m_display_name;
    options.stdout_path = log_path("openbox.log");
    options.stderr_path = options.stdout_path;
    m_window_manager = ChildProcess::spawn({"openbox", "--sm-disable"}, options);
    if (!m_window_manager.running()) {
        m_error = "cannot start openbox";
        return false;
    }
    if (!wait_until([&] { return window_manager_ready() || !m_window_manager.running(); }, 20s) ||
        !window_manager_ready()) {
        m_error = "openbox did not take over the screen (see openbox.log)";
        return false;
    }
    // openbox announces itself before it handles requests to map windows, and a window mapped
    // in between stays unmanaged (and unmapped) for good. Windows of our own show when it has
    // got past that point: the first that it manages (gives a WM_STATE) ends the wait.
    const bool managed = wait_until(
        [&] {
            const Window probe = XCreateSimpleWindow(m_display, root(), 0, 0, 1, 1, 0, 0, 0);
            XMapWindow(m_display, probe);
            XFlush(m_display);
            const bool ok = wait_until([&] { return wm_state(probe).has_value(); }, 200ms);
            XDestroyWindow(m_display, probe);
            XSync(m_display, False);
            return ok;
        },
        20s);
    if (!managed) {
        m_error = "openbox does not manage windows (see openbox.log)";
        return false;
    }
    return true;
}

bool XSession::window_manager_ready()
{
    // EWMH: the manager sets _NET_SUPPORTING_WM_CHECK on the root to a window of its own that
    // carries the same property pointing at itself. It does so once it manages the screen.
    const Atom check = atom("_NET_SUPPORTING_WM_CHECK");
    auto child_of = [&](Window w) -> Window {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        Window result = 0;
        if (XGetWindowProperty(m_display, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
                Success &&
            data && count == 1 && format == 32)
            result = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
        if (data)
            XFree(data);
        return result;
    };
    const Window wm = child_of(root());
    return wm != 0 && child_of(wm) == wm;
}

Window XSession::root() const { return m_display ? DefaultRootWindow(m_display) : 0; }

Atom XSession::atom(const char* name) { return XInternAtom(m_display, name, False); }

ChildProcess XSession::spawn(const std::vector<std::string>& argv, SpawnOptions options)
{
    options.env["DISPLAY"] = m_display_name;
    // Ravlet prefers a Wayland compositor of the session the tests run in: this display is an X one.
    options.env.emplace("WAYLAND_DISPLAY", "");
    return ChildProcess::spawn(argv, options);
}

RunResult XSession::run(const std::vector<std::string>& argv, const std::string& input, Clock::duration timeout)
{
    auto result = run_program(argv, input, {{"DISPLAY", m_display_name}, {"WAYLAND_DISPLAY", ""}}, timeout);
    if (result.group > 0)
        m_leftover_groups.push_back(result.group);
    return result;
}

bool XSession::xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv).exit_code == 0;
}

void XSession::stop_server()
{
    m_window_manager.stop();
    if (m_display)
        XCloseDisplay(m_display);
    m_display = nullptr;
    m_server.stop();
}

std::vector<pid_t> XSession::process_groups() const
{
    std::vector<pid_t> groups;
    for (const ChildProcess* process : {&m_server, &m_window_manager}) {
        if (process->pid() > 0)
            groups.push_back(process->pid());
    }
    return groups;
}

std::string unused_display_name()
{
    for (int n = 300; n < 1000; ++n) {
        const auto socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const auto lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (!std::filesystem::exists(socket) && !std::filesystem::exists(lock))
            return ":" + std::to_string(n);
    }
    return ":999";
}

}  // namespace e2e
