// The owner's answer to a selection request, as every owning part of the bridge sends it.
#pragma once

#include <X11/Xlib.h>

namespace pm::x11 {

// Tells the requester of `request` that its conversion is done: `property` names where the
// reply was written (None refuses it). The event is stamped with the request's own time, so
// that the requester can match it.
void clipboard_notify(Display* display, const XSelectionRequestEvent& request, Atom property);

}  // namespace pm::x11
