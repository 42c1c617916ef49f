// Focus, activation, enabling and mouse capture, as on the original system: the focus window
// hears WM_SETFOCUS when it loses and when it gains the focus, the frame containing it is the
// active one, and activating a frame gives the focus back to the window that last held it there.
#include "platform/core/window_system.h"

namespace pm {

namespace {

bool is_frame(const Window* w) { return w && w->class_name == WC_FRAME; }

}  // namespace

bool WindowSystem::set_focus(HWND hwnd)
{
    if (hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT)
        hwnd = 0;
    if (hwnd && !takes_input(hwnd))
        return false;
    if (hwnd == m_focus)
        return true;
    CallScope scope(*this);
    const HWND old = m_focus;
    // 1. The frame of the new focus becomes the active one.
    if (hwnd) {
        const HWND top = top_level_of(hwnd);
        Window* t = window(top);
        if (is_frame(t) && top != m_active) {
            const HWND old_active = m_active;
            m_active = top;
            if (window(old_active))
                send(old_active, WM_ACTIVATE, MPFROMLONG(FALSE), MPFROMHWND(old_active));
            send(top, WM_ACTIVATE, MPFROMLONG(TRUE), MPFROMHWND(top));
            if (Window* again = window(top); again && again->surface && is_showing(top))
                driver().activate_surface(again->surface);
        }
        if (Window* again = window(top))
            again->last_focus = hwnd;
    }
    // 2. The loser hears of it first, then the gainer (if nobody moved the focus meanwhile).
    m_focus = hwnd;
    if (window(old))
        send(old, WM_SETFOCUS, MPFROMHWND(hwnd), MPFROMLONG(FALSE));
    if (hwnd && m_focus == hwnd && window(hwnd))
        send(hwnd, WM_SETFOCUS, MPFROMHWND(old), MPFROMLONG(TRUE));
    return true;
}

bool WindowSystem::activate(HWND hwnd, bool tell_driver)
{
    const HWND top = top_level_of(hwnd);
    Window* t = window(top);
    if (!t || !is_frame(t) || t->destroying)
        return false;
    CallScope scope(*this);
    // 1. A disabled frame hands the activation to the enabled dialog it owns, if any.
    if (!takes_input(top)) {
        for (HWND other : all_windows()) {
            Window* o = window(other);
            if (o && o->owner == top && o->parent == HWND_DESKTOP && is_frame(o) && o->visible_style() &&
                !o->destroying && other != top)
                if (activate(other, true))
                    return true;
        }
        return false;
    }
    // 2. The frame becomes active.
    if (top != m_active) {
        const HWND old_active = m_active;
        m_active = top;
        if (window(old_active))
            send(old_active, WM_ACTIVATE, MPFROMLONG(FALSE), MPFROMHWND(old_active));
        send(top, WM_ACTIVATE, MPFROMLONG(TRUE), MPFROMHWND(top));
    }
    if (tell_driver)
        if (Window* again = window(top); again && again->surface && is_showing(top))
            driver().activate_surface(again->surface);
    // 3. The focus goes back to where it was inside the frame: the client the first time.
    if (m_active == top && (!m_focus || !is_within(m_focus, top))) {
        Window* f = window(top);
        if (!f)
            return false;
        HWND target = f->last_focus;
        if (!window(target) || !is_within(target, top) || !takes_input(target)) {
            target = 0;
            for (HWND child : f->children)
                if (Window* c = window(child); c && c->id == FID_CLIENT && takes_input(child))
                    target = child;
            if (!target)
                target = top;
        }
        set_focus(target);
    }
    return true;
}

void WindowSystem::deactivate(HWND top)
{
    if (!top || m_active != top)
        return;
    CallScope scope(*this);
    m_active = 0;
    send(top, WM_ACTIVATE, MPFROMLONG(FALSE), MPFROMHWND(top));
    if (m_focus && m_active == 0) {
        const HWND old = m_focus;
        m_focus = 0;
        send(old, WM_SETFOCUS, MPFROMHWND(0), MPFROMLONG(FALSE));
    }
}

void WindowSystem::forget_window(HWND hwnd)
{
    Window* w = window(hwnd);
    if (!w)
        return;
    CallScope scope(*this);
    if (m_capture && is_within(m_capture, hwnd))
        set_capture(0);
    const bool top_level = w->parent == HWND_DESKTOP;
    // 1. The active frame going away hands the activation back to its owner.
    if (top_level && m_active == hwnd) {
        const HWND owner_top = top_level_of(w->owner);
        deactivate(hwnd);
        if (Window* o = window(owner_top); o && owner_top != hwnd && !o->destroying && is_showing(owner_top))
            activate(owner_top, true);
    }
    // 2. The focus leaves it.
    if (m_focus && is_within(m_focus, hwnd)) {
        Window* again = window(hwnd);
        if (!again)
            return;
        if (top_level) {
            if (m_active && !is_within(m_active, hwnd))
                activate(m_active, false);
            if (m_focus && is_within(m_focus, hwnd))
                set_focus(0);
        } else {
            const HWND parent = again->parent;
            if (!takes_input(parent) || !set_focus(parent))
                set_focus(0);
        }
    }
}

bool WindowSystem::set_capture(HWND hwnd)
{
    if (hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT)
        hwnd = 0;
    if (hwnd && !window(hwnd))
        return false;
    m_capture = hwnd;
    // A pop-up that captures the mouse needs the display's grab to see clicks outside it.
    SurfaceId grab = 0;
    if (Window* t = window(top_level_of(hwnd)); t && t->surface && t->surface_kind == SurfaceKind::Popup)
        grab = t->surface;
    if (grab != m_grab) {
        m_grab = grab;
        driver().grab_input(grab);
    }
    return true;
}

}  // namespace pm

using pm::Window;
using pm::WindowSystem;

BOOL WinSetFocus(HWND, HWND hwndNewFocus)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->set_focus(hwndNewFocus) ? TRUE : FALSE;
}

HWND WinQueryFocus(HWND)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->window(ws->m_focus) ? ws->m_focus : 0;
}

BOOL WinSetActiveWindow(HWND, HWND hwnd)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->activate(hwnd, true) ? TRUE : FALSE;
}

HWND WinQueryActiveWindow(HWND)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->window(ws->m_active) ? ws->m_active : 0;
}

BOOL WinSetCapture(HWND, HWND hwnd)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->set_capture(hwnd) ? TRUE : FALSE;
}

HWND WinQueryCapture(HWND)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->window(ws->m_capture) ? ws->m_capture : 0;
}

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable)
{
    WindowSystem* ws = WindowSystem::get();
    Window* w = ws ? ws->window(hwnd) : nullptr;
    if (!w)
        return FALSE;
    const bool was_enabled = !w->disabled_style();
    if (fEnable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    if (was_enabled != (fEnable != FALSE)) {
        WindowSystem::CallScope scope(*ws);
        // A window that can take no input loses the mouse.
        if (!fEnable && ws->m_capture && ws->is_within(ws->m_capture, hwnd))
            ws->set_capture(0);
        ws->send(hwnd, WM_ENABLE, MPFROMLONG(fEnable ? TRUE : FALSE), MPVOID);
        ws->invalidate(hwnd, nullptr);
    }
    return TRUE;
}

BOOL WinIsWindowEnabled(HWND hwnd)
{
    WindowSystem* ws = WindowSystem::get();
    Window* w = ws ? ws->window(hwnd) : nullptr;
    return w && !w->disabled_style() ? TRUE : FALSE;
}

BOOL WinAlarm(HWND, ULONG) { return WindowSystem::get() ? TRUE : FALSE; }
