// One Ravlet per display, the running one's side on X11: what a second start's request does
// (the request itself comes through the instance socket).
#pragma once

#include "platform/drivers/x11/connection/x11_connection.h"

#include <X11/Xlib.h>

#include <string>

namespace pm::x11 {

// The user time a second start passed on: the _TIME of a startup-notification id;
// CurrentTime for a token without one.
Time instance_user_time(const std::string& token);

// Activates `w` as a pager does (_NET_ACTIVE_WINDOW, source 2), which focus-stealing prevention
// lets pass; without a window manager, raises and focuses it directly.
void instance_activate(Connection& c, Window w, Time user_time);

// Asks the window manager to map `w` iconic the first time it is shown (WM_HINTS initial_state).
void instance_start_iconic(Connection& c, Window w);

}  // namespace pm::x11
