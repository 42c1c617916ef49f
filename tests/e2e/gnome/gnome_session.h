// A headless GNOME Shell 43 for the end-to-end tests (see gnome_shell_session.sh), one for a whole
// suite. The tests' X programs, Ravlet among them, run on the Xwayland the shell starts, as X
// programs do on a GNOME desktop; the shell keeps the text of a clipboard owner that quits and
// serves it itself.
#pragma once

#include "tests/e2e/support/child_process.h"

#include <map>
#include <string>
#include <vector>

namespace e2e {

class GnomeSession {
public:
    // Starts the shell; ok() tells whether it and its Xwayland run, error() why not.
    GnomeSession();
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

private:
    bool m_ok = false;
    std::string m_error;
    std::string m_dir;         // the session's folder, the shell's home
    std::string m_runtime;     // the shell's XDG_RUNTIME_DIR
    std::string m_x_display;   // Xwayland's display (":0")
    std::string m_xauthority;  // the authority file the shell made for it
    ChildProcess m_shell;
    std::vector<pid_t> m_leftover_groups;
};

}  // namespace e2e
