// CLIPBOARD_MANAGER: claiming the role, its announcement, and answering SAVE_TARGETS.
#include "platform/drivers/x11/clipboard/clipboard_manager.h"

#include "platform/drivers/x11/clipboard/clipboard_notify.h"
#include "platform/drivers/x11/connection/x11_error_trap.h"

#include <X11/Xatom.h>

namespace pm::x11 {

ClipboardManager::ClipboardManager(Display* display, Window window, const ClipboardAtoms& atoms)
    : m_display(display), m_window(window), m_atoms(atoms),
      m_holder(XGetSelectionOwner(display, atoms.clipboard_manager))
{
}

bool ClipboardManager::manager_claim(Time time)
{
    if (m_owns)
        return true;
    if (XGetSelectionOwner(m_display, m_atoms.clipboard_manager) != None)
        return false;
    XSetSelectionOwner(m_display, m_atoms.clipboard_manager, m_window, time);
    if (XGetSelectionOwner(m_display, m_atoms.clipboard_manager) != m_window)
        return false;
    m_owns = true;
    m_time = time;
    m_holder = m_window;
    m_holder_time = time;
    // ICCCM 2.8: a new manager tells every client with a MANAGER message on the root window:
    // time, selection, owner window.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = DefaultRootWindow(m_display);
    event.xclient.message_type = m_atoms.manager;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(time);
    event.xclient.data.l[1] = static_cast<long>(m_atoms.clipboard_manager);
    event.xclient.data.l[2] = static_cast<long>(m_window);
    XSendEvent(m_display, DefaultRootWindow(m_display), False, StructureNotifyMask, &event);
    XFlush(m_display);
    return true;
}

bool ClipboardManager::manager_other_holds() const { return m_holder != None && m_holder != m_window; }

void ClipboardManager::manager_holder_changed(Window holder, Time time)
{
    m_holder = holder;
    m_holder_time = time;
}

std::optional<XSelectionRequestEvent> ClipboardManager::manager_selection_request(const XSelectionRequestEvent& request)
{
    if (request.target == m_atoms.save_targets && m_owns)
        return request;
    Atom property = request.property != None ? request.property : request.target;
    bool served = false;
    ErrorTrap trap(m_display);
    if (m_owns && request.target == m_atoms.targets) {
        const long targets[] = {static_cast<long>(m_atoms.targets), static_cast<long>(m_atoms.timestamp),
                                static_cast<long>(m_atoms.save_targets)};
        XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets), static_cast<int>(std::size(targets)));
        served = true;
    } else if (m_owns && request.target == m_atoms.timestamp) {
        const long time = static_cast<long>(m_time);
        XChangeProperty(m_display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
        served = true;
    }
    clipboard_notify(m_display, request, served ? property : None);
    return std::nullopt;
}

bool ClipboardManager::manager_selection_clear(const XSelectionClearEvent& clear)
{
    if (clear.window != m_window || clear.selection != m_atoms.clipboard_manager)
        return false;
    // Another manager took the role: it is its now, and so is keeping the clipboard of programs
    // that exit.
    m_owns = false;
    return true;
}

void ClipboardManager::manager_answer(const XSelectionRequestEvent& request, bool saved)
{
    Atom property = request.property != None ? request.property : request.target;
    ErrorTrap trap(m_display);
    if (saved) {
        // A side-effect target's reply: a zero-length property of type NULL (ICCCM 2.6.3).
        XChangeProperty(m_display, request.requestor, property, m_atoms.null, 32, PropModeReplace, nullptr, 0);
    }
    clipboard_notify(m_display, request, saved ? property : None);
    XFlush(m_display);
}

void ClipboardManager::manager_release()
{
    if (!m_owns)
        return;
    m_owns = false;
    // Our own claim's time: the server drops the release when the role changed hands since, so
    // a manager that took it meanwhile keeps it, and no round trip is needed to know.
    XSetSelectionOwner(m_display, m_atoms.clipboard_manager, None, m_time);
}

}  // namespace pm::x11
