// Window classes and the life of a window: creation, destruction and what lets go of it, and
// its text.
#include "platform/core/window_system.h"

#include <algorithm>

namespace pm {

namespace {

void insert_sibling(std::vector<HWND>& siblings, HWND hwnd, HWND behind)
{
    if (behind == HWND_BOTTOM) {
        siblings.push_back(hwnd);
        return;
    }
    auto it = std::find(siblings.begin(), siblings.end(), behind);
    if (behind == HWND_TOP || behind == 0 || it == siblings.end())
        siblings.insert(siblings.begin(), hwnd);
    else
        siblings.insert(it + 1, hwnd);
}

}  // namespace

void WindowSystem::register_class(WindowClass cls)
{
    const std::string name = cls.name;
    m_classes[name] = std::move(cls);
}

HWND WindowSystem::create_window(HWND parent, const char* class_name, const char* text, ULONG style, LONG x, LONG y,
                                 LONG cx, LONG cy, HWND owner, HWND behind, ULONG id, void* ctl_data, void* pres_params,
                                 ULONG frame_flags)
{
    CallScope scope(*this);
    std::vector<HWND>* siblings = m_windows.children_of(parent);
    if (!siblings || !class_name)
        return 0;
    auto cls = m_classes.find(class_name);
    if (cls == m_classes.end())
        return 0;
    if (owner == HWND_DESKTOP || owner == HWND_OBJECT)
        owner = 0;
    if (owner && !window(owner))
        return 0;

    // 1. The window, entered in the table and among its siblings.
    auto w = std::make_unique<Window>();
    w->class_name = cls->second.name;
    w->class_style = cls->second.style;
    w->proc = cls->second.proc;
    w->parent = parent;
    w->owner = owner;
    w->id = id;
    w->text = text ? text : "";
    w->x = x;
    w->y = y;
    w->cx = std::max<LONG>(cx, 0);
    w->cy = std::max<LONG>(cy, 0);
    w->frame_flags = frame_flags;
    const bool top_level = parent == HWND_DESKTOP || parent == HWND_OBJECT;
    // A top-level window becomes visible through SWP_SHOW below, which gives it its surface.
    w->style = top_level ? (style & ~WS_VISIBLE) : style;
    const HWND hwnd = m_windows.add(std::move(w));
    if (!hwnd)
        return 0;
    insert_sibling(*siblings, hwnd, behind);

    // 2. WM_CREATE: a non-zero result refuses the window.
    const MRESULT refused = send(hwnd, WM_CREATE, ctl_data, pres_params);
    if (!window(hwnd))
        return 0;
    if (refused) {
        destroy_window(hwnd);
        return 0;
    }
    // 3. A window created with a size hears of it like one sized later.
    if (cx > 0 || cy > 0)
        send(hwnd, WM_SIZE, MPFROM2SHORT(0, 0), MPFROM2SHORT(static_cast<USHORT>(cx), static_cast<USHORT>(cy)));
    // 4. Shown.
    if (style & WS_VISIBLE) {
        if (top_level)
            set_window_pos(hwnd, 0, 0, 0, 0, 0, SWP_SHOW);
        else
            m_painting.invalidate(hwnd, nullptr);
    }
    return window(hwnd) ? hwnd : 0;
}

bool WindowSystem::destroy_window(HWND hwnd)
{
    Window* w = window(hwnd);
    if (!w)
        return false;
    if (w->destroying)
        return true;
    CallScope scope(*this);
    w->destroying = true;

    // 1. Windows it owns go first: they depend on it.
    for (HWND other : m_windows.all()) {
        Window* o = window(other);
        if (o && o->owner == hwnd && !o->destroying && !m_windows.is_within(other, hwnd))
            destroy_window(other);
    }
    // 2. Focus, activation and capture leave it while it can still be told.
    m_focus.forget_window(hwnd);
    // 3. WM_DESTROY to the window while its children still exist, then the children.
    send(hwnd, WM_DESTROY, MPVOID, MPVOID);
    if (Window* again = window(hwnd)) {
        const std::vector<HWND> children = again->children;
        for (HWND child : children)
            destroy_window(child);
    }
    w = window(hwnd);
    if (!w)
        return true;

    // 4. Everything that refers to it lets go.
    m_accessibility.tell({AccessibleChange::Kind::WindowDestroyed, {hwnd, -1}});
    m_timers.drop_window(hwnd);
    m_queue.drop_window(hwnd);
    if (m_clipboard.viewer() == hwnd)
        m_clipboard.set_viewer(0);
    m_painting.drop_window(hwnd);
    drop_surface(*w);

    // 5. Out of its parent's children, repainting what it covered there.
    const HWND parent = w->parent;
    const cairo_rectangle_int_t area{w->x, 0, w->cx, w->cy};
    const bool was_showing = m_windows.is_showing(hwnd);
    if (std::vector<HWND>* siblings = m_windows.children_of(parent))
        std::erase(*siblings, hwnd);
    if (Window* p = window(parent); p && was_showing) {
        cairo_rectangle_int_t in_parent = area;
        in_parent.y = p->cy - (w->y + w->cy);
        m_painting.invalidate(parent, &in_parent);
    }
    m_windows.remove(hwnd);
    return true;
}

void WindowSystem::destroy_top_levels()
{
    CallScope scope(*this);
    for (HWND hwnd : m_windows.all())
        if (Window* w = window(hwnd); w && (w->parent == HWND_DESKTOP || w->parent == HWND_OBJECT))
            destroy_window(hwnd);
}

void WindowSystem::drop_surface(Window& w)
{
    if (!w.surface)
        return;
    m_focus.drop_surface(w.surface);
    driver().destroy_surface(w.surface);
    w.surface = 0;
}

void WindowSystem::set_text(HWND hwnd, std::string text)
{
    Window* w = window(hwnd);
    if (!w)
        return;
    w->text = std::move(text);
    if (w->surface)
        driver().set_title(w->surface, w->text);
    m_accessibility.tell({AccessibleChange::Kind::NameChanged, {hwnd, -1}});
}

}  // namespace pm
