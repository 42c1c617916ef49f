// The SAVE_TARGETS handover to a clipboard manager, with its own small event loop: it runs
// while the program ends, when the driver's loop is over.
#include "platform/drivers/x11/clipboard/clipboard_handover.h"

#include "platform/drivers/x11/connection/x11_error_trap.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlibint.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace pm::x11 {

namespace {

// Requests from other programs than the manager served during the handover; later ones are
// dropped unanswered. A program that floods requests would otherwise keep us writing replies
// while the server is busy with its flood.
constexpr int k_other_requests_served = 64;

// The next event for the handover, without Xlib reading the socket to its end: Xlib's own intake
// (XPending, XCheck*) takes in everything the socket holds before it returns, and a program
// flooding us with requests keeps it full, so that it never returns. Events Xlib queued already
// come first; then xcb's, one read of the socket at a time. The four kinds the handover uses are
// made into Xlib's events; any other is nothing to it (type 0). Nothing when none is there.
std::optional<XEvent> next_event(Display* display)
{
    XEvent event{};
    if (XEventsQueued(display, QueuedAlready) > 0) {
        XNextEvent(display, &event);
        return event;
    }
    const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> raw(xcb_poll_for_event(XGetXCBConnection(display)),
                                                                         &std::free);
    if (!raw)
        return std::nullopt;
    event.xany.display = display;
    event.xany.send_event = (raw->response_type & 0x80) != 0;
    switch (raw->response_type & 0x7F) {
    case XCB_SELECTION_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_selection_notify_event_t*>(raw.get());
        event.type = SelectionNotify;
        event.xselection = {SelectionNotify, 0,         event.xany.send_event, display, e->requestor,
                            e->selection,    e->target, e->property,           e->time};
        break;
    }
    case XCB_SELECTION_REQUEST: {
        const auto* e = reinterpret_cast<const xcb_selection_request_event_t*>(raw.get());
        event.xselectionrequest = {SelectionRequest, 0,         event.xany.send_event, display, e->owner, e->requestor,
                                   e->selection,     e->target, e->property,           e->time};
        break;
    }
    case XCB_SELECTION_CLEAR: {
        const auto* e = reinterpret_cast<const xcb_selection_clear_event_t*>(raw.get());
        event.xselectionclear = {SelectionClear, 0, event.xany.send_event, display, e->owner, e->selection, e->time};
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(raw.get());
        event.xproperty = {PropertyNotify, 0, event.xany.send_event, display, e->window, e->atom, e->time, e->state};
        break;
    }
    default: event.type = 0; break;
    }
    return event;
}

}  // namespace

void flush_without_reading(Display* display)
{
    // Xlib's requests go to xcb (which reads only what a full socket needs to make room), then
    // xcb's to the server.
    _XSend(display, nullptr, 0);
    xcb_flush(XGetXCBConnection(display));
}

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
    flush_without_reading(display);

    // 2. Serve until the answer comes or the time is up; everything else that arrives is of no
    //    use any more while the program ends. The deadline is checked at every event, and
    //    nothing here waits for a reply from the server (Xlib's wait for one takes in every
    //    event queued before it, for ever under a flood): a flood of requests must not keep the
    //    program from ending.
    const auto deadline = Clock::now() + limit;
    int others_served = 0;
    const int fd = ConnectionNumber(display);
    while (!display_lost()) {
        while (Clock::now() < deadline) {
            const std::optional<XEvent> next = next_event(display);
            if (!next)
                break;
            XEvent event = *next;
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
        // What was answered goes out before the wait: the manager's next request waits for it.
        flush_without_reading(display);
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd waiting{fd, POLLIN, 0};
        poll(&waiting, 1, static_cast<int>(left));
    }
    return false;
}

}  // namespace pm::x11
