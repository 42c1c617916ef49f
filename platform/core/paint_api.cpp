// Painting: invalid areas, WM_PAINT order, presentation spaces on the backing image of the
// top-level window, and presenting what was painted through the driver.
//
// Inside the core, areas are kept the way cairo draws (origin top-left, y down); the API's
// rectangles (origin lower-left, y up) are turned around at the calls.
#include "platform/core/control_support.h"
#include "platform/core/window_system.h"

#include <algorithm>

namespace pm {

namespace {

cairo_rectangle_int_t whole(const Window& w) { return cairo_rectangle_int_t{0, 0, w.cx, w.cy}; }

bool intersect(cairo_rectangle_int_t& r, const cairo_rectangle_int_t& with)
{
    const int x0 = std::max(r.x, with.x);
    const int y0 = std::max(r.y, with.y);
    const int x1 = std::min(r.x + r.width, with.x + with.width);
    const int y1 = std::min(r.y + r.height, with.y + with.height);
    r = cairo_rectangle_int_t{x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
    return r.width > 0 && r.height > 0;
}

// An API rectangle of a window turned into cairo's orientation.
cairo_rectangle_int_t top_down(const Window& w, const RECTL& r)
{
    return cairo_rectangle_int_t{r.xLeft, w.cy - r.yTop, r.xRight - r.xLeft, r.yTop - r.yBottom};
}

bool clips_children(const Window& w) { return (w.style & WS_CLIPCHILDREN) || (w.class_style & CS_CLIPCHILDREN); }

}  // namespace

void WindowSystem::invalidate(HWND hwnd, const cairo_rectangle_int_t* area)
{
    Window* w = window(hwnd);
    if (!w)
        return;
    cairo_rectangle_int_t r = area ? *area : whole(*w);
    if (!intersect(r, whole(*w)))
        return;
    cairo_region_union_rectangle(w->invalid.get(), &r);
    // Children are painted after their parent, over it: what the parent paints again, they do too.
    for (HWND child : w->children) {
        Window* c = window(child);
        if (!c)
            continue;
        const int child_top = w->cy - (c->y + c->cy);
        cairo_rectangle_int_t sub = r;
        if (!intersect(sub, cairo_rectangle_int_t{c->x, child_top, c->cx, c->cy}))
            continue;
        sub.x -= c->x;
        sub.y -= child_top;
        invalidate(child, &sub);
    }
}

cairo_rectangle_int_t WindowSystem::rect_in_top(HWND hwnd)
{
    Window* w = window(hwnd);
    if (!w)
        return {};
    LONG x = 0, y = 0;
    Window* top = w;
    for (Window* a = w; a; a = window(a->parent)) {
        top = a;
        if (a->parent == HWND_DESKTOP || a->parent == HWND_OBJECT)
            break;
        x += a->x;
        y += a->y;
    }
    return cairo_rectangle_int_t{x, top->cy - (y + w->cy), w->cx, w->cy};
}

HWND WindowSystem::next_to_paint(HWND filter)
{
    // Depth first, a parent before its children, siblings from the bottom of the z-order up.
    auto search = [&](auto&& self, HWND hwnd) -> HWND {
        Window* w = window(hwnd);
        if (!w || !w->visible_style())
            return 0;
        if (!cairo_region_is_empty(w->invalid.get()) && (!filter || is_within(hwnd, filter)))
            return hwnd;
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
            if (HWND found = self(self, *it))
                return found;
        return 0;
    };
    for (auto it = m_desktop_children.rbegin(); it != m_desktop_children.rend(); ++it) {
        Window* top = window(*it);
        if (!top || !top->image)
            continue;
        if (HWND found = search(search, *it))
            return found;
    }
    return 0;
}

void WindowSystem::present(HWND top, bool whole_image)
{
    Window* t = window(top);
    if (!t || !t->image)
        return;
    if (whole_image) {
        const cairo_rectangle_int_t all{0, 0, cairo_image_surface_get_width(t->image.get()),
                                        cairo_image_surface_get_height(t->image.get())};
        cairo_region_union_rectangle(t->dirty.get(), &all);
    }
    if (cairo_region_is_empty(t->dirty.get()))
        return;
    if (!t->surface || !t->visible_style())
        return;
    cairo_rectangle_int_t r;
    cairo_region_get_extents(t->dirty.get(), &r);
    cairo_region_subtract(t->dirty.get(), t->dirty.get());
    cairo_surface_flush(t->image.get());
    const int height = cairo_image_surface_get_height(t->image.get());
    driver().present(t->surface, t->image.get(), ScreenRect{r.x, height - (r.y + r.height), r.width, r.height});
}

void WindowSystem::present_all()
{
    const std::vector<HWND> tops = m_desktop_children;
    for (HWND top : tops)
        present(top, false);
}

}  // namespace pm

using pm::Window;
using pm::WindowSystem;

HPS WinBeginPaint(HWND hwnd, HPS, PRECTL prclPaint)
{
    WindowSystem* ws = WindowSystem::get();
    Window* w = ws ? ws->window(hwnd) : nullptr;
    if (!w)
        return 0;
    Window* top = ws->window(ws->top_level_of(hwnd));
    if (!top || !top->image)
        return 0;
    w->painted_since_invalid = true;

    // 1. The area: what is invalid, or all of the window when nothing is.
    pm::RegionPtr area(cairo_region_copy(w->invalid.get()));
    const cairo_rectangle_int_t all = pm::whole(*w);
    if (cairo_region_is_empty(area.get()))
        cairo_region_union_rectangle(area.get(), &all);
    cairo_region_intersect_rectangle(area.get(), &all);

    // 2. Where it lands in the image: clipped to every ancestor, and without the children of a
    //    window that clips them.
    const cairo_rectangle_int_t own = ws->rect_in_top(hwnd);
    pm::RegionPtr drawn(cairo_region_copy(area.get()));
    cairo_region_translate(drawn.get(), own.x, own.y);
    for (Window* a = w; a && a->parent != HWND_DESKTOP; a = ws->window(a->parent)) {
        const HWND parent = a->parent;
        if (!ws->window(parent))
            break;
        const cairo_rectangle_int_t pr = ws->rect_in_top(parent);
        cairo_region_intersect_rectangle(drawn.get(), &pr);
    }
    if (pm::clips_children(*w)) {
        for (HWND child : w->children) {
            Window* c = ws->window(child);
            if (c && c->visible_style()) {
                const cairo_rectangle_int_t cr = ws->rect_in_top(child);
                cairo_region_subtract_rectangle(drawn.get(), &cr);
            }
        }
    }

    // 3. A cairo context with the window's top-left corner as origin.
    cairo_t* cr = cairo_create(top->image.get());
    const int n = cairo_region_num_rectangles(drawn.get());
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(drawn.get(), i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_clip(cr);
    cairo_translate(cr, own.x, own.y);

    if (prclPaint) {
        cairo_rectangle_int_t e;
        cairo_region_get_extents(area.get(), &e);
        *prclPaint = RECTL{e.x, w->cy - (e.y + e.height), e.x + e.width, w->cy - e.y};
    }
    const HPS hps = ws->m_next_hps++;
    if (ws->m_next_hps == 0)
        ws->m_next_hps = 1;
    ws->m_paints.emplace(hps, pm::PaintSession{hwnd, pm::ContextPtr(cr), std::move(area), std::move(drawn)});
    return hps;
}

BOOL WinEndPaint(HPS hps)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws)
        return FALSE;
    auto it = ws->m_paints.find(hps);
    if (it == ws->m_paints.end())
        return FALSE;
    pm::PaintSession session = std::move(it->second);
    ws->m_paints.erase(it);
    session.cr.reset();
    if (Window* w = ws->window(session.hwnd)) {
        cairo_region_subtract(w->invalid.get(), session.area.get());
        if (Window* top = ws->window(ws->top_level_of(session.hwnd)))
            cairo_region_union(top->dirty.get(), session.drawn.get());
    }
    return TRUE;
}

