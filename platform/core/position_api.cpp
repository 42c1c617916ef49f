// The position calls of the API: placing, showing and querying windows, coordinate mapping and
// hit testing, and the link between top-level windows and driver surfaces.
#include "platform/core/control_support.h"
#include "platform/core/driver_install.h"
#include "platform/core/window_system.h"

using pm::Window;
using pm::WindowCall;
using pm::WindowSystem;

// Returns FALSE both when no system is running and when set_window_pos refuses the request, so a
// caller cannot tell the two apart.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->set_window_pos(hwnd, hwndInsertBehind, x, y, cx, cy, fl) ? TRUE : FALSE;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp)
{
    WindowCall call(hwnd);
    if (!call || !pswp)
        return FALSE;
    const Window& w = call.window();
    *pswp = SWP{};
    // SWP_SHOW follows the window's own WS_VISIBLE bit. A visible child of a hidden parent still
    // reports SWP_SHOW here.
    pswp->fl = (w.visible_style() ? SWP_SHOW : SWP_HIDE) | ((w.style & WS_MINIMIZED) ? SWP_MINIMIZE : 0);
    pswp->x = w.x;
    pswp->y = w.y;
    pswp->cx = w.cx;
    pswp->cy = w.cy;
    pswp->hwnd = hwnd;
    // QW_PREV yields the sibling directly in front. The frontmost window has none, so 0 becomes
    // HWND_TOP, which keeps the result usable as an insert-behind value for WinSetWindowPos.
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
    WindowCall call(hwnd);
    if (!call)
        return FALSE;
    *prclDest = RECTL{0, 0, call.window().cx, call.window().cy};
    return TRUE;
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow)
{
    WindowSystem* ws = WindowSystem::get();
    // The flags hold neither a move, a size nor a z-order request, so the zeros are mere fillers.
    return ws && ws->set_window_pos(hwnd, 0, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE) ? TRUE : FALSE;
}

BOOL WinIsWindowVisible(HWND hwnd)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->windows().is_showing(hwnd) ? TRUE : FALSE;
}

BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt)
{
    WindowSystem* ws = WindowSystem::get();
    // A null array is accepted as long as the count is zero or negative, because the loop then
    // touches no point.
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
    // Both origins are resolved before the first point changes, so a bad handle leaves the
    // caller's array as it was.
    if (!origin(hwndFrom, from) || !origin(hwndTo, to))
        return FALSE;
    for (LONG i = 0; i < cwpt; ++i) {
        // With origins (100,50) and (30,20), the point (5,5) becomes (75,35).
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
        // The list runs from the front of the z-order, so the first hit is the window seen at that
        // point. Right and top edges are exclusive: x = 10 with cx = 100 covers 10 to 109.
        for (HWND top : ws->windows().top_levels()) {
            Window* t = ws->window(top);
            if (t && t->visible_style() && pptl->x >= t->x && pptl->x < t->x + t->cx && pptl->y >= t->y &&
                pptl->y < t->y + t->cy)
                return fChildren ? ws->windows().window_at(top, pptl->x - t->x, pptl->y - t->y, true) : top;
        }
        return HWND_DESKTOP;
    }
    WindowCall call(hwnd);
    // Here the point is relative to hwnd, and one outside it gives 0, not HWND_DESKTOP.
    if (!call || pptl->x < 0 || pptl->y < 0 || pptl->x >= call.window().cx || pptl->y >= call.window().cy)
        return 0;
    return ws->windows().window_at(hwnd, pptl->x, pptl->y, fChildren != FALSE);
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
    // Follows the UI font: a line height of 17 gives 25.
    case SV_CYMENU: return pm::line_height() + 8;
    default: return 0;
    }
}

namespace pm {

SurfaceId surface_of_window(HWND top)
{
    WindowCall call(top);
    return call ? call.window().surface : 0;
}

HWND window_of_surface(SurfaceId surface)
{
    WindowSystem* ws = WindowSystem::get();
    // Windows without a surface hold 0 in that field, so searching for 0 would match one of them.
    if (!ws || surface == 0)
        return 0;
    for (HWND top : ws->windows().top_levels())
        if (Window* w = ws->window(top); w && w->surface == surface)
            return top;
    return 0;
}

// The pointer is borrowed from the window, which may drop its image, as WinSetParent does; do not
// destroy or keep it.
cairo_surface_t* window_image(HWND top)
{
    WindowCall call(top);
    return call ? call.window().image.get() : nullptr;
}

bool write_window_png(HWND top, const char* path)
{
    cairo_surface_t* image = window_image(top);
    if (!image || !path)
        return false;
    // Completes pending drawing before the pixels are read.
    cairo_surface_flush(image);
    return cairo_surface_write_to_png(image, path) == CAIRO_STATUS_SUCCESS;
}

}  // namespace pm
