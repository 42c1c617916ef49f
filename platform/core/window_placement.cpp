// Position, size, visibility and state of windows, and the driver surfaces and backing images
// of top-level windows.
#include "platform/core/control_support.h"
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
    ws.painting().invalidate(w.parent, &r);
}

// A new backing image of the window's size at the scale of the screen that shows it, filled with
// the window colour, all of it waiting to be presented: the driver's own kind where it has one,
// else an image in memory. Painting uses window-system pixels; the image's device scale turns
// them into the screen's.
void make_image(Driver& driver, Window& top, int scale)
{
    const int width = std::max<LONG>(top.cx, 1);
    const int height = std::max<LONG>(top.cy, 1);
    scale = std::clamp(scale, 1, 4);
    cairo_surface_t* backing = driver.make_backing(top.surface, width * scale, height * scale);
    if (!backing || cairo_surface_status(backing) != CAIRO_STATUS_SUCCESS) {
        if (backing)
            cairo_surface_destroy(backing);
        backing = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    }
    top.image.reset(backing);
    top.image_cx = width;
    top.image_cy = height;
    cairo_surface_set_device_scale(top.image.get(), scale, scale);
    cairo_t* cr = cairo_create(top.image.get());
    set_source(cr, theme().window);
    cairo_paint(cr);
    cairo_destroy(cr);
    const cairo_rectangle_int_t all{0, 0, width, height};
    top.dirty.reset(cairo_region_create_rectangle(&all));
}

// Moves the window among its siblings to just behind `behind` (HWND_TOP, HWND_BOTTOM).
void restack(WindowSystem& ws, HWND hwnd, HWND behind)
{
    WindowTable& windows = ws.windows();
    std::vector<HWND>* siblings = windows.children_of(ws.window(hwnd)->parent);
    if (!siblings || behind == hwnd)
        return;
    std::erase(*siblings, hwnd);
    auto it = std::find(siblings->begin(), siblings->end(), behind);
    if (behind == HWND_BOTTOM)
        siblings->push_back(hwnd);
    else if (behind == HWND_TOP || it == siblings->end())
        siblings->insert(siblings->begin(), hwnd);
    else
        siblings->insert(it + 1, hwnd);
    if (windows.is_showing(hwnd))
        ws.painting().invalidate(hwnd, nullptr);
}

// Moves and sizes the window as `fl` asks, repaints what it covered and covers, and tells it.
void place(WindowSystem& ws, HWND hwnd, bool top_level, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    Window* w = ws.window(hwnd);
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
                ws.driver().place_surface(w->surface, ScreenRect{w->x, w->y, w->cx, w->cy});
        } else if (ws.windows().is_showing(hwnd)) {
            invalidate_in_parent(ws, *w, old_x, old_y, old_cx, old_cy);
            invalidate_in_parent(ws, *w, w->x, w->y, w->cx, w->cy);
        }
    }
    if (sized)
        ws.resized(hwnd, old_cx, old_cy);
    if (moved && ws.window(hwnd) && (top_level || (ws.window(hwnd)->class_style & CS_MOVENOTIFY)))
        ws.send(hwnd, WM_MOVE, MPVOID, MPVOID);
}

// Makes a hidden window visible: a top-level one gets its surface on screen.
void show(WindowSystem& ws, HWND hwnd, bool top_level, ULONG fl)
{
    Window* w = ws.window(hwnd);
    w->style |= WS_VISIBLE;
    if (top_level) {
        ws.ensure_surface(hwnd);
        if (Window* t = ws.window(hwnd); t && t->surface)
            ws.driver().show_surface(t->surface, true);
    }
    ws.send(hwnd, WM_SHOW, MPFROMLONG(TRUE), MPVOID);
    ws.painting().invalidate(hwnd, nullptr);
    ws.accessibility().tell({AccessibleChange::Kind::WindowShown, {hwnd, -1}});
    // The active frame shown again asks the display for the focus unless SWP_ACTIVATE follows.
    if (Window* t = ws.window(hwnd);
        t && top_level && ws.focus().active() == hwnd && t->surface && !(fl & SWP_ACTIVATE))
        ws.driver().activate_surface(t->surface);
}

