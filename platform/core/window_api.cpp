// The window calls of the API: classes, creation and destruction, the tree, owners, ids,
// styles, text and subclassing.
#include "platform/core/window_system.h"

#include <algorithm>
#include <cstring>
#include <utility>

using pm::Window;
using pm::WindowCall;
using pm::WindowSystem;

BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    // An empty class name is refused like a null one, and so is a missing procedure, since windows
    // of the class take theirs from here.
    if (!ws || !pszClassName || !*pszClassName || !pfnWndProc)
        return FALSE;
    ws->register_class(pm::WindowClass{pszClassName, pfnWndProc, flStyle});
    return TRUE;
}

HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy,
                     HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws)
        return 0;
    // The final 0 is the frame creation flags, which only WinCreateStdWindow supplies.
    return ws->create_window(hwndParent, pszClass, pszName, flStyle, x, y, cx, cy, hwndOwner, hwndInsertBehind, id,
                             pCtlData, pPresParams, 0);
}

HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass, PCSZ pszTitle,
                        ULONG styleClient, HMODULE, ULONG idResources, PHWND phwndClient)
{
    // Cleared before anything can fail, so each failing return leaves 0 there instead of a stale
    // handle.
    if (phwndClient)
        *phwndClient = 0;
    WindowSystem* ws = WindowSystem::get();
    if (!ws)
        return 0;
    WindowSystem::CallScope scope(*ws);
    // A null pointer counts as no flags. The value is passed on as the last argument, the pointer
    // itself as control data.
    const ULONG flags = pflCreateFlags ? *pflCreateFlags : 0;
    // 1. The frame, hidden until its client exists; WM_CREATE gets the creation flags' address.
    const HWND frame = ws->create_window(hwndParent, WC_FRAME, pszTitle, flStyle & ~WS_VISIBLE, 0, 0, 0, 0, 0, HWND_TOP,
                                         idResources, pflCreateFlags, nullptr, flags);
    if (!frame)
        return 0;
    // 2. The client, owned by the frame, at the bottom of its children.
    HWND client = 0;
    // A null or empty client class is no error: the result is a frame without a client.
    if (pszClientClass && *pszClientClass) {
        client = ws->create_window(frame, pszClientClass, nullptr, styleClient | WS_VISIBLE, 0, 0, 0, 0, frame,
                                   HWND_BOTTOM, FID_CLIENT, nullptr, nullptr, 0);
        // A frame without the client that was asked for is of no use to the caller, who never gets
        // its handle, so it is destroyed here.
        if (!client) {
            ws->destroy_window(frame);
            return 0;
        }
    }
    // 3. Shown once complete.
    if (phwndClient)
        *phwndClient = client;
    // Tests the caller's style, because the bit was masked out of the one the frame was created
    // with.
    if (flStyle & WS_VISIBLE)
        ws->set_window_pos(frame, 0, 0, 0, 0, 0, SWP_SHOW);
    // The handle is looked up again so that a frame destroyed in the meantime is not returned as a
    // live one.
    return ws->window(frame) ? frame : 0;
}

BOOL WinDestroyWindow(HWND hwnd)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->destroy_window(hwnd) ? TRUE : FALSE;
}

BOOL WinIsWindow(HAB hab, HWND hwnd)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    return ws && ws->window(hwnd) ? TRUE : FALSE;
}

PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp)
{
    WindowCall call(hwnd);
    if (!call || !pfnwp)
        return nullptr;
    // The caller gets the previous procedure and needs it to pass on the messages it does not
    // handle. Refusing a null one above keeps the window's procedure callable.
    return std::exchange(call.window().proc, pfnwp);
}

HWND WinWindowFromID(HWND hwndParent, ULONG id)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws)
        return 0;
    const std::vector<HWND>* children = ws->windows().children_of(hwndParent);
    if (!children)
        return 0;
    // Searches direct children only, front to back, so among equal ids the frontmost child wins.
    for (HWND child : *children)
        if (Window* c = ws->window(child); c && c->id == id)
            return child;
    return 0;
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index)
{
    WindowCall call(hwnd);
    if (!call || index != QWS_ID)
        return 0;
    // Only the low 16 bits survive: an id of 0x12345 comes back as 0x2345.
    return static_cast<USHORT>(call.window().id);
}

