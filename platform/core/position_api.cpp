// Position, size, visibility and state of windows; top-level windows and their driver surfaces;
// coordinate mapping and hit testing.
#include "platform/core/control_support.h"
#include "platform/core/driver_install.h"
#include "platform/core/window_system.h"

#include <algorithm>

namespace pm {

namespace {

bool is_frame(const Window* w) { return w && w->class_name == WC_FRAME; }

// The area a child covers in its parent (top-down coordinates of the parent).
void invalidate_in_parent(WindowSystem& ws, const Window& w, LONG x, LONG y, LONG cx, LONG cy)
{
    Window* p = ws.window(w.parent);
    if (!p || cx <= 0 || cy <= 0)
        return;
    const cairo_rectangle_int_t r{x, p->cy - (y + cy), cx, cy};
    ws.invalidate(w.parent, &r);
}

}  // namespace

POINTL WindowSystem::screen_origin(HWND hwnd)
{
    POINTL p{0, 0};
    for (Window* w = window(hwnd); w; w = window(w->parent)) {
        p.x += w->x;
        p.y += w->y;
    }
    return p;
}

void WindowSystem::make_image(Window& top)
{
    const int width = std::max<LONG>(top.cx, 1);
    const int height = std::max<LONG>(top.cy, 1);
    top.image.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_t* cr = cairo_create(top.image.get());
    set_source(cr, theme().window);
    cairo_paint(cr);
    cairo_destroy(cr);
    const cairo_rectangle_int_t all{0, 0, width, height};
    top.dirty.reset(cairo_region_create_rectangle(&all));
}

void WindowSystem::ensure_surface(HWND hwnd)
{
    Window* w = window(hwnd);
    if (!w || w->parent != HWND_DESKTOP || w->surface)
        return;
    SurfaceSpec desc;
    desc.kind = is_frame(w) ? (w->owner ? SurfaceKind::Dialog : SurfaceKind::Frame) : SurfaceKind::Popup;
    desc.title = w->text;
    desc.frame_flags = w->frame_flags;
    if (Window* owner_top = window(top_level_of(w->owner)))
        desc.owner = owner_top->surface;
    desc.rect = ScreenRect{w->x, w->y, w->cx, w->cy};
    w->surface_kind = desc.kind;
    w->surface = driver().create_surface(desc);
    make_image(*w);
}

void WindowSystem::resized(HWND hwnd, LONG old_cx, LONG old_cy)
{
    Window* w = window(hwnd);
    if (!w)
        return;
    if (w->parent == HWND_DESKTOP && w->image)
        make_image(*w);
    send(hwnd, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(old_cx), static_cast<USHORT>(old_cy)),
         MPFROM2SHORT(static_cast<USHORT>(w->cx), static_cast<USHORT>(w->cy)));
    // Contents keep their distance from the lower-left corner, which moves in the image: the
    // whole window is painted again (CS_SIZEREDRAW or not).
    invalidate(hwnd, nullptr);
}

bool WindowSystem::set_window_pos(HWND hwnd, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    Window* w = window(hwnd);
    if (!w)
        return false;
    CallScope scope(*this);
    const bool top_level = w->parent == HWND_DESKTOP;

    // 1. Z-order, only when asked.
    if (fl & SWP_ZORDER) {
        if (std::vector<HWND>* siblings = children_of(w->parent); siblings && behind != hwnd) {
            std::erase(*siblings, hwnd);
            auto it = std::find(siblings->begin(), siblings->end(), behind);
            if (behind == HWND_BOTTOM)
                siblings->push_back(hwnd);
            else if (behind == HWND_TOP || it == siblings->end())
                siblings->insert(siblings->begin(), hwnd);
            else
                siblings->insert(it + 1, hwnd);
            if (is_showing(hwnd))
                invalidate(hwnd, nullptr);
        }
    }

    // 2. Place and size.
    const LONG old_x = w->x, old_y = w->y, old_cx = w->cx, old_cy = w->cy;
    if (fl & SWP_MOVE) {
        w->x = x;
        w->y = y;
    }
    if (fl & SWP_SIZE) {
        w->cx = std::max<LONG>(cx, 0);
        w->cy = std::max<LONG>(cy, 0);
    }
    const bool moved = w->x != old_x || w->y != old_y;
    const bool sized = w->cx != old_cx || w->cy != old_cy;
    if (moved || sized) {
        if (top_level) {
            if (w->surface)
                driver().place_surface(w->surface, ScreenRect{w->x, w->y, w->cx, w->cy});
        } else if (is_showing(hwnd)) {
            invalidate_in_parent(*this, *w, old_x, old_y, old_cx, old_cy);
            invalidate_in_parent(*this, *w, w->x, w->y, w->cx, w->cy);
        }
    }
    if (sized)
        resized(hwnd, old_cx, old_cy);
    if (moved && window(hwnd) && (top_level || (window(hwnd)->class_style & CS_MOVENOTIFY)))
        send(hwnd, WM_MOVE, MPVOID, MPVOID);

    // 3. Shown or hidden.
    w = window(hwnd);
    if (!w)
        return true;
    if ((fl & SWP_SHOW) && !w->visible_style()) {
        w->style |= WS_VISIBLE;
        if (top_level) {
            ensure_surface(hwnd);
            if (Window* t = window(hwnd); t && t->surface)
                driver().show_surface(t->surface, true);
        }
        send(hwnd, WM_SHOW, MPFROMLONG(TRUE), MPVOID);
        invalidate(hwnd, nullptr);
        if (Window* t = window(hwnd); t && top_level && m_active == hwnd && t->surface && !(fl & SWP_ACTIVATE))
            driver().activate_surface(t->surface);
    } else if ((fl & SWP_HIDE) && w->visible_style()) {
        forget_window(hwnd);
        if (Window* t = window(hwnd)) {
            t->style &= ~WS_VISIBLE;
            if (top_level && t->surface)
                driver().show_surface(t->surface, false);
            else if (!top_level)
                invalidate_in_parent(*this, *t, t->x, t->y, t->cx, t->cy);
            send(hwnd, WM_SHOW, MPFROMLONG(FALSE), MPVOID);
        }
    }

    // 4. Minimised or restored.
    w = window(hwnd);
    if (!w)
        return true;
    if (fl & SWP_MINIMIZE) {
        w->style |= WS_MINIMIZED;
        w->style &= ~WS_MAXIMIZED;
        if (w->surface)
            driver().minimize_surface(w->surface);
    } else if (fl & SWP_RESTORE) {
        w->style &= ~(WS_MINIMIZED | WS_MAXIMIZED);
        if (w->surface)
            driver().restore_surface(w->surface);
    }

    // 5. Activated.
    if (fl & SWP_ACTIVATE)
        activate(hwnd, true);
    return true;
}

}  // namespace pm