// Hides a visible window: focus and capture leave it, its parent repaints where it was.
void hide(WindowSystem& ws, HWND hwnd, bool top_level)
{
    ws.focus().forget_window(hwnd);
    Window* t = ws.window(hwnd);
    if (!t)
        return;
    t->style &= ~WS_VISIBLE;
    if (top_level && t->surface)
        ws.driver().show_surface(t->surface, false);
    else if (!top_level)
        invalidate_in_parent(ws, *t, t->x, t->y, t->cx, t->cy);
    ws.send(hwnd, WM_SHOW, MPFROMLONG(FALSE), MPVOID);
    ws.accessibility().tell({AccessibleChange::Kind::WindowHidden, {hwnd, -1}});
}

// Minimises or restores the window as `fl` asks.
void set_minimized(WindowSystem& ws, Window& w, ULONG fl)
{
    if (fl & SWP_MINIMIZE) {
        w.style |= WS_MINIMIZED;
        w.style &= ~WS_MAXIMIZED;
        if (w.surface)
            ws.driver().minimize_surface(w.surface);
        ws.accessibility().tell({AccessibleChange::Kind::WindowHidden, {w.handle, -1}});
    } else if (fl & SWP_RESTORE) {
        w.style &= ~(WS_MINIMIZED | WS_MAXIMIZED);
        if (w.surface)
            ws.driver().restore_surface(w.surface);
        ws.accessibility().tell({AccessibleChange::Kind::WindowShown, {w.handle, -1}});
    }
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

void WindowSystem::ensure_surface(HWND hwnd)
{
    Window* w = window(hwnd);
    if (!w || w->parent != HWND_DESKTOP || w->surface)
        return;
    SurfaceSpec desc;
    desc.kind = is_frame(w) ? (w->owner ? SurfaceKind::Dialog : SurfaceKind::Frame) : SurfaceKind::Popup;
    desc.title = w->text;
    desc.frame_flags = w->frame_flags;
    if (Window* owner_top = window(m_windows.top_level_of(w->owner)))
        desc.owner = owner_top->surface;
    desc.rect = ScreenRect{w->x, w->y, w->cx, w->cy};
    w->surface_kind = desc.kind;
    w->surface = driver().create_surface(desc);
    make_image(driver(), *w, driver().surface_scale(w->surface));
}

void WindowSystem::rescaled(HWND top)
{
    // A new text scale comes with the surfaces' ScaleChanged: the font first, then each image.
    if (driver().text_scale() != m_text_scale)
        load_font();
    Window* w = window(top);
    if (!w || w->parent != HWND_DESKTOP || !w->image)
        return;
    make_image(driver(), *w, driver().surface_scale(w->surface));
    m_painting.invalidate(top, nullptr);
}

void WindowSystem::follow_color_scheme()
{
    const ColorScheme scheme = driver().color_scheme();
    if (scheme == m_color_scheme)
        return;
    m_color_scheme = scheme;
    // Each image is made anew in the new window colour, and everything on it is painted again.
    const std::vector<HWND> tops = m_windows.top_levels();
    for (HWND top : tops)
        rescaled(top);
}

void WindowSystem::resized(HWND hwnd, LONG old_cx, LONG old_cy)
{
    Window* w = window(hwnd);
    if (!w)
        return;
    if (w->parent == HWND_DESKTOP && w->image)
        make_image(driver(), *w, driver().surface_scale(w->surface));
    send(hwnd, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(old_cx), static_cast<USHORT>(old_cy)),
         MPFROM2SHORT(static_cast<USHORT>(w->cx), static_cast<USHORT>(w->cy)));
    // Contents keep their distance from the lower-left corner, which moves in the image: the
    // whole window is painted again (CS_SIZEREDRAW or not).
    m_painting.invalidate(hwnd, nullptr);
}

bool WindowSystem::set_window_pos(HWND hwnd, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    Window* w = window(hwnd);
    if (!w)
        return false;
    CallScope scope(*this);
    const bool top_level = w->parent == HWND_DESKTOP;

    // 1. Z-order, only when asked.
    if (fl & SWP_ZORDER)
        restack(*this, hwnd, behind);
    // 2. Place and size.
    place(*this, hwnd, top_level, x, y, cx, cy, fl);
    // 3. Shown or hidden.
    w = window(hwnd);
    if (!w)
        return true;
    if ((fl & SWP_SHOW) && !w->visible_style())
        show(*this, hwnd, top_level, fl);
    else if ((fl & SWP_HIDE) && w->visible_style())
        hide(*this, hwnd, top_level);
    // 4. Minimised or restored.
    w = window(hwnd);
    if (!w)
        return true;
    set_minimized(*this, *w, fl);
    // 5. Activated.
    if (fl & SWP_ACTIVATE)
        m_focus.activate(hwnd, true);
    return true;
}

}  // namespace pm