HWND WinQueryWindow(HWND hwnd, LONG cmd)
{
    WindowCall call(hwnd);
    if (!call)
        return 0;
    const Window& w = call.window();
    switch (cmd) {
    case QW_PARENT: return w.parent;
    case QW_OWNER: return w.owner;
    case QW_FRAMEOWNER: return w.owner;
    case QW_TOP: return w.children.empty() ? 0 : w.children.front();
    case QW_BOTTOM: return w.children.empty() ? 0 : w.children.back();
    case QW_NEXT:
    case QW_PREV: {
        // The order is front first, so NEXT goes towards the back. For children A, B, C, the next
        // of A is B, the previous of C is B, and the previous of A is 0.
        const std::vector<HWND>* siblings = call.system().windows().children_of(w.parent);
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
    // The desktop and object handles are accepted by value besides the handles of existing
    // windows.
    if (hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT || ws->window(hwnd))
        return ws->hab();
    return 0;
}

BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner)
{
    WindowCall call(hwnd);
    if (!call)
        return FALSE;
    // Both stand for having no owner and are stored as 0, which is also what a QW_OWNER query then
    // returns.
    if (hwndNewOwner == HWND_DESKTOP || hwndNewOwner == HWND_OBJECT)
        hwndNewOwner = 0;
    if (hwndNewOwner && (!call.system().window(hwndNewOwner) || hwndNewOwner == hwnd))
        return FALSE;
    call.window().owner = hwndNewOwner;
    return TRUE;
}

BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL)
{
    WindowCall call(hwnd);
    if (!call)
        return FALSE;
    WindowSystem& ws = call.system();
    pm::WindowTable& windows = ws.windows();
    // children_of doubles as the check that the new parent exists. The second test keeps a window
    // from moving below itself, which would turn the tree into a loop.
    if (!windows.children_of(hwndNewParent) || windows.is_within(hwndNewParent, hwnd))
        return FALSE;
    if (call.window().parent == hwndNewParent)
        return TRUE;
    // Read while the window is still in its old place, since the answer decides about focus and
    // repainting there.
    const bool was_showing = windows.is_showing(hwnd);
    if (was_showing)
        ws.focus().forget_window(hwnd);
    // Fetched only after the focus has been dealt with; a window that is gone by then ends the
    // call.
    Window* w = ws.window(hwnd);
    if (!w)
        return FALSE;
    // 1. Out of the old parent (repainting what it covered there).
    if (Window* p = ws.window(w->parent); p && was_showing) {
        // Turns the lower-left position into the top-down one that invalidate expects: in a parent
        // 200 high, y = 30 and cy = 50 give a top of 200 - 80 = 120. This must come before
        // w->parent changes, because x and y are relative to the old parent.
        cairo_rectangle_int_t in_parent{w->x, p->cy - (w->y + w->cy), w->cx, w->cy};
        ws.painting().invalidate(w->parent, &in_parent);
    }
    if (std::vector<HWND>* old_siblings = windows.children_of(w->parent))
        std::erase(*old_siblings, hwnd);
    // 2. A top-level window that becomes a child gives its surface up; the other way round it
    //    gets one when next shown.
    if (w->surface) {
        // As a child, the window is painted into the image of its new top-level window, so its own
        // backing image goes along with the surface.
        ws.drop_surface(*w);
        w->image.reset();
    }
    // 3. Into the new parent, at the top, shown again where it was visible.
    w->parent = hwndNewParent;
    std::vector<HWND>* siblings = windows.children_of(hwndNewParent);
    siblings->insert(siblings->begin(), hwnd);
    if (w->visible_style()) {
        if (hwndNewParent == HWND_DESKTOP) {
            // The bit is cleared first so that SWP_SHOW meets a hidden window and really shows it,
            // instead of one already marked visible.
            w->style &= ~WS_VISIBLE;
            ws.set_window_pos(hwnd, 0, 0, 0, 0, 0, SWP_SHOW);
        } else {
            // A child needs no surface of its own; marking it and its descendants invalid is
            // enough to have them painted in the new place.
            ws.painting().invalidate(hwnd, nullptr);
        }
    }
    return TRUE;
}

LONG WinQueryClassName(HWND hwnd, LONG cchMax, PCH pch)
{
    WindowCall call(hwnd);
    if (!call || cchMax <= 0 || !pch)
        return 0;
    const std::string& name = call.window().class_name;
    // One byte is kept for the terminator: with cchMax = 5, a six-character name is cut to 4
    // characters and 4 is returned.
    const auto n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(cchMax - 1));
    std::memcpy(pch, name.data(), n);
    pch[n] = '\0';
    return static_cast<LONG>(n);
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index)
{
    WindowCall call(hwnd);
    if (!call || index != QWL_STYLE)
        return 0;
    return call.window().style;
}

BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask)
{
    WindowCall call(hwnd);
    if (!call || index != QWL_STYLE)
        return FALSE;
    Window& w = call.window();
    // Bits outside the mask keep their value: style 1100, data 0011 and mask 0110 give 1010. Only
    // the style word changes; nothing is shown, hidden or invalidated here.
    w.style = (w.style & ~flMask) | (flData & flMask);
    return TRUE;
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer)
{
    WindowCall call(hwnd);
    if (!call || cchBufferMax <= 0 || !pchBuffer)
        return 0;
    // The text is requested by message, so the window's procedure decides what it is. The count
    // offered leaves room for the terminator.
    WNDPARAMS wp{WPM_TEXT, static_cast<ULONG>(cchBufferMax - 1), pchBuffer};
    // Leaves an empty string for the caller if the procedure does not answer.
    pchBuffer[0] = '\0';
    if (!call.system().send(hwnd, WM_QUERYWINDOWPARAMS, &wp, MPVOID))
        return 0;
    // The procedure may have changed cchText, so it is limited before it serves as an index: a
    // buffer of 10 and a reply of 25 end at index 9.
    const ULONG n = std::min<ULONG>(wp.cchText, static_cast<ULONG>(cchBufferMax - 1));
    pchBuffer[n] = '\0';
    return static_cast<LONG>(n);
}

LONG WinQueryWindowTextLength(HWND hwnd)
{
    WindowCall call(hwnd);
    if (!call)
        return 0;
    // Asks for the length alone and offers no buffer, so a procedure must look at the flags before
    // it writes text.
    WNDPARAMS wp{WPM_CCHTEXT, 0, nullptr};
    if (!call.system().send(hwnd, WM_QUERYWINDOWPARAMS, &wp, MPVOID))
        return 0;
    return static_cast<LONG>(wp.cchText);
}

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText)
{
    WindowCall call(hwnd);
    if (!call)
        return FALSE;
    // A null pointer sets an empty text.
    const char* text = pszText ? pszText : "";
    // The cast only fits the structure's non-const field. The pointer is the caller's, so a
    // procedure that keeps the text has to copy it.
    WNDPARAMS wp{WPM_TEXT | WPM_CCHTEXT, static_cast<ULONG>(std::strlen(text)), const_cast<PSZ>(text)};
    return call.system().send(hwnd, WM_SETWINDOWPARAMS, &wp, MPVOID) ? TRUE : FALSE;
}
