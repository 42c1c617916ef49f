// XFixes selection events for the clipboard bridge.
#include "platform/drivers/x11/clipboard_xfixes.h"

#include <X11/extensions/Xfixes.h>

namespace pm::x11 {

// Subscribes to ownership events for one selection and turns them into owner and timestamp pairs.
// The constructor has to get through the extension and version queries before it sets m_available;
// until then the other methods return empty or false. The event base learned there, plus the
// selection atom, identifies a change everywhere below. A caller can decode one event in hand,
// drain the queued ones down to the last, or merely peek for another.
ClipboardXFixes::ClipboardXFixes(Display* display, Window window, Atom selection)
    : m_display(display), m_selection(selection)
{
    int error_base = 0;
    if (!XFixesQueryExtension(display, &m_event_base, &error_base))
        return;
    // The version must be asked before any other XFixes request; selection events came with 1.0.
    int major = 0;
    int minor = 0;
    if (!XFixesQueryVersion(display, &major, &minor) || major < 1)
        return;
    XFixesSelectSelectionInput(display, window, selection,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    m_available = true;
}

std::optional<ClipboardOwnerChange> ClipboardXFixes::xfixes_change(const XEvent& event) const
{
    // Extension event numbers are assigned by the server at run time, hence the base plus offset.
    // This test must precede the cast, which is valid only for this event type.
    if (!m_available || event.type != m_event_base + XFixesSelectionNotify)
        return std::nullopt;
    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    if (notify.selection != m_selection)
        return std::nullopt;
    ClipboardOwnerChange change;
    change.owner = notify.subtype == XFixesSetSelectionOwnerNotify ? notify.owner : None;
    change.time = notify.selection_timestamp;
    return change;
}

namespace {

struct Scan {
    int type;
    Atom selection;
    bool found;
};

// Looks at each queued event and always answers "no", so XCheckIfEvent takes nothing.
Bool scan_for_change(Display*, XEvent* event, XPointer arg)
{
    auto* scan = reinterpret_cast<Scan*>(arg);
    // The type comparison short-circuits, so the selection field is read only from XFixes events.
    if (event->type == scan->type && reinterpret_cast<XFixesSelectionNotifyEvent*>(event)->selection == scan->selection)
        scan->found = true;
    return False;
}

}  // namespace

namespace {

struct Match {
    int type;
    Atom selection;
};

Bool is_change(Display*, XEvent* event, XPointer arg)
{
    auto* match = reinterpret_cast<Match*>(arg);
    return event->type == match->type &&
           reinterpret_cast<XFixesSelectionNotifyEvent*>(event)->selection == match->selection;
}

}  // namespace

std::optional<ClipboardOwnerChange> ClipboardXFixes::xfixes_take_queued()
{
    std::optional<ClipboardOwnerChange> newest;
    if (!m_available)
        return newest;
    Match match{m_event_base + XFixesSelectionNotify, m_selection};
    XEvent event;
    // Events leave in queue order, so with changes A, B and C waiting, C is returned. The
    // predicate tests what xfixes_change tests, so a match never resets newest to empty.
    while (XCheckIfEvent(m_display, &event, is_change, reinterpret_cast<XPointer>(&match)))
        newest = xfixes_change(event);
    return newest;
}

bool ClipboardXFixes::xfixes_newer_queued() const
{
    // An empty queue returns here, because XCheckIfEvent flushes the output buffer when nothing
    // matches.
    if (!m_available || XEventsQueued(m_display, QueuedAlready) == 0)
        return false;
    Scan scan{m_event_base + XFixesSelectionNotify, m_selection, false};
    XEvent unused;
    XCheckIfEvent(m_display, &unused, scan_for_change, reinterpret_cast<XPointer>(&scan));
    return scan.found;
}

}  // namespace pm::x11
