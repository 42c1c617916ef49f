// The one connection to the X server: opening it, the atoms the driver uses (interned in one
// round trip), what the window manager supports, server timestamps, and sleeping until the
// server has something to say.
#pragma once

#include <X11/Xlib.h>
#include <poll.h>

#include <memory>
#include <vector>

namespace pm::x11 {

// Every atom the driver names, interned together when the connection opens.
struct Atoms {
    Atom wm_protocols;
    Atom wm_delete_window;
    Atom wm_state;
    Atom wm_client_leader;
    Atom utf8_string;
    Atom net_wm_name;
    Atom net_wm_icon_name;
    Atom net_wm_pid;
    Atom net_wm_ping;
    Atom net_wm_window_type;
    Atom net_wm_window_type_normal;
    Atom net_wm_window_type_dialog;
    Atom net_wm_window_type_dropdown_menu;
    Atom net_wm_state;
    Atom net_wm_state_skip_taskbar;
    Atom net_wm_state_hidden;
    Atom net_active_window;
    Atom net_supported;
    Atom net_supporting_wm_check;
    Atom motif_wm_hints;
    Atom xsettings_selection;  // _XSETTINGS_S<screen>
    Atom xsettings_settings;
    Atom ravlet_timestamp;  // a property of our own, changed to learn the server's time
};

// The connection and what never changes while it is open. Closing it is X11Driver's job, after
// everything that uses it is gone.
struct Connection {
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = 0;
    // An unmapped window of ours: selection traffic, client leader, timestamps.
    Window utility = 0;
    Atoms atoms{};
    // The time of the newest event that carried one: the timestamp of the user's last action.
    Time last_time = CurrentTime;
};

// Opens the display named by $DISPLAY with the process's error handlers in place; creates the
// utility window. The locale for text input is input_start()'s. On failure returns nullptr, after
// one line on stderr naming the display when `say_why`.
std::unique_ptr<Connection> connection_open(bool say_why = true);

// Interns every atom of Atoms in one round trip; checks that the default visual is one the
// driver can present to (24- or 32-bit TrueColor). False, after a line on stderr, when it is not.
bool connection_prepare(Connection& c);

// True when the running window manager lists `hint` in _NET_SUPPORTED.
bool connection_wm_supports(Connection& c, Atom hint);

// A real server timestamp for requests that need one (focus, grabs): the last event's time, or,
// when no event carried one yet, the server's current time (one round trip).
Time connection_timestamp(Connection& c);

// Sleeps until the server sent something, one of `also` (their revents set) is ready, or
// `timeout_ms` passed (-1: no limit); flushes the output first. False unless the server sent
// something.
bool connection_wait(Connection& c, int timeout_ms, std::vector<pollfd>& also);
inline bool connection_wait(Connection& c, int timeout_ms)
{
    std::vector<pollfd> none;
    return connection_wait(c, timeout_ms, none);
}

// Notes the time carried by `event`, if any, as the user's last action.
void connection_note_time(Connection& c, const XEvent& event);

}  // namespace pm::x11
