// The input-method server's liveness check: a LOCALES conversion of its selection, with a deadline.
#include "platform/drivers/x11/x11_im_server.h"

#include "platform/drivers/x11/connection/x11_error_trap.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace pm::x11 {

Atom im_server_selection(Connection& c)
{
    const char* modifiers = std::getenv("XMODIFIERS");
    if (!modifiers)
        return None;
    const std::string text(modifiers);
    const auto at = text.find("@im=");
    if (at == std::string::npos)
        return None;
    const auto start = at + 4;
    const std::string name = text.substr(start, text.find('@', start) - start);
    if (name.empty() || name == "none" || name == "local")
        return None;
    return XInternAtom(c.display, ("@server=" + name).c_str(), False);
}

bool im_server_answers(Connection& c, Atom server, int timeout_ms)
{
    // 1. Nobody holds the selection: Xlib finds no server and falls back without waiting.
    if (server == None || display_lost())
        return !display_lost();
    if (XGetSelectionOwner(c.display, server) == None)
        return !display_lost();

    // 2. The question Xlib asks first, asked as Xlib asks it: servers answer it only into a
    //    property named as the target. The answer comes to the utility window.
    const Atom locales = XInternAtom(c.display, "LOCALES", False);
    const Atom property = locales;
    XConvertSelection(c.display, server, locales, property, c.utility, CurrentTime);
    XFlush(c.display);

    // 3. Wait for it, leaving every other event queued for the event loop.
    struct Wanted {
        Window window;
        Atom selection;
    } wanted{c.utility, server};
    auto match = [](Display*, XEvent* e, XPointer arg) -> Bool {
        const auto* w = reinterpret_cast<const Wanted*>(arg);
        return e->type == SelectionNotify && e->xselection.requestor == w->window &&
               e->xselection.selection == w->selection;
    };
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        XEvent answer;
        if (XCheckIfEvent(c.display, &answer, match, reinterpret_cast<XPointer>(&wanted))) {
            XDeleteProperty(c.display, c.utility, property);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || display_lost())
            return false;
        // The events already read are not ours: sleep until the server sends more.
        pollfd p{ConnectionNumber(c.display), POLLIN, 0};
        poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
    }
}

}  // namespace pm::x11
