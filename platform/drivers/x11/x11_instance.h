// One Ravlet per display: the display-wide selection the running one holds (ICCCM's manager
// selection way), a second start's request to show it, and the running one's answer.
#pragma once

#include "platform/drivers/x11/x11_connection.h"

#include <X11/Xlib.h>

namespace pm::x11 {

// The atoms of the protocol, interned on any connection.
struct InstanceAtoms {
    Atom selection = 0;  // _RAVLET_INSTANCE: owned by the running Ravlet's utility window
    Atom summon = 0;     // _RAVLET_SUMMON: the request, and the answer to it
    Atom manager = 0;    // MANAGER: announces a new holder on the root window
};

// Interns the atoms in one round trip; zeros when the server refused.
InstanceAtoms instance_atoms(Display* display);

enum class InstanceFound {
    NoDisplay,  // the display could not be opened
    Nobody,     // nobody holds the selection
    Answered,   // the holder answered the request
    Silent,     // the holder did not answer within the patience given
};

// On a short connection of its own: asks the holder of the selection to show its window (or,
// with `show` false, only to answer) and waits at most `patience_ms` for the answer. A hung
// holder costs that wait and no more: nothing here waits on the holder itself.
InstanceFound instance_find(bool show, Time user_time, int patience_ms);

// The time of the user's action that started this process, from DESKTOP_STARTUP_ID ("..._TIME<n>");
// CurrentTime when it names none.
Time instance_startup_time();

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
