// Pasting into the window that was active before ours: the window manager's _NET_ACTIVE_WINDOW
// followed as it changes, the target checked, activated through the window manager, and the paste
// key sent through XTest only once the window manager reports it active and it has the focus.
// A state machine on the driver's loop: nothing here waits for the target.
#pragma once

#include "platform/drivers/driver.h"
#include "platform/drivers/x11/connection/x11_connection.h"
#include "platform/drivers/x11/x11_paste_keys.h"

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <optional>

namespace pm::x11 {

class PasteToPrevious {
public:
    using Clock = std::chrono::steady_clock;

    // `ours` tells whether a window is one of this program's.
    PasteToPrevious(Connection& c, std::function<bool(Window)> ours);
    PasteToPrevious(const PasteToPrevious&) = delete;
    PasteToPrevious& operator=(const PasteToPrevious&) = delete;

    // Starts following the active window (property changes of the root) and reads it once.
    void paste_follow();
    // A PropertyNotify; true when it was the root's _NET_ACTIVE_WINDOW, which is then noted.
    bool paste_property(const XPropertyEvent& e);

    // Whether the window active before ours can be pasted into now: Pasted, or why not.
    PasteOutcome paste_check();
    // Asks the window manager to activate the target checked last; the key follows in
    // paste_step(). False when no window manager takes the request.
    bool paste_start();
    // Milliseconds until paste_step() wants to run again; -1 while no paste is under way.
    int paste_timeout_ms() const;
    // Moves a paste under way on: the key once the target is active, the end at the deadline.
    // The outcome once the paste has ended, nothing while it goes on (or none runs).
    std::optional<PasteOutcome> paste_step();

private:
    // The window the window manager names active, None for none.
    Window active_window();
    // True when the keyboard focus is `w` or inside it.
    bool focus_within(Window w);

    Connection& m_c;
    std::function<bool(Window)> m_ours;
    Window m_previous = None;  // the last active window that was not ours
    Window m_target = None;    // the window of the paste under way
    bool m_pending = false;
    bool m_active_changed = false;
    PasteKey m_key;
    Clock::time_point m_deadline{};
    Clock::time_point m_next_look{};
};

}  // namespace pm::x11
