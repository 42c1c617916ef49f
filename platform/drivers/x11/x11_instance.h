// One Ravlet per display: the display-wide selection the running one holds (ICCCM's manager
// selection way), a second start's request to show it, and the running one's answer.
#pragma once

#include "platform/drivers/x11/x11_connection.h"
#include "platform/drivers/x11/x11_instance_find.h"

#include <X11/Xlib.h>

namespace pm::x11 {

// Makes the utility window the holder of the selection and announces it; false when the server
// gave it to someone else.
bool instance_claim(Connection& c, const InstanceAtoms& atoms);

// Answers a request that reached the utility window. Returns true when it asked to be shown
// (its user time in `user_time`), false for a bare question or a message of another kind.
bool instance_answer(Connection& c, const InstanceAtoms& atoms, const XClientMessageEvent& e, Time& user_time);

// Activates `w` as a pager does (_NET_ACTIVE_WINDOW, source 2), which focus-stealing prevention
// lets pass; without a window manager, raises and focuses it directly.
void instance_activate(Connection& c, Window w, Time user_time);

// Asks the window manager to map `w` iconic the first time it is shown (WM_HINTS initial_state).
void instance_start_iconic(Connection& c, Window w);

}  // namespace pm::x11
