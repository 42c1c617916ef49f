// XFixes selection events for the clipboard bridge.
#include "platform/drivers/x11/clipboard/clipboard_xfixes.h"

#include <X11/extensions/Xfixes.h>

namespace pm::x11 {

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
    if (!m_available || event.type != m_event_base + XFixesSelectionNotify)
        return std::nullopt;
    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    if (notify.selection != m_selection)
        return std::nullopt;
    ClipboardOwnerChange change;
    switch (notify.subtype) {
    case XFixesSelectionWindowDestroyNotify: change.kind = ClipboardOwnerChange::Kind::WindowDestroy; break;
    case XFixesSelectionClientCloseNotify: change.kind = ClipboardOwnerChange::Kind::ClientClose; break;
    default: change.kind = ClipboardOwnerChange::Kind::SetOwner; break;
    }
    change.owner = change.kind == ClipboardOwnerChange::Kind::SetOwner ? notify.owner : None;
    // For a destroyed window or a closed client the server still names the time the owner took
    // the selection: that tells which ownership ended.
    change.time = notify.selection_timestamp;
    change.event_time = notify.timestamp;
    return change;
}

}  // namespace pm::x11
