// The message calls of the API: sending, posting, the message loop, and the default window
// procedure.
#include "platform/core/window_system.h"

#include <algorithm>

using pm::Window;
using pm::WindowCall;
using pm::WindowSystem;

namespace {

// WM_QUERYWINDOWPARAMS: the window's text or its length; FALSE without a place to put it.
MRESULT query_window_params(const Window& w, PWNDPARAMS wp)
{
    if (!wp)
        return MRFROMLONG(FALSE);
    // WPM_TEXT wins when both flags are set; with neither flag nothing is written, yet the answer
    // is still TRUE.
    if (wp->fsStatus & WPM_TEXT) {
        if (!wp->pszText)
            return MRFROMLONG(FALSE);
        // On entry cchText is the most characters to copy, not counting the terminating zero, so
        // the buffer needs cchText + 1 bytes. With cchText 4 and the text "Hello", n is 4, "Hell"
        // is copied and the zero goes to index 4.
        const ULONG n = std::min<ULONG>(wp->cchText, static_cast<ULONG>(w.text.size()));
        std::copy_n(w.text.data(), n, wp->pszText);
        wp->pszText[n] = '\0';
        wp->cchText = n;
    } else if (wp->fsStatus & WPM_CCHTEXT) {
        wp->cchText = static_cast<ULONG>(w.text.size());
    }
    return MRFROMLONG(TRUE);
}

// WM_SETWINDOWPARAMS: the window's new text; FALSE when the parameters carry none.
MRESULT set_window_params(WindowSystem& ws, HWND hwnd, PWNDPARAMS wp)
{
    if (!wp || !(wp->fsStatus & WPM_TEXT))
        return MRFROMLONG(FALSE);
    const char* text = wp->pszText ? wp->pszText : "";
    // With WPM_CCHTEXT the length comes from cchText, so zero bytes inside the text are kept;
    // without it the text ends at its first zero.
    ws.set_text(hwnd, (wp->fsStatus & WPM_CCHTEXT) ? std::string(text, wp->cchText) : std::string(text));
    ws.painting().invalidate(hwnd, nullptr);
    return MRFROMLONG(TRUE);
}

// WM_SYSCOMMAND: closing, minimising and restoring the frame.
MRESULT system_command(WindowSystem& ws, HWND hwnd, USHORT command)
{
    // Minimising and restoring act on the top-level window, so a child may pass the command on.
    // Closing is posted to hwnd itself and is handled only when the message loop takes it.
    switch (command) {
    case SC_CLOSE: ws.post(hwnd, WM_CLOSE, MPVOID, MPVOID); break;
    case SC_MINIMIZE: ws.set_window_pos(ws.windows().top_level_of(hwnd), 0, 0, 0, 0, 0, SWP_MINIMIZE); break;
    case SC_RESTORE: ws.set_window_pos(ws.windows().top_level_of(hwnd), 0, 0, 0, 0, 0, SWP_RESTORE); break;
    default: break;
    }
    return nullptr;
}

// Keys and wheel turns a window does not use go to its owner; FALSE when it has none.
MRESULT pass_to_owner(WindowSystem& ws, const Window& w, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    const HWND owner = w.owner;
    // The lookup also covers an owner that no longer exists. An owner whose procedure leaves the
    // message to WinDefWindowProc passes it on to its own owner in turn.
    return ws.window(owner) ? ws.send(owner, msg, mp1, mp2) : MRFROMLONG(FALSE);
}

}  // namespace

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    WindowSystem* ws = WindowSystem::get();
    return ws ? ws->send(hwnd, msg, mp1, mp2) : nullptr;
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    WindowSystem* ws = WindowSystem::get();
    // A nonzero handle without a window is refused; 0 is accepted and queues a message for no
    // window, which dispatching ignores.
    return ws && ws->post(hwnd, msg, mp1, mp2) ? TRUE : FALSE;
}

BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    if (!ws || !pqmsg)
        return FALSE;
    WindowSystem::CallScope scope(*ws);
    if (!ws->next_message(*pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, true, true))
        return FALSE;
    // WM_QUIT passes every filter in next_message, so a filtered loop ends too. The message itself
    // is still in pqmsg when FALSE is returned.
    return pqmsg->msg == WM_QUIT ? FALSE : TRUE;
}

BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast, ULONG fl)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    if (!ws || !pqmsg)
        return FALSE;
    WindowSystem::CallScope scope(*ws);
    const bool remove = (fl & PM_REMOVE) != 0;
    // Does not wait, but driver events are still handled and painted windows presented on the way.
    // Unlike WinGetMsg it answers TRUE for WM_QUIT. Without PM_REMOVE the message time stays as it
    // was and accelerators are not translated.
    return ws->next_message(*pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, remove, false) ? TRUE : FALSE;
}

MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    return ws && pqmsg ? ws->dispatch(*pqmsg) : nullptr;
}

ULONG WinQueryMsgTime(HAB hab)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    return ws ? ws->queue().msg_time() : 0;
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    WindowCall call(hwnd);
    if (!call)
        return nullptr;
    WindowSystem& ws = call.system();
    Window& w = call.window();
    switch (msg) {
    case WM_CHAR:
    case WM_MOUSEWHEEL: return pass_to_owner(ws, w, msg, mp1, mp2);
    // The window is not destroyed here. Should it go before the loop takes WM_QUIT, drop_window
    // leaves that message in the posted queue.
    case WM_CLOSE: ws.post(hwnd, WM_QUIT, MPVOID, MPVOID); return nullptr;
    case WM_SYSCOMMAND: return system_command(ws, hwnd, SHORT1FROMMP(mp1));
    case WM_QUERYWINDOWPARAMS: return query_window_params(w, static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1)));
    case WM_SETWINDOWPARAMS: return set_window_params(ws, hwnd, static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1)));
    case WM_PAINT:
        // Nothing to draw by default: the area counts as painted.
        cairo_region_subtract(w.invalid.get(), w.invalid.get());
        return nullptr;
    default: return nullptr;
    }
}
