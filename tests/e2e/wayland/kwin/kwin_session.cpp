// The headless KWin of the end-to-end tests.
#include "tests/e2e/wayland/kwin/kwin_session.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace e2e {

namespace {

namespace fs = std::filesystem;

const std::string k_socket_name = "wayland-kwin-test";

}  // namespace

KwinSession::KwinSession()
{
    char tmpl[] = "/tmp/ravlet-kwin-XXXXXX";
    if (!mkdtemp(tmpl)) {
        m_error = "cannot make the session's folder";
        return;
    }
    m_dir = tmpl;
    m_runtime = m_dir + "/kwin";
    m_client_dir = m_dir + "/client";
    mkdir(m_runtime.c_str(), 0700);
    mkdir(m_client_dir.c_str(), 0700);

    // Debian installs kwin_wayland with a file capability (to raise its own limits), which a
    // process that may gain no privileges (a container, a sandboxed CI runner) cannot execute at
    // all: a copy of the program carries no capability and runs the same.
    const std::string kwin = m_dir + "/kwin_wayland";
    std::error_code copy_error;
    fs::copy_file(KWIN_WAYLAND, kwin, copy_error);
    if (copy_error) {
        m_error = "cannot copy " + std::string(KWIN_WAYLAND) + ": " + copy_error.message();
        return;
    }

    SpawnOptions options;
    // A session bus of its own (KWin registers its services there); the fake input the tests
    // type with is offered to every client, not only to KDE's own programs.
    options.env = {{"XDG_RUNTIME_DIR", m_runtime},
                   {"HOME", m_dir},
                   {"XDG_CONFIG_HOME", m_dir + "/config"},
                   {"KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1"},
                   {"WAYLAND_DISPLAY", ""},
                   {"DISPLAY", ""},
                   {"DBUS_SESSION_BUS_ADDRESS", ""}};
    const std::string out_dir = test_output_dir();
    if (!out_dir.empty())
        options.stderr_path = out_dir + "/kwin.log";
    m_kwin =
        ChildProcess::spawn({"dbus-run-session", "--", kwin, "--virtual", "--socket", k_socket_name, "--width", "1024",
                             "--height", "768", "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"},
                            options);
    if (!m_kwin.running()) {
        m_error = "cannot start KWin";
        return;
    }
    m_socket = m_runtime + "/" + k_socket_name;
    // Ready once a client finds its fake input: the globals are offered once it runs.
    if (!wait_until([&] { return fs::exists(m_socket) && keys({}); }, 30s)) {
        m_error = "KWin did not start (see kwin.log)";
        return;
    }
    m_ok = true;
}

KwinSession::~KwinSession()
{
    for (pid_t group : m_leftover_groups)
        kill(-group, SIGKILL);
    m_kwin.stop();
    if (!m_dir.empty()) {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
}

std::map<std::string, std::string> KwinSession::client_env() const
{
    return {{"WAYLAND_DISPLAY", m_socket},
            {"XDG_RUNTIME_DIR", m_client_dir},
            {"DISPLAY", ""},
            {"XDG_ACTIVATION_TOKEN", ""},
            {"DBUS_SESSION_BUS_ADDRESS", ""}};
}

ChildProcess KwinSession::spawn(const std::vector<std::string>& argv, SpawnOptions options)
{
    for (const auto& [name, value] : client_env())
        options.env.emplace(name, value);
    return ChildProcess::spawn(argv, options);
}

RunResult KwinSession::run(const std::vector<std::string>& argv, const std::string& input,
                           const std::map<std::string, std::string>& env, Clock::duration timeout)
{
    auto all = env;
    for (const auto& [name, value] : client_env())
        all.emplace(name, value);
    RunResult result = run_program(argv, input, all, timeout);
    if (result.group > 0)
        m_leftover_groups.push_back(result.group);
    return result;
}

bool KwinSession::keys(const std::vector<std::string>& names)
{
    std::vector<std::string> argv = {KWIN_FAKE_KEYS};
    argv.insert(argv.end(), names.begin(), names.end());
    return run(argv).exit_code == 0;
}

}  // namespace e2e
