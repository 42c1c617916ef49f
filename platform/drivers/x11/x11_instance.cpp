// One Ravlet per display, the running one's side: claiming the selection, answering requests.
#include "platform/drivers/x11/x11_instance.h"

#include "platform/drivers/x11/x11_error_trap.h"
#include "platform/drivers/x11/x11_windows.h"

#include <X11/Xutil.h>

namespace pm::x11 {

bool instance_claim(Connection& c, const InstanceAtoms& atoms)
{
    if (!atoms.selection)
        return false;
    // A fresh server time: a holder that stopped answering loses the selection to us.
    const Time time = connection_timestamp(c);
    XSetSelectionOwner(c.display, atoms.selection, c.utility, time);
    if (XGetSelectionOwner(c.display, atoms.selection) != c.utility)
        return false;
    // ICCCM 2.8: a new manager tells the root window's clients.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = c.root;
    e.xclient.message_type = atoms.manager;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(time);
    e.xclient.data.l[1] = static_cast<long>(atoms.selection);
    e.xclient.data.l[2] = static_cast<long>(c.utility);
    XSendEvent(c.display, c.root, False, StructureNotifyMask, &e);
    return true;
}

bool instance_answer(Connection& c, const InstanceAtoms& atoms, const XClientMessageEvent& e, Time& user_time)
{
    if (!atoms.summon || e.message_type != atoms.summon || e.format != 32 || e.window != c.utility)
        return false;
    // The asker's window may be gone already (it gave up waiting): the answer must not fail loudly.
    {
        ErrorTrap trap(c.display);
        XEvent answer{};
        answer.xclient.type = ClientMessage;
        answer.xclient.window = static_cast<Window>(e.data.l[2]);
        answer.xclient.message_type = atoms.summon;
        answer.xclient.format = 32;
        XSendEvent(c.display, answer.xclient.window, False, NoEventMask, &answer);
        XFlush(c.display);
    }
    user_time = static_cast<Time>(e.data.l[0]);
    return e.data.l[1] == k_instance_request_show;
}

void instance_activate(Connection& c, Window w, Time user_time)
{
    const Time time = user_time != CurrentTime ? user_time : connection_timestamp(c);
    // The user asked for the window directly (a second start, the hotkey), as from a pager.
    if (windows_request_active(c, w, ActivationSource::Pager, time, 0))
        return;
    ErrorTrap trap(c.display);
    XMapRaised(c.display, w);
    XSetInputFocus(c.display, w, RevertToParent, time);
}

void instance_start_iconic(Connection& c, Window w)
{
    XWMHints* hints = XGetWMHints(c.display, w);
    XWMHints fresh{};
    XWMHints* h = hints ? hints : &fresh;
    h->flags |= StateHint;
    h->initial_state = IconicState;
    XSetWMHints(c.display, w, h);
    if (hints)
        XFree(hints);
}

}  // namespace pm::x11
