// Window classes and windows: creation, destruction, the tree, owners, ids, styles, text and
// subclassing.
#include "platform/core/window_system.h"

#include <algorithm>
#include <cstring>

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

HWND WindowSystem::create_window(HWND parent, const char* class_name, const char* text, ULONG style, LONG x, LONG y,
                                 LONG cx, LONG cy, HWND owner, HWND behind, ULONG id, void* ctl_data, void* pres_params,
                                 ULONG frame_flags)
{
    CallScope scope(*this);
    std::vector<HWND>* siblings = children_of(parent);
    if (!siblings || !class_name)
        return 0;
    auto cls = m_classes.find(class_name);
    if (cls == m_classes.end())
        return 0;
    if (owner == HWND_DESKTOP || owner == HWND_OBJECT)
        owner = 0;
    if (owner && !window(owner))
        return 0;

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
    const HWND hwnd = add_window(std::move(w));
    if (!hwnd)
        return 0;
    insert_sibling(*siblings, hwnd, behind);

    // 1. WM_CREATE: a non-zero result refuses the window.
    const MRESULT refused = send(hwnd, WM_CREATE, ctl_data, pres_params);
    if (!window(hwnd))
        return 0;
    if (refused) {
        destroy_window(hwnd);
        return 0;
    }
    // 2. A window created with a size hears of it like one sized later.
    if (cx > 0 || cy > 0)
        send(hwnd, WM_SIZE, MPFROM2SHORT(0, 0), MPFROM2SHORT(static_cast<USHORT>(cx), static_cast<USHORT>(cy)));
    // 3. Shown.
    if (style & WS_VISIBLE) {
        if (top_level)
            set_window_pos(hwnd, 0, 0, 0, 0, 0, SWP_SHOW);
        else
            invalidate(hwnd, nullptr);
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
    for (HWND other : all_windows()) {
        Window* o = window(other);
        if (o && o->owner == hwnd && !o->destroying && !is_within(other, hwnd))
            destroy_window(other);
    }
    // 2. Focus, activation and capture leave it while it can still be told.
    forget_window(hwnd);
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
    std::erase_if(m_timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
    std::erase_if(m_posted, [hwnd](const QMSG& q) { return q.hwnd == hwnd && q.msg != WM_QUIT; });
    std::erase_if(m_input, [hwnd](const QMSG& q) { return q.hwnd == hwnd; });
    if (m_clipboard.viewer() == hwnd)
        m_clipboard.set_viewer(0);
    std::erase_if(m_paints, [hwnd](const auto& entry) { return entry.second.hwnd == hwnd; });
    if (w->surface) {
        if (m_grab == w->surface) {
            m_grab = 0;
            driver().grab_input(0);
        }
        driver().destroy_surface(w->surface);
        w->surface = 0;
    }
    const HWND parent = w->parent;
    const cairo_rectangle_int_t area{w->x, 0, w->cx, w->cy};
    const bool was_showing = is_showing(hwnd);
    if (std::vector<HWND>* siblings = children_of(parent))
        std::erase(*siblings, hwnd);
    if (Window* p = window(parent); p && was_showing) {
        cairo_rectangle_int_t in_parent = area;
        in_parent.y = p->cy - (w->y + w->cy);
        invalidate(parent, &in_parent);
    }
    remove_window(hwnd);
    return true;
}

void WindowSystem::set_text(HWND hwnd, std::string text)
{
    Window* w = window(hwnd);
    if (!w)
        return;
    w->text = std::move(text);
    if (w->surface)
        driver().set_title(w->surface, w->text);
}

}  // namespace pm

using pm::Window;
using pm::WindowSystem;

namespace {

WindowSystem* system_for(HAB hab)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->valid_hab(hab) ? ws : nullptr;
}

Window* find_window(HWND hwnd)
{
    WindowSystem* ws = WindowSystem::get();
    return ws ? ws->window(hwnd) : nullptr;
}

}  // namespace

BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG)
{
    WindowSystem* ws = system_for(hab);
    if (!ws || !pszClassName || !*pszClassName || !pfnWndProc)
        return FALSE;
    ws->m_classes[pszClassName] = pm::WindowClass{pszClassName, pfnWndProc, flStyle};
    return TRUE;
}

HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy,
                     HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws)
        return 0;
    return ws->create_window(hwndParent, pszClass, pszName, flStyle, x, y, cx, cy, hwndOwner, hwndInsertBehind, id,
                             pCtlData, pPresParams, 0);
}

HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass, PCSZ pszTitle,
                        ULONG styleClient, HMODULE, ULONG idResources, PHWND phwndClient)
{
    if (phwndClient)
        *phwndClient = 0;
    WindowSystem* ws = WindowSystem::get();
    if (!ws)
        return 0;
    WindowSystem::CallScope scope(*ws);
    const ULONG flags = pflCreateFlags ? *pflCreateFlags : 0;
    // 1. The frame, hidden until its client exists; WM_CREATE gets the creation flags' address.
    const HWND frame = ws->create_window(hwndParent, WC_FRAME, pszTitle, flStyle & ~WS_VISIBLE, 0, 0, 0, 0, 0, HWND_TOP,
                                         idResources, pflCreateFlags, nullptr, flags);
    if (!frame)
        return 0;
    // 2. The client, owned by the frame, at the bottom of its children.
    HWND client = 0;
    if (pszClientClass && *pszClientClass) {
        client = ws->create_window(frame, pszClientClass, nullptr, styleClient | WS_VISIBLE, 0, 0, 0, 0, frame,
                                   HWND_BOTTOM, FID_CLIENT, nullptr, nullptr, 0);
        if (!client) {
            ws->destroy_window(frame);
            return 0;
        }
    }
    if (phwndClient)
        *phwndClient = client;
    if (flStyle & WS_VISIBLE)
        ws->set_window_pos(frame, 0, 0, 0, 0, 0, SWP_SHOW);
    return ws->window(frame) ? frame : 0;
}

BOOL WinDestroyWindow(HWND hwnd)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->destroy_window(hwnd) ? TRUE : FALSE;
}

BOOL WinIsWindow(HAB hab, HWND hwnd)
{
    WindowSystem* ws = system_for(hab);
    return ws && ws->window(hwnd) ? TRUE : FALSE;
}

PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp)
{
    Window* w = find_window(hwnd);
    if (!w || !pfnwp)
        return nullptr;
    PFNWP old = w->proc;
    w->proc = pfnwp;
    return old;
}

HWND WinWindowFromID(HWND hwndParent, ULONG id)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws)
        return 0;
    const std::vector<HWND>* children = ws->children_of(hwndParent);
    if (!children)
        return 0;
    for (HWND child : *children)
        if (Window* c = ws->window(child); c && c->id == id)
            return child;
    return 0;
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index)
{
    Window* w = find_window(hwnd);
    if (!w || index != QWS_ID)
        return 0;
    return static_cast<USHORT>(w->id);
}

HWND WinQueryWindow(HWND hwnd, LONG cmd)
{
    WindowSystem* ws = WindowSystem::get();
    Window* w = ws ? ws->window(hwnd) : nullptr;
    if (!w)
        return 0;
    switch (cmd) {
    case QW_PARENT: return w->parent;
    case QW_OWNER: return w->owner;
    case QW_FRAMEOWNER: return w->owner;
    case QW_TOP: return w->children.empty() ? 0 : w->children.front();
    case QW_BOTTOM: return w->children.empty() ? 0 : w->children.back();
    case QW_NEXT:
    case QW_PREV: {
        const std::vector<HWND>* siblings = ws->children_of(w->parent);
        if (!siblings)
            return 0;
        auto it = std::find(siblings->begin(), siblings->end(), hwnd);
        if (it == siblings->end())
            return 0;
        if (cmd == QW_NEXT)
            return it + 1 == siblings->end() ? 0 : *(it + 1);
        return it == siblings->begin() ? 0 : *(it - 1);
    }
    default: return 0;
    }
}

HAB WinQueryAnchorBlock(HWND hwnd)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws)
        return 0;
    if (hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT || ws->window(hwnd))
        return ws->hab();
    return 0;
}

BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner)
{
    WindowSystem* ws = WindowSystem::get();
    Window* w = ws ? ws->window(hwnd) : nullptr;
    if (!w)
        return FALSE;
    if (hwndNewOwner == HWND_DESKTOP || hwndNewOwner == HWND_OBJECT)
        hwndNewOwner = 0;
    if (hwndNewOwner && (!ws->window(hwndNewOwner) || hwndNewOwner == hwnd))
        return FALSE;
    w->owner = hwndNewOwner;
    return TRUE;
}

BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL)
{
    WindowSystem* ws = WindowSystem::get();
    Window* w = ws ? ws->window(hwnd) : nullptr;
    if (!w || !ws->children_of(hwndNewParent) || ws->is_within(hwndNewParent, hwnd))
        return FALSE;
    if (w->parent == hwndNewParent)
        return TRUE;
    WindowSystem::CallScope scope(*ws);
    const bool was_showing = ws->is_showing(hwnd);
    if (was_showing)
        ws->forget_window(hwnd);
    w = ws->window(hwnd);
    if (!w)
        return FALSE;
    // 1. Out of the old parent (repainting what it covered there).
    if (Window* p = ws->window(w->parent); p && was_showing) {
        cairo_rectangle_int_t in_parent{w->x, p->cy - (w->y + w->cy), w->cx, w->cy};
        ws->invalidate(w->parent, &in_parent);
    }
    if (std::vector<HWND>* old_siblings = ws->children_of(w->parent))
        std::erase(*old_siblings, hwnd);
    // 2. A top-level window that becomes a child gives its surface up; the other way round it
    //    gets one when next shown.
    if (w->surface) {
        if (ws->m_grab == w->surface) {
            ws->m_grab = 0;
            ws->driver().grab_input(0);
        }
        ws->driver().destroy_surface(w->surface);
        w->surface = 0;
        w->image.reset();
    }
    w->parent = hwndNewParent;
    ws->children_of(hwndNewParent)->insert(ws->children_of(hwndNewParent)->begin(), hwnd);
    if (w->visible_style()) {
        if (hwndNewParent == HWND_DESKTOP) {
            w->style &= ~WS_VISIBLE;
            ws->set_window_pos(hwnd, 0, 0, 0, 0, 0, SWP_SHOW);
        } else {
            ws->invalidate(hwnd, nullptr);
        }
    }
    return TRUE;
}

LONG WinQueryClassName(HWND hwnd, LONG cchMax, PCH pch)
{
    Window* w = find_window(hwnd);
    if (!w || cchMax <= 0 || !pch)
        return 0;
    const auto n = std::min<std::size_t>(w->class_name.size(), static_cast<std::size_t>(cchMax - 1));
    std::memcpy(pch, w->class_name.data(), n);
    pch[n] = '\0';
    return static_cast<LONG>(n);
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index)
{
    Window* w = find_window(hwnd);
    if (!w || index != QWL_STYLE)
        return 0;
    return w->style;
}

BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask)
{
    Window* w = find_window(hwnd);
    if (!w || index != QWL_STYLE)
        return FALSE;
    w->style = (w->style & ~flMask) | (flData & flMask);
    return TRUE;
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || !ws->window(hwnd) || cchBufferMax <= 0 || !pchBuffer)
        return 0;
    WNDPARAMS wp{WPM_TEXT, static_cast<ULONG>(cchBufferMax - 1), pchBuffer};
    pchBuffer[0] = '\0';
    if (!ws->send(hwnd, WM_QUERYWINDOWPARAMS, &wp, MPVOID))
        return 0;
    const ULONG n = std::min<ULONG>(wp.cchText, static_cast<ULONG>(cchBufferMax - 1));
    pchBuffer[n] = '\0';
    return static_cast<LONG>(n);
}

LONG WinQueryWindowTextLength(HWND hwnd)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || !ws->window(hwnd))
        return 0;
    WNDPARAMS wp{WPM_CCHTEXT, 0, nullptr};
    if (!ws->send(hwnd, WM_QUERYWINDOWPARAMS, &wp, MPVOID))
        return 0;
    return static_cast<LONG>(wp.cchText);
}

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || !ws->window(hwnd))
        return FALSE;
    const char* text = pszText ? pszText : "";
    WNDPARAMS wp{WPM_TEXT | WPM_CCHTEXT, static_cast<ULONG>(std::strlen(text)), const_cast<PSZ>(text)};
    return ws->send(hwnd, WM_SETWINDOWPARAMS, &wp, MPVOID) ? TRUE : FALSE;
}
