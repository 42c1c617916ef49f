// Clipboard change notifications through XFixes: who owns CLIPBOARD now, and since when.
#pragma once

#include <X11/Xlib.h>

#include <optional>

namespace pm::x11 {

// One change of a selection's owner as XFixes reports it.
struct ClipboardOwnerChange {
    enum class Kind {
        SetOwner,       // a client set the owner (None included: it gave the selection up)
        WindowDestroy,  // the owner's window was destroyed
        ClientClose,    // the owner's client closed its connection
    };
    Kind kind = Kind::SetOwner;
    Window owner = None;            // the new owner; None when it set None or went away
    Time time = CurrentTime;        // when the owner took the selection (its own timestamp)
    Time event_time = CurrentTime;  // when the server reported this change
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

private:
    Display* m_display;
    Atom m_selection;
    bool m_available = false;
    int m_event_base = 0;
};

}  // namespace pm::x11
