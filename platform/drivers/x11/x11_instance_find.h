// One Ravlet per display, the asking side: a second start finds the running Ravlet through the
// display-wide selection it holds (ICCCM's manager-selection way) and asks it to show itself.
// Xlib alone: the launcher asks before the program and its text libraries are loaded.
#pragma once

#include <X11/Xlib.h>

#include <optional>

namespace pm::x11 {

// The atoms of the protocol, interned on any connection.
struct InstanceAtoms {
    Atom selection = 0;  // _RAVLET_INSTANCE: owned by the running Ravlet's utility window
    Atom summon = 0;     // _RAVLET_SUMMON: the request, and the answer to it
    Atom manager = 0;    // MANAGER: announces a new holder on the root window
};

// The request's second word: show the window, or only answer.
constexpr long k_instance_request_show = 1;
constexpr long k_instance_request_answer_only = 0;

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

// The launcher found nobody, or a silent holder, before it started the program: noted for the
// program (in its environment), which then does not ask again.
void instance_note_asked(InstanceFound found);
// What the launcher noted, once (the note is removed); nothing when it noted nothing.
std::optional<InstanceFound> instance_asked_before();

}  // namespace pm::x11
