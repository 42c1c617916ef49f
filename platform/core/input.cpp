// Driver events turned into the window system's messages: keys to the focus window, the mouse to
// the window under it (or the capture), focus changes to activation, the window manager's
// requests, and clipboard changes to the viewer.
#include "platform/core/driver_install.h"
#include "platform/core/window_system.h"

namespace pm {

namespace {

// Mouse message for a button event; 0 for a button the API does not know.
ULONG button_message(int button, DriverEvent::Kind kind, int clicks)
{
    if (button < 1 || button > 3)
        return 0;
    const ULONG base = WM_BUTTON1DOWN + static_cast<ULONG>(button - 1) * 3;
    if (kind == DriverEvent::Kind::ButtonUp)
        return base + 1;
    return clicks == 2 ? base + 2 : base;
}

QMSG input_message(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, std::uint64_t now)
{
    QMSG q{};
    q.hwnd = hwnd;
    q.msg = msg;
    q.mp1 = mp1;
    q.mp2 = mp2;
    q.time = static_cast<ULONG>(now);
    return q;
}

bool is_frame(Window* w) { return w && w->class_name == WC_FRAME; }

// The user asked for the program from outside (a second start, its hotkey): its first shown
// frame of its own (owned by no other) comes back from the task list and becomes active, which
// hands the activation on to the editor or message box it owns while one is open.
void summon_main_frame(WindowSystem& ws)
{
    for (HWND hwnd : ws.all_windows()) {
        Window* w = ws.window(hwnd);
        if (!is_frame(w) || w->parent != HWND_DESKTOP || w->owner != NULLHANDLE || !w->visible_style())
            continue;
        const ULONG restore = (w->style & WS_MINIMIZED) ? SWP_RESTORE : 0;
        ws.set_window_pos(hwnd, HWND_TOP, 0, 0, 0, 0, restore | SWP_ACTIVATE);
        return;
    }
}

}  // namespace

void WindowSystem::handle_event(DriverEvent& e)
{
    CallScope scope(*this);
    const std::uint64_t now = driver().now_ms();
    const HWND top = window_of_surface(e.surface);

    switch (e.kind) {
    case DriverEvent::Kind::Key: {
        // Keys go to the focus window; when nothing has the focus, to the active frame, else to
        // the window of the surface the display gave them to.
        HWND target = m_focus ? m_focus : m_active;
        if (!window(target))
            target = top;
        if (!target || !takes_input(target))
            return;
        const USHORT flags = e.key_flags;
        const MPARAM mp1 = MPFROMSH2CH(flags, e.repeat, e.scancode);
        if ((flags & KC_CHAR) && e.ch > 0xFFFF && e.ch <= 0x10FFFF) {
            // Beyond the 16 bits of the parameter: the UTF-16 surrogates, high one first.
            const char32_t v = e.ch - 0x10000;
            const auto high = static_cast<USHORT>(0xD800 + (v >> 10));
            const auto low = static_cast<USHORT>(0xDC00 + (v & 0x3FF));
            m_input.push_back(input_message(target, WM_CHAR, mp1, MPFROM2SHORT(high, e.vkey), now));
            m_input.push_back(input_message(target, WM_CHAR, mp1, MPFROM2SHORT(low, e.vkey), now));
        } else {
            const auto ch = static_cast<USHORT>((flags & KC_CHAR) ? e.ch : (e.ch & 0xFFFF));
            m_input.push_back(input_message(target, WM_CHAR, mp1, MPFROM2SHORT(ch, e.vkey), now));
        }
        return;
    }
    case DriverEvent::Kind::ButtonDown:
    case DriverEvent::Kind::ButtonUp:
    case DriverEvent::Kind::Motion:
    case DriverEvent::Kind::Wheel: {
        Window* t = window(top);
        if (!t)
            return;
        const LONG sx = t->x + e.x;
        const LONG sy = t->y + e.y;
        HWND target = m_capture;
        if (!window(target))
            target = window_at(top, e.x, e.y, true);
        // 1. A press in a frame that is not active activates it (or the dialog it owns).
        if (e.kind == DriverEvent::Kind::ButtonDown && !m_capture) {
            const HWND target_top = top_level_of(target);
            if (is_frame(window(target_top)) && target_top != m_active) {
                activate(target_top, true);
                if (!takes_input(target))
                    return;
            }
        }
        if (!takes_input(target))
            return;
        // 2. Position in the target's coordinates.
        const POINTL origin = screen_origin(target);
        const auto x = static_cast<USHORT>(static_cast<SHORT>(sx - origin.x));
        const auto y = static_cast<USHORT>(static_cast<SHORT>(sy - origin.y));
        const MPARAM mp1 = MPFROM2SHORT(x, y);
        ULONG msg = 0;
        MPARAM mp2 = MPFROM2SHORT(0, e.shift_flags);
        switch (e.kind) {
        case DriverEvent::Kind::Motion: msg = WM_MOUSEMOVE; break;
        case DriverEvent::Kind::Wheel:
            msg = WM_MOUSEWHEEL;
            mp2 = MPFROM2SHORT(static_cast<USHORT>(static_cast<SHORT>(e.delta)), e.shift_flags);
            break;
        default: msg = button_message(e.button, e.kind, e.clicks); break;
        }
        if (msg)
            m_input.push_back(input_message(target, msg, mp1, mp2, now));
        return;
    }
    case DriverEvent::Kind::FocusGained:
        if (is_frame(window(top)) && top != m_active)
            activate(top, false);
        else if (top && top == m_active && !m_focus)
            activate(top, false);
        return;
    case DriverEvent::Kind::FocusLost:
        if (top && top == m_active)
            deactivate(top);
        return;
    case DriverEvent::Kind::CloseRequest:
        if (top && takes_input(top))
            post(top, WM_CLOSE, MPVOID, MPVOID);
        return;
    case DriverEvent::Kind::Configure: {
        Window* t = window(top);
        if (!t)
            return;
        const LONG old_cx = t->cx, old_cy = t->cy;
        const bool moved = t->x != e.rect.x || t->y != e.rect.y;
        t->x = e.rect.x;
        t->y = e.rect.y;
        t->cx = std::max(e.rect.cx, 0);
        t->cy = std::max(e.rect.cy, 0);
        if (old_cx != t->cx || old_cy != t->cy)
            resized(top, old_cx, old_cy);
        if (moved)
            send(top, WM_MOVE, MPVOID, MPVOID);
        return;
    }
    case DriverEvent::Kind::StateChanged:
        if (Window* t = window(top)) {
            if (e.minimized)
                t->style |= WS_MINIMIZED;
            else
                t->style &= ~WS_MINIMIZED;
        }
        return;
    case DriverEvent::Kind::Exposed:
        if (top)
            present(top, true);
        return;
    case DriverEvent::Kind::ClipboardChanged:
        if (m_clipboard.peer_changed(std::move(e.text)))
            notify_clipboard_viewer();
        return;
    case DriverEvent::Kind::DisplayLost: m_display_lost = true; return;
    case DriverEvent::Kind::Summon: summon_main_frame(*this); return;
    }
}

void WindowSystem::notify_clipboard_viewer()
{
    const HWND viewer = m_clipboard.viewer();
    if (window(viewer))
        send(viewer, WM_DRAWCLIPBOARD, MPVOID, MPVOID);
}

}  // namespace pm
