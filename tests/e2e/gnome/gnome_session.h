// A headless GNOME Shell 43 for the end-to-end tests (see gnome_shell_session.sh), one for a whole
// suite. The tests' X programs, Ravlet among them, run on the Xwayland the shell starts, as X
// programs do on a GNOME desktop; the shell keeps the text of a clipboard owner that quits and
// serves it itself. Programs of the session (Wayland clients, the session bus's) run as the
// shell's user with its session bus; the shell's extensions are the ones given at its start.
#pragma once

#include "tests/e2e/support/child_process.h"

#include <map>
#include <string>
#include <vector>

namespace e2e {

class GnomeSession {
public:
    // Starts the shell with the extensions in `extensions` (folders named by their uuids)
    // installed for its user and enabled; ok() tells whether it and its Xwayland run, error() why not.
    explicit GnomeSession(const std::vector<std::string>& extensions = {});
    // Ends every program started here, then the shell and its buses, and removes the folder.
    ~GnomeSession();
    GnomeSession(const GnomeSession&) = delete;
    GnomeSession& operator=(const GnomeSession&) = delete;

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    // The environment of an X program on the shell's Xwayland (DISPLAY, XAUTHORITY; no Wayland).
    std::map<std::string, std::string> x_client_env() const;

    // Starts an X program on the shell's Xwayland; not running() when it failed.
    ChildProcess spawn_x(const std::vector<std::string>& argv, SpawnOptions options = {});
    // Runs a short X program to its end; what it forked is ended with the session.
    RunResult run_x(const std::vector<std::string>& argv, Clock::duration timeout = 10s);

    // The environment of a program of the desktop session: the shell's user's session bus,
    // runtime folder and Wayland display, the X display, and XDG_CURRENT_DESKTOP=GNOME.
    std::map<std::string, std::string> session_env() const;
    // Starts a program of the session as the shell's user; not running() when it failed.
    ChildProcess spawn_in_session(const std::vector<std::string>& argv, SpawnOptions options = {});
    // Runs a short program of the session to its end, as the shell's user.
    RunResult run_in_session(const std::vector<std::string>& argv, Clock::duration timeout = 10s);
    // The shell's process.
    pid_t shell_pid() const { return m_shell_pid; }
    // The home folder of the shell's user.
    const std::string& home() const { return m_dir; }

private:
    bool m_ok = false;
    std::string m_error;
    std::string m_dir;          // the session's folder, the shell's home
    std::string m_runtime;      // the shell's XDG_RUNTIME_DIR
    std::string m_x_display;    // Xwayland's display (":0")
    std::string m_xauthority;   // the authority file the shell made for it
    std::string m_bus_address;  // the shell's session bus
    pid_t m_shell_pid = 0;
    std::vector<std::string> m_as_user;  // what runs a program as the shell's user (empty: we are)
    ChildProcess m_shell;
    std::vector<pid_t> m_leftover_groups;
};

}  // namespace e2e
