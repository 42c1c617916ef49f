// Focus, activation and capture: the focus window hears WM_SETFOCUS when it loses and when it
// gains the focus, the frame containing it is the active one, and activating a frame gives the
// focus back to the window that last held it there.
#include "platform/core/focus.h"

#include "platform/core/window_system.h"

namespace pm {

namespace {

bool is_frame(const Window* w) { return w && w->class_name == WC_FRAME; }

}  // namespace

void Focus::switch_active(HWND top)
{
    const HWND old_active = m_active;
    m_active = top;
    if (m_ws.window(old_active)) {
        m_ws.send(old_active, WM_ACTIVATE, MPFROMLONG(FALSE), MPFROMHWND(old_active));
        m_ws.accessibility().tell({AccessibleChange::Kind::WindowDeactivated, {old_active, -1}});
    }
    m_ws.send(top, WM_ACTIVATE, MPFROMLONG(TRUE), MPFROMHWND(top));
    m_ws.accessibility().tell({AccessibleChange::Kind::WindowActivated, {top, -1}});
}

bool Focus::set_focus(HWND hwnd)
{
    WindowTable& windows = m_ws.windows();
    if (hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT)
        hwnd = 0;
    if (hwnd && !windows.takes_input(hwnd))
        return false;
    if (hwnd == m_focus)
        return true;
    WindowSystem::CallScope scope(m_ws);
    const HWND old = m_focus;
    // 1. The frame of the new focus becomes the active one.
    if (hwnd) {
        const HWND top = windows.top_level_of(hwnd);
        if (is_frame(m_ws.window(top)) && top != m_active) {
            switch_active(top);
            if (Window* again = m_ws.window(top); again && again->surface && windows.is_showing(top))
                m_ws.driver().activate_surface(again->surface);
        }
        if (Window* again = m_ws.window(top))
            again->last_focus = hwnd;
    }
    // 2. The loser hears of it first, then the gainer (if nobody moved the focus meanwhile).
    m_focus = hwnd;
    if (m_ws.window(old))
        m_ws.send(old, WM_SETFOCUS, MPFROMHWND(hwnd), MPFROMLONG(FALSE));
    if (hwnd && m_focus == hwnd && m_ws.window(hwnd))
        m_ws.send(hwnd, WM_SETFOCUS, MPFROMHWND(old), MPFROMLONG(TRUE));
    if (m_focus == hwnd && hwnd)
        m_ws.accessibility().tell({AccessibleChange::Kind::Focus, {hwnd, -1}});
    return true;
}

HWND Focus::focus_inside(HWND top)
{
    WindowTable& windows = m_ws.windows();
    Window* f = m_ws.window(top);
    HWND target = f->last_focus;
    if (m_ws.window(target) && windows.is_within(target, top) && windows.takes_input(target))
        return target;
    target = 0;
    for (HWND child : f->children)
        if (Window* c = m_ws.window(child); c && c->id == FID_CLIENT && windows.takes_input(child))
            target = child;
    return target ? target : top;
}

bool Focus::activate(HWND hwnd, bool tell_driver)
{
    WindowTable& windows = m_ws.windows();
    const HWND top = windows.top_level_of(hwnd);
    Window* t = m_ws.window(top);
    if (!t || !is_frame(t) || t->destroying)
        return false;
    WindowSystem::CallScope scope(m_ws);
    // 1. A disabled frame hands the activation to the enabled dialog it owns, if any.
    if (!windows.takes_input(top)) {
        for (HWND other : windows.all()) {
            Window* o = m_ws.window(other);
            if (o && o->owner == top && o->parent == HWND_DESKTOP && is_frame(o) && o->visible_style() &&
                !o->destroying && other != top)
                if (activate(other, true))
                    return true;
        }
        return false;
    }
    // 2. The frame becomes active.
    if (top != m_active)
        switch_active(top);
    if (tell_driver)
        if (Window* again = m_ws.window(top); again && again->surface && windows.is_showing(top))
            m_ws.driver().activate_surface(again->surface);
    // 3. The focus goes back to where it was inside the frame: the client the first time.
    if (m_active == top && (!m_focus || !windows.is_within(m_focus, top))) {
        if (!m_ws.window(top))
            return false;
        set_focus(focus_inside(top));
    }
    return true;
}

void Focus::deactivate(HWND top)
{
    if (!top || m_active != top)
        return;
    WindowSystem::CallScope scope(m_ws);
    m_active = 0;
    m_ws.send(top, WM_ACTIVATE, MPFROMLONG(FALSE), MPFROMHWND(top));
    if (m_focus && m_active == 0) {
        const HWND old = m_focus;
        m_focus = 0;
        m_ws.send(old, WM_SETFOCUS, MPFROMHWND(0), MPFROMLONG(FALSE));
    }
}

void Focus::forget_window(HWND hwnd)
{
    WindowTable& windows = m_ws.windows();
    Window* w = m_ws.window(hwnd);
    if (!w)
        return;
    WindowSystem::CallScope scope(m_ws);
    if (m_capture && windows.is_within(m_capture, hwnd))
        set_capture(0);
    const bool top_level = w->parent == HWND_DESKTOP;
    // 1. The active frame going away hands the activation back to its owner.
    if (top_level && m_active == hwnd) {
        const HWND owner_top = windows.top_level_of(w->owner);
        deactivate(hwnd);
        if (Window* o = m_ws.window(owner_top);
            o && owner_top != hwnd && !o->destroying && windows.is_showing(owner_top))
            activate(owner_top, true);
    }
    // 2. The focus leaves it.
    if (m_focus && windows.is_within(m_focus, hwnd)) {
        Window* again = m_ws.window(hwnd);
        if (!again)
            return;
        if (top_level) {
            if (m_active && !windows.is_within(m_active, hwnd))
                activate(m_active, false);
            if (m_focus && windows.is_within(m_focus, hwnd))
                set_focus(0);
        } else {
            const HWND parent = again->parent;
            if (!windows.takes_input(parent) || !set_focus(parent))
                set_focus(0);
        }
    }
}

bool Focus::set_capture(HWND hwnd)
{
    if (hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT)
        hwnd = 0;
    if (hwnd && !m_ws.window(hwnd))
        return false;
    m_capture = hwnd;
    // A pop-up that captures the mouse needs the display's grab to see clicks outside it.
    SurfaceId grab = 0;
    if (Window* t = m_ws.window(m_ws.windows().top_level_of(hwnd));
        t && t->surface && t->surface_kind == SurfaceKind::Popup)
        grab = t->surface;
    if (grab != m_grab) {
        m_grab = grab;
        m_ws.driver().grab_input(grab);
    }
    return true;
}

void Focus::drop_surface(SurfaceId surface)
{
    if (surface && m_grab == surface) {
        m_grab = 0;
        m_ws.driver().grab_input(0);
    }
}

}  // namespace pm
