// A headless KWin for the end-to-end tests: KDE's compositor on its virtual backend (software
// rendering, no input devices), a second implementation of the wlroots data-control protocol
// beside sway, with xdg-activation and KDE's focus-stealing prevention. One session serves a
// whole suite; clients connect to its socket by path.
#pragma once

#include "tests/e2e/support/child_process.h"

#include <map>
#include <string>
#include <vector>

namespace e2e {

class KwinSession {
public:
    // Starts KWin; ok() tells whether that worked, error() why not.
    KwinSession();
    // Ends every program started here, then KWin and its bus, and removes the session's folder.
    ~KwinSession();
    KwinSession(const KwinSession&) = delete;
    KwinSession& operator=(const KwinSession&) = delete;

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    // The environment a client of this session needs (WAYLAND_DISPLAY as a path, its own
    // XDG_RUNTIME_DIR, no DISPLAY, no activation token unless the caller gives one).
    std::map<std::string, std::string> client_env() const;

    // Starts a client; not running() when it failed.
    ChildProcess spawn(const std::vector<std::string>& argv, SpawnOptions options = {});
    // Runs a short client to its end; what it forked is ended with the session.
    RunResult run(const std::vector<std::string>& argv, const std::string& input = {},
                  const std::map<std::string, std::string>& env = {}, Clock::duration timeout = 10s);
    // Presses keys through KWin's fake input ("down", "ctrl+c", "f5"), as a keyboard would, to
    // whichever window has the focus; true when all were sent.
    bool keys(const std::vector<std::string>& names);

private:
    bool m_ok = false;
    std::string m_error;
    std::string m_dir;         // the session's folder
    std::string m_runtime;     // KWin's XDG_RUNTIME_DIR
    std::string m_client_dir;  // the clients' XDG_RUNTIME_DIR
    std::string m_socket;      // the compositor's socket, by path
    ChildProcess m_kwin;
    std::vector<pid_t> m_leftover_groups;
};

}  // namespace e2e
