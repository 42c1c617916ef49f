// The SelectionNotify that answers a selection request.
#include "platform/drivers/x11/clipboard/clipboard_notify.h"

namespace pm::x11 {

void clipboard_notify(Display* display, const XSelectionRequestEvent& request, Atom property)
{
    // ICCCM 2.2: sent to the requester's window with an empty event mask, which reaches the
    // client that created the window whatever it selected.
    XSelectionEvent notify{};
    notify.type = SelectionNotify;
    notify.display = display;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    notify.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
}

}  // namespace pm::x11
