// The SAVE_TARGETS handover to a clipboard manager, with its own small event loop: it runs
// while the program ends, when the driver's loop is over.
#include "platform/drivers/x11/clipboard/clipboard_handover.h"

#include "platform/drivers/x11/connection/x11_error_trap.h"

#include <X11/Xatom.h>

#include <poll.h>

namespace pm::x11 {

namespace {

// Requests from other programs than the manager served during the handover; later ones are
// dropped unanswered. A program that floods requests would otherwise keep us writing replies
// while the server is busy with its flood.
constexpr int k_other_requests_served = 64;

}  // namespace

bool clipboard_handover(Display* display, Window window, const ClipboardAtoms& atoms, ClipboardOwner& owner,
                        Window manager, Time time, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    // Only another program's manager can keep the text: when the role is ours, nobody would.
    if (!owner.owner_owns() || manager == window)
        return false;

    // 1. Ask the manager to convert CLIPBOARD_MANAGER to SAVE_TARGETS, naming in our property the
    //    targets worth saving. It then requests each of them from us as from any owner, and
    //    answers our request when it holds the text.
    const long targets[] = {static_cast<long>(atoms.utf8_string), static_cast<long>(atoms.text_plain_utf8),
                            static_cast<long>(XA_STRING)};
    XChangeProperty(display, window, atoms.save_request, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets), static_cast<int>(std::size(targets)));
    XConvertSelection(display, atoms.clipboard_manager, atoms.save_targets, atoms.save_request, window, time);
    XFlush(display);

    // 2. Serve until the answer comes or the time is up; everything else that arrives is of no
    //    use any more while the program ends. The deadline is checked at every event, and
    //    nothing here waits for a reply from the server (Xlib's wait for one takes in every
    //    event queued before it, for ever under a flood): a flood of requests must not keep the
    //    program from ending.
    const auto deadline = Clock::now() + limit;
    int others_served = 0;
    const int fd = ConnectionNumber(display);
    while (!display_lost()) {
        while (XPending(display) > 0 && Clock::now() < deadline) {
            XEvent event;
            XNextEvent(display, &event);
            switch (event.type) {
            case SelectionNotify:
                if (event.xselection.requestor == window && event.xselection.selection == atoms.clipboard_manager &&
                    event.xselection.target == atoms.save_targets)
                    return event.xselection.property != None;
                break;
            case SelectionRequest:
                if ((manager != None && event.xselectionrequest.requestor == manager) ||
                    others_served++ < k_other_requests_served)
                    owner.owner_selection_request(event.xselectionrequest);
                break;
            case SelectionClear: owner.owner_selection_clear(event.xselectionclear); break;
            case PropertyNotify: owner.owner_property_notify(event.xproperty); break;
            default: break;
            }
            if (display_lost())
                return false;
        }
        const auto now = Clock::now();
        if (now >= deadline)
            return false;
        owner.owner_timeouts(now);
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd waiting{fd, POLLIN, 0};
        poll(&waiting, 1, static_cast<int>(left));
    }
    return false;
}

}  // namespace pm::x11