using pm::Window;
using pm::WindowSystem;

BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->set_window_pos(hwnd, hwndInsertBehind, x, y, cx, cy, fl) ? TRUE : FALSE;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp)
{
    WindowSystem* ws = WindowSystem::get();
    Window* w = ws ? ws->window(hwnd) : nullptr;
    if (!w || !pswp)
        return FALSE;
    *pswp = SWP{};
    pswp->fl = (w->visible_style() ? SWP_SHOW : SWP_HIDE) | ((w->style & WS_MINIMIZED) ? SWP_MINIMIZE : 0);
    pswp->x = w->x;
    pswp->y = w->y;
    pswp->cx = w->cx;
    pswp->cy = w->cy;
    pswp->hwnd = hwnd;
    pswp->hwndInsertBehind = WinQueryWindow(hwnd, QW_PREV);
    if (!pswp->hwndInsertBehind)
        pswp->hwndInsertBehind = HWND_TOP;
    return TRUE;
}

BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || !prclDest)
        return FALSE;
    if (hwnd == HWND_DESKTOP) {
        *prclDest = RECTL{0, 0, ws->driver().screen_width(), ws->driver().screen_height()};
        return TRUE;
    }
    Window* w = ws->window(hwnd);
    if (!w)
        return FALSE;
    *prclDest = RECTL{0, 0, w->cx, w->cy};
    return TRUE;
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->set_window_pos(hwnd, 0, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE) ? TRUE : FALSE;
}

BOOL WinIsWindowVisible(HWND hwnd)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->is_showing(hwnd) ? TRUE : FALSE;
}

BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || (cwpt > 0 && !prgptl))
        return FALSE;
    auto origin = [ws](HWND hwnd, POINTL& p) {
        if (hwnd == HWND_DESKTOP) {
            p = POINTL{0, 0};
            return true;
        }
        if (!ws->window(hwnd))
            return false;
        p = ws->screen_origin(hwnd);
        return true;
    };
    POINTL from{}, to{};
    if (!origin(hwndFrom, from) || !origin(hwndTo, to))
        return FALSE;
    for (LONG i = 0; i < cwpt; ++i) {
        prgptl[i].x += from.x - to.x;
        prgptl[i].y += from.y - to.y;
    }
    return TRUE;
}

HWND WinWindowFromPoint(HWND hwnd, PPOINTL pptl, BOOL fChildren)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || !pptl)
        return 0;
    if (hwnd == HWND_DESKTOP) {
        for (HWND top : *ws->children_of(HWND_DESKTOP)) {
            Window* t = ws->window(top);
            if (t && t->visible_style() && pptl->x >= t->x && pptl->x < t->x + t->cx && pptl->y >= t->y &&
                pptl->y < t->y + t->cy)
                return fChildren ? ws->window_at(top, pptl->x - t->x, pptl->y - t->y, true) : top;
        }
        return HWND_DESKTOP;
    }
    Window* w = ws->window(hwnd);
    if (!w || pptl->x < 0 || pptl->y < 0 || pptl->x >= w->cx || pptl->y >= w->cy)
        return 0;
    return ws->window_at(hwnd, pptl->x, pptl->y, fChildren != FALSE);
}

LONG WinQuerySysValue(HWND, LONG iSysValue)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws)
        return 0;
    switch (iSysValue) {
    case SV_CXSCREEN: return ws->driver().screen_width();
    case SV_CYSCREEN: return ws->driver().screen_height();
    case SV_DBLCLKTIME: return 500;
    case SV_CXVSCROLL: return 16;
    case SV_CYMENU: return pm::line_height() + 8;
    default: return 0;
    }
}

namespace pm {

SurfaceId surface_of_window(HWND top)
{
    WindowSystem* ws = WindowSystem::get();
    Window* w = ws ? ws->window(top) : nullptr;
    return w ? w->surface : 0;
}

HWND window_of_surface(SurfaceId surface)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || surface == 0)
        return 0;
    for (HWND top : *ws->children_of(HWND_DESKTOP))
        if (Window* w = ws->window(top); w && w->surface == surface)
            return top;
    return 0;
}

cairo_surface_t* window_image(HWND top)
{
    WindowSystem* ws = WindowSystem::get();
    Window* w = ws ? ws->window(top) : nullptr;
    return w ? w->image.get() : nullptr;
}

bool write_window_png(HWND top, const char* path)
{
    cairo_surface_t* image = window_image(top);
    if (!image || !path)
        return false;
    cairo_surface_flush(image);
    return cairo_surface_write_to_png(image, path) == CAIRO_STATUS_SUCCESS;
}

}  // namespace pm
