// A private X display for one end-to-end test: Xvfb on a free display number with openbox as
// its window manager, programs started on it, and probes of its windows (titles, geometry,
// window-manager state, screenshots). Everything it started ends with it.
#pragma once

#include "tests/e2e/support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib's own header defines macros (None, Bool, Status) that break gtest's; it stays out of
// this header, and a test that includes it does so after gtest.
struct _XDisplay;

namespace e2e {

using XWindow = unsigned long;  // an X window id (Xlib's Window)

// A rectangle in X's own coordinates: root-relative, origin top-left, y down.
struct XRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const XRect&) const = default;
};

// Pixels read back from the screen, 0x00RRGGBB each, row after row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Writes the image as PNG; false on failure.
    bool write_png(const std::string& path) const;
};

class XSession {
public:
    struct Options {
        int width = 1280;
        int height = 800;
        bool window_manager = true;  // start openbox and wait until it manages the screen
    };

    // Starts the display (and the window manager); ok() tells whether that worked, error() why not.
    explicit XSession(Options options);
    XSession() : XSession(Options{}) {}
    // Ends every program started here, the window manager and the server.
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return m_display != nullptr; }
    const std::string& error() const { return m_error; }
    // ":N"
    const std::string& display_name() const { return m_display_name; }
    // The session's own connection, for probes; nullptr when the session did not start.
    _XDisplay* display() const { return m_display; }
    XWindow root() const;
    int screen_width() const { return m_options.width; }
    int screen_height() const { return m_options.height; }

    // --- Programs on this display -----------------------------------------------------------
    // Starts a program with DISPLAY set to this display; not running() when it failed.
    ChildProcess spawn(const std::vector<std::string>& argv, SpawnOptions options = {});
    // Runs a short program with DISPLAY set to this display to its end (see run_program).
    RunResult run(const std::vector<std::string>& argv, const std::string& input = {}, Clock::duration timeout = 10s);
    // Runs xdotool with `args`; true when it ended with status 0.
    bool xdotool(const std::vector<std::string>& args);
    // Ends the X server now, as a crash or a logout would; the window manager goes with it.
    void stop_server();
    // The process groups of the server and the window manager (none that did not start).
    std::vector<pid_t> process_groups() const;

    // --- Windows ------------------------------------------------------------------------------
    // Waits until a viewable window with the title (UTF-8 _NET_WM_NAME, else WM_NAME) exists;
    // nothing when none appeared before the deadline.
    std::optional<XWindow> wait_for_window(const std::string& title, Clock::duration timeout = 10s);
    // Every window (at any depth) whose title is `title`, viewable or not.
    std::vector<XWindow> windows_titled(const std::string& title);
    // Viewable override-redirect children of the root (menus, pop-ups).
    std::vector<XWindow> override_redirect_windows();

    std::string title(XWindow w);
    // WM_CLASS as "instance" and "class"; empty strings when unset.
    std::pair<std::string, std::string> wm_class(XWindow w);
    // Root-relative rectangle of the window itself (inside any window-manager frame).
    std::optional<XRect> geometry(XWindow w);
    // The window manager's decorations around it (_NET_FRAME_EXTENTS: left, right, top, bottom).
    std::optional<std::vector<long>> frame_extents(XWindow w);
    // Names of the atoms in an ATOM-list property (_NET_WM_WINDOW_TYPE, _NET_WM_STATE, ...).
    std::vector<std::string> atom_list(XWindow w, const char* property);
    // CARDINAL-list property values (_NET_WM_PID, ...).
    std::vector<long> cardinals(XWindow w, const char* property);
    // WM_TRANSIENT_FOR, 0 when unset.
    XWindow transient_for(XWindow w);
    // WM_STATE set by the window manager: 1 normal, 3 iconic; nothing when unmanaged.
    std::optional<long> wm_state(XWindow w);
    bool viewable(XWindow w);
    // Asks the window manager to close the window, as its close button does (_NET_CLOSE_WINDOW;
    // the manager then sends WM_DELETE_WINDOW). False when there was nothing to ask.
    bool request_close(XWindow w);
    // The window manager's _NET_ACTIVE_WINDOW, 0 for none.
    XWindow active_window();
    // The window that has the keyboard focus (or one of its descendants does).
    bool has_focus(XWindow w);
    // Pings the window as a window manager does (_NET_WM_PING) and waits up to `patience` for
    // the answer: its program runs its event loop.
    bool answers_ping(XWindow w, std::chrono::milliseconds patience);

    // --- Pixels ---------------------------------------------------------------------------------
    // Reads an area of the screen as it is shown (decorations and pop-ups included).
    std::optional<Image> capture(const XRect& area);
    // Writes the window with its decorations (and whatever overlaps it) as PNG under
    // test_output_dir(); returns the path, empty on failure.
    std::string screenshot(XWindow w, const std::string& name, int margin = 0);
    // The whole screen as PNG under test_output_dir(); returns the path, empty on failure.
    std::string screenshot_screen(const std::string& name);

private:
    bool start_server();
    bool start_window_manager();
    bool window_manager_ready();
    unsigned long atom(const char* name);

    Options m_options;
    std::string m_error;
    std::string m_display_name;
    ChildProcess m_server;
    ChildProcess m_window_manager;
    std::vector<pid_t> m_leftover_groups;  // what short programs forked and left running
    _XDisplay* m_display = nullptr;
};

// A display name on which no server runs (":N" without a socket), for tests of failing starts.
std::string unused_display_name();

// A test with its own session; fails at set-up when the display cannot be started.
class XSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = std::make_unique<XSession>();
        ASSERT_TRUE(session->ok()) << session->error();
    }
    void TearDown() override { session.reset(); }

    std::unique_ptr<XSession> session;
};

}  // namespace e2e
