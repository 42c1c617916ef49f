// Clipboard change notifications through XFixes: who owns CLIPBOARD now, and since when.
#pragma once

#include <X11/Xlib.h>

#include <optional>

namespace pm::x11 {

// One change of CLIPBOARD's owner as XFixes reports it.
struct ClipboardOwnerChange {
    Window owner = None;      // None when the owner's window or client went away
    Time time = CurrentTime;  // when the owner took the selection (its own timestamp)
};

class ClipboardXFixes {
public:
    // Queries the extension and its version, and asks for set-owner, window-destroy and
    // client-close events on `selection`, delivered to `window`. available() is false when the
    // server has no XFixes; changes are then not seen.
    ClipboardXFixes(Display* display, Window window, Atom selection);

    // False when the server has no XFixes (the bridge then sees no changes).
    bool available() const { return m_available; }

    // The change an event reports, or nothing when it is not an XFixes event for our selection.
    std::optional<ClipboardOwnerChange> xfixes_change(const XEvent& event) const;

    // True when a later change of our selection already waits in Xlib's queue, so this one may be
    // skipped: it is over before we could read it. Looks only; takes nothing from the queue.
    bool xfixes_newer_queued() const;

    // Takes every change of our selection already waiting in Xlib's queue out of it, and returns
    // the newest (nothing when none waits). Reads no more than the socket already holds.
    std::optional<ClipboardOwnerChange> xfixes_take_queued();

private:
    Display* m_display;
    Atom m_selection;
    bool m_available = false;
    int m_event_base = 0;
};

}  // namespace pm::x11
