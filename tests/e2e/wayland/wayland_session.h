// A private Wayland session for one end-to-end test: a headless sway (software rendering, no
// input devices) started as an unprivileged user when the tests run as root (sway refuses root),
// with its own runtime folder; clients (Ravlet, wl-clipboard, wtype, grim, swaymsg) connect to
// its socket by path. Everything it started ends with it.
#pragma once

#include "tests/e2e/support/child_process.h"
#include "tests/e2e/support/x_session.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// A window as sway's tree describes it; the rectangle is its content, in output pixels.
struct SwayWindow {
    std::string app_id;
    std::string title;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool focused = false;
    bool visible = false;
};

class WaylandSession {
public:
    struct Options {
        bool xwayland = false;  // also serve X clients through Xwayland, on x_display()
        int scale = 1;          // the output's scale: device pixels per surface pixel
    };
    // Starts sway; ok() tells whether that worked, error() why not.
    explicit WaylandSession(Options options);
    WaylandSession() : WaylandSession(Options{}) {}
    // Ends every program started here, then sway, and removes the session's folder.
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    bool ok() const { return m_ok; }
    // Ends sway, as when it crashes or the user quits it; its clients lose their connection.
    void stop_compositor();
    // Ends sway and starts it again with the same socket; true when it answers again.
    bool restart_compositor();
    const std::string& error() const { return m_error; }
    // The environment a client of this session needs (WAYLAND_DISPLAY as a path, its own
    // XDG_RUNTIME_DIR, no DISPLAY).
    std::map<std::string, std::string> client_env() const;
    // The X display Xwayland serves (":1"); empty without Xwayland.
    const std::string& x_display() const { return m_x_display; }

    // Starts a client; not running() when it failed.
    ChildProcess spawn(const std::vector<std::string>& argv, SpawnOptions options = {});
    // Runs a short client to its end (see run_program); what it forked (wl-copy serving the
    // clipboard) is ended with the session.
    RunResult run(const std::vector<std::string>& argv, const std::string& input = {}, Clock::duration timeout = 10s);
    // Types with wtype (`args` as wtype takes them); true when it ended with status 0.
    bool wtype(const std::vector<std::string>& args);

    // Runs a sway command (as swaymsg takes it); true when sway carried it out.
    bool command(const std::string& what);
    // The windows of sway's tree (floating ones included).
    std::vector<SwayWindow> windows();
    // The window with `app_id` and `title`, nothing when there is none.
    std::optional<SwayWindow> window(const std::string& app_id, const std::string& title);
    // Reads an area of the output as it is shown.
    std::optional<Image> capture(int x, int y, int width, int height);
    // The whole output as PNG under test_output_dir(); returns the path, empty on failure.
    std::string screenshot(const std::string& name);

private:
    // Starts sway and waits until it answers; false (with m_error) when it does not.
    bool start_sway();

    bool m_ok = false;
    std::vector<std::string> m_sway_argv;
    SpawnOptions m_sway_options;
    bool m_xwayland = false;
    std::string m_error;
    std::string m_dir;         // the session's folder
    std::string m_runtime;     // sway's XDG_RUNTIME_DIR
    std::string m_client_dir;  // the clients' XDG_RUNTIME_DIR
    std::string m_socket;      // the compositor's socket, by path
    std::string m_ipc;         // sway's IPC socket
    std::string m_x_display;   // Xwayland's display, when it runs
    ChildProcess m_sway;
    std::vector<pid_t> m_leftover_groups;
};

// A test with its own session; fails at set-up when sway cannot be started.
class WaylandSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = std::make_unique<WaylandSession>();
        ASSERT_TRUE(session->ok()) << session->error();
    }
    void TearDown() override { session.reset(); }

    std::unique_ptr<WaylandSession> session;
};

}  // namespace e2e
