// A second start's side of one Ravlet per display: asking the running one to show itself.
#include "platform/drivers/x11/x11_instance_find.h"

#include "platform/drivers/x11/x11_error_trap.h"

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace pm::x11 {

namespace {

// What a launcher found out before this process started (see instance_asked_before).
constexpr const char* k_asked_variable = "RAVLET_INSTANCE_ASKED";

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
            e.xclient.data.l[1] = show ? k_instance_request_show : k_instance_request_answer_only;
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

void instance_note_asked(InstanceFound found)
{
    if (found == InstanceFound::Nobody || found == InstanceFound::Silent)
        setenv(k_asked_variable, found == InstanceFound::Nobody ? "nobody" : "silent", 1);
}

std::optional<InstanceFound> instance_asked_before()
{
    const char* value = std::getenv(k_asked_variable);
    std::optional<InstanceFound> found;
    if (value && !std::strcmp(value, "nobody"))
        found = InstanceFound::Nobody;
    else if (value && !std::strcmp(value, "silent"))
        found = InstanceFound::Silent;
    // Said once: a program this one starts asks for itself.
    unsetenv(k_asked_variable);
    return found;
}

}  // namespace pm::x11
