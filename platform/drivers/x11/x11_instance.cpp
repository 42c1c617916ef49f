// One Ravlet per display: finding the running one, claiming its selection, answering requests.
#include "platform/drivers/x11/x11_instance.h"

#include "platform/drivers/x11/x11_error_trap.h"
#include "platform/drivers/x11/x11_windows.h"

#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pm::x11 {

namespace {

constexpr long k_request_show = 1;
constexpr long k_request_answer_only = 0;

// Waits for the answer (a _RAVLET_SUMMON message to `reply`) until the deadline.
bool wait_for_answer(Display* d, Window reply, Atom summon, int patience_ms)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(patience_ms);
    XFlush(d);
    for (;;) {
        XEvent e;
        while (XCheckTypedWindowEvent(d, reply, ClientMessage, &e))
            if (e.xclient.message_type == summon)
                return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) > 0)
            XEventsQueued(d, QueuedAfterReading);
    }
}

}  // namespace

InstanceAtoms instance_atoms(Display* display)
{
    const char* names[] = {"_RAVLET_INSTANCE", "_RAVLET_SUMMON", "MANAGER"};
    Atom atoms[3] = {};
    if (!XInternAtoms(display, const_cast<char**>(names), 3, False, atoms))
        return {};
    return {atoms[0], atoms[1], atoms[2]};
}

InstanceFound instance_find(bool show, Time user_time, int patience_ms)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return InstanceFound::NoDisplay;
    InstanceFound found = InstanceFound::Nobody;
    const InstanceAtoms atoms = instance_atoms(d);
    {
        ErrorTrap trap(d);
        const Window holder = atoms.selection ? XGetSelectionOwner(d, atoms.selection) : None;
        if (holder != None) {
            // 1. A window of ours for the answer, then the request to the holder. A holder that
            //    vanished in between makes the request fail; it then counts as silent.
            const Window reply = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = holder;
            e.xclient.message_type = atoms.summon;
            e.xclient.format = 32;
            e.xclient.data.l[0] = static_cast<long>(user_time);
            e.xclient.data.l[1] = show ? k_request_show : k_request_answer_only;
            e.xclient.data.l[2] = static_cast<long>(reply);
            XSendEvent(d, holder, False, NoEventMask, &e);
            // 2. The answer, or the end of our patience.
            found =
                wait_for_answer(d, reply, atoms.summon, patience_ms) ? InstanceFound::Answered : InstanceFound::Silent;
        }
    }
    XCloseDisplay(d);
    return found;
}

Time instance_startup_time()
{
    const char* id = std::getenv("DESKTOP_STARTUP_ID");
    if (!id)
        return CurrentTime;
    const char* at = std::strstr(id, "_TIME");
    if (!at)
        return CurrentTime;
    return static_cast<Time>(std::strtoul(at + 5, nullptr, 10));
}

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
    return e.data.l[1] == k_request_show;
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
