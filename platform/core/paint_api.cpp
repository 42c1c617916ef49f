// The painting calls of the API, on the painting part.
#include "platform/core/control_support.h"
#include "platform/core/window_system.h"

using pm::Window;
using pm::WindowCall;
using pm::WindowSystem;

namespace {

// An API rectangle of a window turned into cairo's orientation.
cairo_rectangle_int_t top_down(const Window& w, const RECTL& r)
{
    // API rectangles count y upwards from the window's bottom edge, cairo downwards from its top.
    // In a window 100 high, yBottom 20 and yTop 50 become y 50 and height 30. A reversed rectangle
    // gives a negative width or height, which the callers check for.
    return cairo_rectangle_int_t{r.xLeft, w.cy - r.yTop, r.xRight - r.xLeft, r.yTop - r.yBottom};
}

}  // namespace

HPS WinBeginPaint(HWND hwnd, HPS, PRECTL prclPaint)
{
    WindowSystem* ws = WindowSystem::get();
    return ws ? ws->painting().begin(hwnd, prclPaint) : 0;
}

BOOL WinEndPaint(HPS hps)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->painting().end(hps) ? TRUE : FALSE;
}

BOOL WinFillRect(HPS hps, PRECTL prcl, LONG lColor)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws)
        return FALSE;
    Window* w = ws->window(ws->painting().window_of(hps));
    if (!w)
        return FALSE;
    const cairo_rectangle_int_t r = prcl ? top_down(*w, *prcl) : cairo_rectangle_int_t{0, 0, w->cx, w->cy};
    // An empty or reversed rectangle is a success with nothing drawn.
    if (r.width <= 0 || r.height <= 0)
        return TRUE;
    cairo_t* cr = ws->painting().context(hps);
    pm::set_source(cr, pm::color_from_index(lColor));
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_fill(cr);
    return TRUE;
}

BOOL WinInvalidateRect(HWND hwnd, PRECTL prcl, BOOL)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws)
        return FALSE;
    // The desktop and 0 both stand for all top-level windows; prcl is ignored then.
    if (hwnd == HWND_DESKTOP || hwnd == 0) {
        for (HWND top : ws->windows().top_levels())
            ws->painting().invalidate(top, nullptr);
        return TRUE;
    }
    WindowCall call(hwnd);
    if (!call)
        return FALSE;
    if (!prcl) {
        ws->painting().invalidate(hwnd, nullptr);
    } else {
        const cairo_rectangle_int_t r = top_down(call.window(), *prcl);
        if (r.width > 0 && r.height > 0)
            ws->painting().invalidate(hwnd, &r);
    }
    return TRUE;
}

BOOL WinUpdateWindow(HWND hwnd)
{
    WindowCall call(hwnd);
    if (!call)
        return FALSE;
    WindowSystem& ws = call.system();
    // Paints at once, past the queue and the frame pacing. The loop relies on dispatch, which
    // empties the invalid area of a window whose procedure did not paint; otherwise the same
    // window could come up again without end.
    while (HWND next = ws.painting().next_to_paint(hwnd)) {
        QMSG q{};
        q.hwnd = next;
        q.msg = WM_PAINT;
        ws.dispatch(q);
    }
    // Presented here because the message loop would do so only once nothing else waits.
    ws.painting().present(ws.windows().top_level_of(hwnd), false);
    return TRUE;
}

namespace pm {

cairo_t* paint_context(HPS hps)
{
    WindowSystem* ws = WindowSystem::get();
    return ws ? ws->painting().context(hps) : nullptr;
}

}  // namespace pm
