// The clipboard bridge: routes X events to the reading side (XFixes, reader, INCR) and to the
// owning side, and keeps Ravlet's own ownership changes from being read back.
#include "platform/drivers/x11/clipboard_bridge.h"

#include "platform/drivers/x11/clipboard_atoms.h"
#include "platform/drivers/x11/clipboard_handover.h"
#include "platform/drivers/x11/clipboard_owner.h"
#include "platform/drivers/x11/clipboard_reader.h"
#include "platform/drivers/x11/clipboard_xfixes.h"
#include "platform/drivers/x11/x11_error_trap.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>

namespace pm::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// At exit the handover to a clipboard manager may take this long, no more.
constexpr std::chrono::milliseconds k_handover_limit{2000};

struct TimeProbe {
    Window window;
    Atom atom;
};

Bool is_time_probe(Display*, XEvent* event, XPointer arg)
{
    auto* probe = reinterpret_cast<TimeProbe*>(arg);
    return event->type == PropertyNotify && event->xproperty.window == probe->window &&
           event->xproperty.atom == probe->atom;
}

// The server's time now: a zero-length append to a property of our window changes nothing but
// makes the server send a PropertyNotify stamped with its time. One round trip to the server,
// none to a peer. CurrentTime when it could not be had.
Time clipboard_server_time(Display* display, Window window, Atom probe)
{
    static const unsigned char nothing = 0;
    XChangeProperty(display, window, probe, XA_INTEGER, 8, PropModeAppend, &nothing, 0);
    XSync(display, False);
    TimeProbe wanted{window, probe};
    XEvent event;
    if (!XCheckIfEvent(display, &event, is_time_probe, reinterpret_cast<XPointer>(&wanted)))
        return CurrentTime;
    return event.xproperty.time;
}

}  // namespace

struct ClipboardBridge::State {
    State(Display* d, Window w) : display(d), window(w) {}

    Display* display;
    Window window;
    ClipboardAtoms atoms;
    bool ready = false;  // atoms interned: without them the bridge stays inert
    std::unique_ptr<ClipboardXFixes> xfixes;
    std::unique_ptr<ClipboardReader> reader;
    std::unique_ptr<ClipboardOwner> owner;
};

ClipboardBridge::ClipboardBridge(Display* display, Window window) : m_state(std::make_unique<State>(display, window))
{
    State& s = *m_state;
    if (!s.atoms.intern(display))
        return;
    // Our window must report its property changes: INCR chunks and the timestamp probe.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return;
    XSelectInput(display, window, attributes.your_event_mask | PropertyChangeMask);
    s.xfixes = std::make_unique<ClipboardXFixes>(display, window, s.atoms.clipboard);
    s.reader = std::make_unique<ClipboardReader>(display, window, s.atoms);
    s.owner = std::make_unique<ClipboardOwner>(display, window, s.atoms);
    s.ready = true;
}

ClipboardBridge::~ClipboardBridge()
{
    State& s = *m_state;
    if (!s.ready)
        return;
    if (!display_lost() && s.owner->owner_owns()) {
        Time now = clipboard_server_time(s.display, s.window, s.atoms.time_probe);
        if (now != CurrentTime)
            clipboard_handover(s.display, s.window, s.atoms, *s.owner, now, k_handover_limit);
    }
    s.owner->owner_wipe();
    s.reader->reader_wipe();
}

void ClipboardBridge::read_current()
{
    State& s = *m_state;
    if (!s.ready)
        return;
    Window owner = XGetSelectionOwner(s.display, s.atoms.clipboard);
    if (owner == None || owner == s.window)
        return;
    Time now = clipboard_server_time(s.display, s.window, s.atoms.time_probe);
    if (now != CurrentTime)
        s.reader->reader_start(now);
}

bool ClipboardBridge::handle_event(XEvent& event)
{
    State& s = *m_state;
    if (!s.ready)
        return false;
    // What a change of CLIPBOARD's owner starts. Our own ownership is not read back: the store
    // holds what we published. And while we still own CLIPBOARD, a change of another owner
    // predates our publish (the server tells us of a loss, with SelectionClear, before it tells
    // of the new owner).
    auto on_owner_change = [&s](Window owner, Time time) {
        if (owner == s.window || s.owner->owner_owns())
            return;
        if (owner == None)
            s.reader->reader_report_no_text();
        else
            s.reader->reader_start(time);
    };
    if (auto change = s.xfixes->xfixes_change(event)) {
        // A later change already waits: this one is over before we could read it.
        if (!s.xfixes->xfixes_newer_queued())
            on_owner_change(change->owner, change->time);
        return true;
    }
    const bool reading = s.reader->reader_busy();
    bool ours = false;
    switch (event.type) {
    case SelectionNotify: ours = s.reader->reader_selection_notify(event.xselection); break;
    case SelectionRequest: return s.owner->owner_selection_request(event.xselectionrequest);
    case SelectionClear: return s.owner->owner_selection_clear(event.xselectionclear);
    case PropertyNotify:
        ours = s.reader->reader_property_notify(event.xproperty) || s.owner->owner_property_notify(event.xproperty);
        break;
    default: return false;
    }
    // A read has just ended. A change that came in meanwhile is already queued behind other
    // events; its read starts now, before the program spends its time on the text just read,
    // so that an owner who changes the clipboard again at once is asked without delay. While we
    // own CLIPBOARD the queue keeps its order (a SelectionClear may be waiting ahead of it).
    if (reading && !s.reader->reader_busy() && !s.owner->owner_owns()) {
        if (auto queued = s.xfixes->xfixes_take_queued())
            on_owner_change(queued->owner, queued->time);
    }
    return ours;
}

int ClipboardBridge::next_timeout_ms() const
{
    const State& s = *m_state;
    if (!s.ready)
        return -1;
    std::optional<Clock::time_point> next = s.reader->reader_deadline();
    if (auto owner = s.owner->owner_deadline(); owner && (!next || *owner < *next))
        next = owner;
    if (!next)
        return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

void ClipboardBridge::handle_timeouts()
{
    State& s = *m_state;
    if (!s.ready)
        return;
    auto now = Clock::now();
    s.reader->reader_timeouts(now);
    s.owner->owner_timeouts(now);
}

std::optional<ClipboardChange> ClipboardBridge::take_change()
{
    State& s = *m_state;
    if (!s.ready)
        return std::nullopt;
    return s.reader->reader_take();
}

bool ClipboardBridge::publish(std::string_view text)
{
    State& s = *m_state;
    if (!s.ready)
        return false;
    // A read in flight, or one completed but not yet taken, is older than this publish.
    s.reader->reader_abandon();
    s.reader->reader_wipe();
    // A real server time, never CurrentTime: requests are then judged against it.
    Time now = clipboard_server_time(s.display, s.window, s.atoms.time_probe);
    if (now == CurrentTime)
        return false;
    return s.owner->owner_publish(text, now);
}

bool ClipboardBridge::busy() const
{
    const State& s = *m_state;
    return s.ready && (s.reader->reader_busy() || s.owner->owner_busy());
}

void ClipboardBridge::set_incr_threshold(std::size_t bytes)
{
    if (m_state->ready)
        m_state->owner->owner_set_incr_threshold(bytes);
}

}  // namespace pm::x11
