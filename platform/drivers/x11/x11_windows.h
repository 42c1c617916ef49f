// Top-level X windows for the window system's surfaces: creating them with the hints their
// frame flags ask for, placing them in the window system's coordinates, showing, minimising,
// activating, and reading back where the window manager put them.
#pragma once

#include "platform/drivers/driver.h"
#include "platform/drivers/x11/connection/x11_connection.h"

#include <X11/Xlib.h>

#include <string_view>

namespace pm::x11 {

// The event mask of every surface window.
inline constexpr long k_surface_events = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                                         ButtonReleaseMask | PointerMotionMask | StructureNotifyMask | FocusChangeMask |
                                         PropertyChangeMask;

// Creates the (unmapped) window of a surface with every hint set; 0 when the server refused.
// `owner` is the X window of the owner surface (0 for none).
Window windows_create(Connection& c, const SurfaceSpec& desc, Window owner);

// Sets the title: UTF-8 _NET_WM_NAME and _NET_WM_ICON_NAME, and WM_NAME / WM_ICON_NAME in the
// best legacy encoding for it.
void windows_set_title(Connection& c, Window w, std::string_view utf8);

// Moves and resizes to `rect` (screen coordinates, lower-left origin); a fixed-size window gets
// its size hints updated first so the window manager lets it change.
void windows_place(Connection& c, Window w, const SurfaceSpec& desc, const ScreenRect& rect);

// Maps or withdraws the window.
void windows_show(Connection& c, Window w, SurfaceKind kind, bool visible);

// Asks the window manager to iconify the window.
void windows_minimize(Connection& c, Window w);

// Who asks the window manager for an activation (EWMH's source indication).
enum class ActivationSource : long {
    Application = 1,  // the program itself
    Pager = 2,        // on the user's direct request, as a pager or task bar asks
};

// Sends _NET_ACTIVE_WINDOW for `w` at `time`; false when the window manager offers none.
bool windows_request_active(Connection& c, Window w, ActivationSource source, Time time, Window current);

// Asks for the keyboard focus and raising: _NET_ACTIVE_WINDOW when the window manager offers
// it, else raise and focus directly. `current` is our window that has the focus now (or 0).
void windows_activate(Connection& c, Window w, Window current);

// The window's rectangle on the screen in the window system's coordinates, wherever the window
// manager's frame put it; nothing when the window is gone.
std::optional<ScreenRect> windows_screen_rect(Connection& c, Window w);

// The ICCCM WM_STATE of a managed window: true when iconic; nothing when the property is unset.
std::optional<bool> windows_iconic(Connection& c, Window w);

// Answers the window manager's _NET_WM_PING (sent back to the root window).
void windows_answer_ping(Connection& c, const XClientMessageEvent& ping);

// Converts between the window system's screen rectangle (lower-left origin) and X's top-left y.
int windows_x11_y(const Connection& c, const ScreenRect& rect);

}  // namespace pm::x11
