// PasteToPrevious: the previous active window followed, checked, activated, and pasted into.
#include "platform/drivers/x11/x11_paste.h"

#include "platform/drivers/x11/connection/x11_error_trap.h"
#include "platform/drivers/x11/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <utility>

namespace pm::x11 {

namespace {

using namespace std::chrono_literals;

// The target must be seen active within this time, or the key is not sent at all.
constexpr auto k_activation_limit = 500ms;
// How often the focus is looked at while the activation is awaited: a window manager may report
// the window active a moment before the server moves the focus.
constexpr auto k_look_interval = 20ms;

bool has_xtest(Display* display)
{
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    return XTestQueryExtension(display, &event_base, &error_base, &major, &minor);
}

// Xwayland (GNOME, KDE Plasma without data-control): the windows of Wayland programs are not X
// windows, so the active window X names is not the one the user came from, and XTest reaches X
// programs alone.
bool is_xwayland(Display* display)
{
    int opcode = 0, event_base = 0, error_base = 0;
    return XQueryExtension(display, "XWAYLAND", &opcode, &event_base, &error_base);
}

}  // namespace

PasteToPrevious::PasteToPrevious(Connection& c, std::function<bool(Window)> ours) : m_c(c), m_ours(std::move(ours)) {}

void PasteToPrevious::paste_follow()
{
    // Added to what we select on the root, never replacing it.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(m_c.display, m_c.root, &attributes))
        XSelectInput(m_c.display, m_c.root, attributes.your_event_mask | PropertyChangeMask);
    const Window active = active_window();
    if (active != None && !m_ours(active))
        m_previous = active;
}

bool PasteToPrevious::paste_property(const XPropertyEvent& e)
{
    if (e.window != m_c.root || e.atom != m_c.atoms.net_active_window)
        return false;
    m_active_changed = true;
    // Our own windows, and none (a desktop click), leave the last other one as the one before us.
    const Window active = active_window();
    if (active != None && !m_ours(active))
        m_previous = active;
    return true;
}

Window PasteToPrevious::active_window()
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window active = None;
    ErrorTrap trap(m_c.display);
    if (XGetWindowProperty(m_c.display, m_c.root, m_c.atoms.net_active_window, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        active = static_cast<Window>(reinterpret_cast<const unsigned long*>(data)[0]);
    if (data)
        XFree(data);
    return active;
}

bool PasteToPrevious::focus_within(Window w)
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_c.display, &focus, &revert);
    ErrorTrap trap(m_c.display);
    // Up from the focus window to the root: the focus may be on a child of the target.
    for (int depth = 0; focus != None && focus != PointerRoot && depth < 64; ++depth) {
        if (focus == w)
            return true;
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_c.display, focus, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (focus == root)
            return false;
        focus = parent;
    }
    return false;
}

PasteOutcome PasteToPrevious::paste_check()
{
    if (m_pending)
        return PasteOutcome::Busy;
    // 1. The means: a window manager that activates on request, XTest for the key, and an X
    //    server of its own (not a Wayland compositor's Xwayland).
    if (!has_xtest(m_c.display) || !connection_wm_supports(m_c, m_c.atoms.net_active_window) ||
        is_xwayland(m_c.display))
        return PasteOutcome::NoWay;
    // 2. The window: known, not ours, and still managed (a closed window is gone; a withdrawn one
    //    has no WM_STATE any more).
    if (m_previous == None)
        return PasteOutcome::NoTarget;
    if (m_ours(m_previous))
        return PasteOutcome::TargetIsOurs;
    if (!windows_iconic(m_c, m_previous)) {
        m_previous = None;
        return PasteOutcome::NoTarget;
    }
    return PasteOutcome::Pasted;
}

bool PasteToPrevious::paste_start()
{
    if (m_pending || m_previous == None)
        return false;
    m_target = m_previous;
    m_key = paste_key_for(m_c.display, m_target);
    // As the user's own request, as a task bar makes it: window managers let it through.
    if (!windows_request_active(m_c, m_target, ActivationSource::Pager, connection_timestamp(m_c), None))
        return false;
    m_pending = true;
    m_active_changed = false;
    m_deadline = Clock::now() + k_activation_limit;
    m_next_look = Clock::now() + k_look_interval;
    XFlush(m_c.display);
    return true;
}

int PasteToPrevious::paste_timeout_ms() const
{
    if (!m_pending)
        return -1;
    const auto next = std::min(m_next_look, m_deadline);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

std::optional<PasteOutcome> PasteToPrevious::paste_step()
{
    if (!m_pending)
        return std::nullopt;
    const auto now = Clock::now();
    if (!std::exchange(m_active_changed, false) && now < m_next_look && now < m_deadline)
        return std::nullopt;
    m_next_look = now + k_look_interval;
    // 1. Active by the window manager's word, with the focus inside it, and no modifier held
    //    that would make the key another: only then the key, to that window alone.
    if (active_window() == m_target && focus_within(m_target) && !paste_key_blocked(m_c.display, m_key)) {
        m_pending = false;
        return paste_send_key(m_c.display, m_key) ? PasteOutcome::Pasted : PasteOutcome::NoWay;
    }
    // 2. Not in time: no key at all.
    if (now >= m_deadline) {
        m_pending = false;
        return PasteOutcome::NotActivated;
    }
    return std::nullopt;
}

}  // namespace pm::x11
