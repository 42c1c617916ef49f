// Painting: invalid areas, WM_PAINT order, presentation spaces on the backing image of the
// top-level window, and presenting what was painted through the driver.
//
// Inside the core, areas are kept the way cairo draws (origin top-left, y down); the API's
// rectangles (origin lower-left, y up) are turned around at the calls.
#include "platform/core/painting.h"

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

bool clips_children(const Window& w) { return (w.style & WS_CLIPCHILDREN) || (w.class_style & CS_CLIPCHILDREN); }

}  // namespace

void Painting::invalidate(HWND hwnd, const cairo_rectangle_int_t* area)
{
    Window* w = m_ws.window(hwnd);
    if (!w)
        return;
    cairo_rectangle_int_t r = area ? *area : whole(*w);
    if (!intersect(r, whole(*w)))
        return;
    cairo_region_union_rectangle(w->invalid.get(), &r);
    // Children are painted after their parent, over it: what the parent paints again, they do too.
    for (HWND child : w->children) {
        Window* c = m_ws.window(child);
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

cairo_rectangle_int_t Painting::rect_in_top(HWND hwnd)
{
    Window* w = m_ws.window(hwnd);
    if (!w)
        return {};
    LONG x = 0, y = 0;
    Window* top = w;
    for (Window* a = w; a; a = m_ws.window(a->parent)) {
        top = a;
        if (a->parent == HWND_DESKTOP || a->parent == HWND_OBJECT)
            break;
        x += a->x;
        y += a->y;
    }
    return cairo_rectangle_int_t{x, top->cy - (y + w->cy), w->cx, w->cy};
}

HWND Painting::next_to_paint(HWND filter)
{
    WindowTable& windows = m_ws.windows();
    // Depth first, a parent before its children, siblings from the bottom of the z-order up.
    auto search = [&](auto&& self, HWND hwnd) -> HWND {
        Window* w = windows.find(hwnd);
        if (!w || !w->visible_style())
            return 0;
        if (!cairo_region_is_empty(w->invalid.get()) && (!filter || windows.is_within(hwnd, filter)))
            return hwnd;
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
            if (HWND found = self(self, *it))
                return found;
        return 0;
    };
    const std::vector<HWND>& tops = windows.top_levels();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        Window* top = windows.find(*it);
        if (!top || !top->image)
            continue;
        if (HWND found = search(search, *it))
            return found;
    }
    return 0;
}

void Painting::present(HWND top, bool whole_image)
{
    Window* t = m_ws.window(top);
    if (!t || !t->image)
        return;
    const int width = t->image_cx;
    const int height = t->image_cy;
    if (whole_image) {
        const cairo_rectangle_int_t all{0, 0, width, height};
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
    m_ws.driver().present(t->surface, t->image.get(), ScreenRect{r.x, height - (r.y + r.height), r.width, r.height});
    m_ws.accessibility().painted();
}

void Painting::present_all()
{
    const std::vector<HWND> tops = m_ws.windows().top_levels();
    for (HWND top : tops)
        present(top, false);
}

RegionPtr Painting::drawn_area(HWND hwnd, const cairo_region_t* area)
{
    Window* w = m_ws.window(hwnd);
    const cairo_rectangle_int_t own = rect_in_top(hwnd);
    RegionPtr drawn(cairo_region_copy(area));
    cairo_region_translate(drawn.get(), own.x, own.y);
    for (Window* a = w; a && a->parent != HWND_DESKTOP; a = m_ws.window(a->parent)) {
        const HWND parent = a->parent;
        if (!m_ws.window(parent))
            break;
        const cairo_rectangle_int_t pr = rect_in_top(parent);
        cairo_region_intersect_rectangle(drawn.get(), &pr);
    }
    if (clips_children(*w)) {
        for (HWND child : w->children) {
            Window* c = m_ws.window(child);
            if (c && c->visible_style()) {
                const cairo_rectangle_int_t cr = rect_in_top(child);
                cairo_region_subtract_rectangle(drawn.get(), &cr);
            }
        }
    }
    return drawn;
}

HPS Painting::begin(HWND hwnd, RECTL* paint_area)
{
    Window* w = m_ws.window(hwnd);
    if (!w)
        return 0;
    Window* top = m_ws.window(m_ws.windows().top_level_of(hwnd));
    if (!top || !top->image)
        return 0;
    w->painted_since_invalid = true;

    // 1. The area: what is invalid, or all of the window when nothing is. What lies outside the
    //    window (made smaller since it was invalidated) goes: no paint could ever make it valid.
    const cairo_rectangle_int_t all = whole(*w);
    cairo_region_intersect_rectangle(w->invalid.get(), &all);
    RegionPtr area(cairo_region_copy(w->invalid.get()));
    if (cairo_region_is_empty(area.get()))
        cairo_region_union_rectangle(area.get(), &all);

    // 2. Where it lands in the image.
    RegionPtr drawn = drawn_area(hwnd, area.get());

    // 3. A cairo context with the window's top-left corner as origin.
    const cairo_rectangle_int_t own = rect_in_top(hwnd);
    cairo_t* cr = cairo_create(top->image.get());
    const int n = cairo_region_num_rectangles(drawn.get());
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(drawn.get(), i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_clip(cr);
    cairo_translate(cr, own.x, own.y);

    // 4. The area in the API's coordinates, and a new handle for the session.
    if (paint_area) {
        cairo_rectangle_int_t e;
        cairo_region_get_extents(area.get(), &e);
        *paint_area = RECTL{e.x, w->cy - (e.y + e.height), e.x + e.width, w->cy - e.y};
    }
    const HPS hps = m_next_hps++;
    if (m_next_hps == 0)
        m_next_hps = 1;
    m_sessions.emplace(hps, PaintSession{hwnd, ContextPtr(cr), std::move(area), std::move(drawn)});
    return hps;
}

bool Painting::end(HPS hps)
{
    auto it = m_sessions.find(hps);
    if (it == m_sessions.end())
        return false;
    PaintSession session = std::move(it->second);
    m_sessions.erase(it);
    session.cr.reset();
    if (Window* w = m_ws.window(session.hwnd)) {
        cairo_region_subtract(w->invalid.get(), session.area.get());
        if (Window* top = m_ws.window(m_ws.windows().top_level_of(session.hwnd)))
            cairo_region_union(top->dirty.get(), session.drawn.get());
    }
    return true;
}

HWND Painting::window_of(HPS hps) const
{
    auto it = m_sessions.find(hps);
    return it == m_sessions.end() ? 0 : it->second.hwnd;
}

cairo_t* Painting::context(HPS hps) const
{
    auto it = m_sessions.find(hps);
    return it == m_sessions.end() ? nullptr : it->second.cr.get();
}

void Painting::drop_window(HWND hwnd)
{
    std::erase_if(m_sessions, [hwnd](const auto& entry) { return entry.second.hwnd == hwnd; });
}

}  // namespace pm