BOOL WinFillRect(HPS hps, PRECTL prcl, LONG lColor)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws)
        return FALSE;
    auto it = ws->m_paints.find(hps);
    if (it == ws->m_paints.end())
        return FALSE;
    Window* w = ws->window(it->second.hwnd);
    if (!w)
        return FALSE;
    const cairo_rectangle_int_t r = prcl ? pm::top_down(*w, *prcl) : pm::whole(*w);
    if (r.width <= 0 || r.height <= 0)
        return TRUE;
    cairo_t* cr = it->second.cr.get();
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
    if (hwnd == HWND_DESKTOP || hwnd == 0) {
        for (HWND top : *ws->children_of(HWND_DESKTOP))
            ws->invalidate(top, nullptr);
        return TRUE;
    }
    Window* w = ws->window(hwnd);
    if (!w)
        return FALSE;
    if (!prcl) {
        ws->invalidate(hwnd, nullptr);
    } else {
        const cairo_rectangle_int_t r = pm::top_down(*w, *prcl);
        if (r.width > 0 && r.height > 0)
            ws->invalidate(hwnd, &r);
    }
    return TRUE;
}

BOOL WinUpdateWindow(HWND hwnd)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || !ws->window(hwnd))
        return FALSE;
    WindowSystem::CallScope scope(*ws);
    while (HWND next = ws->next_to_paint(hwnd)) {
        QMSG q{};
        q.hwnd = next;
        q.msg = WM_PAINT;
        ws->dispatch(q);
    }
    ws->present(ws->top_level_of(hwnd), false);
    return TRUE;
}

namespace pm {

cairo_t* paint_context(HPS hps)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws)
        return nullptr;
    auto it = ws->m_paints.find(hps);
    return it == ws->m_paints.end() ? nullptr : it->second.cr.get();
}

}  // namespace pm
