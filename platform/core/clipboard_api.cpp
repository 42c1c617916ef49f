// The clipboard and shared-memory calls of the API, on the window system's store.
#include "platform/core/window_system.h"

using pm::WindowSystem;

BOOL WinOpenClipbrd(HAB hab)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    return ws && ws->clipboard().open() ? TRUE : FALSE;
}

BOOL WinCloseClipbrd(HAB hab)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    bool changed = false;
    if (!ws || !ws->clipboard().close(&changed))
        return FALSE;
    // The viewer hears of a change once the lock is free, so it can open the clipboard itself.
    if (changed) {
        // The scope covers just the viewer's notification and ends before the function returns. A
        // close that fails has already returned, so it notifies nobody.
        WindowSystem::CallScope scope(*ws);
        ws->notify_clipboard_viewer();
    }
    return TRUE;
}

BOOL WinEmptyClipbrd(HAB hab)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    return ws && ws->clipboard().empty() ? TRUE : FALSE;
}

BOOL WinSetClipbrdData(HAB hab, ULONG_PTR ulData, ULONG fmt, ULONG rgfFmtInfo)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    // Text passed by pointer is the one form accepted. The check comes before the store is
    // touched, so a refused call leaves its contents as they were.
    if (!ws || fmt != CF_TEXT || rgfFmtInfo != CFI_POINTER)
        return FALSE;
    return ws->clipboard().set_text(ulData, ws->driver()) ? TRUE : FALSE;
}

ULONG_PTR WinQueryClipbrdData(HAB hab, ULONG fmt)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    // Reading needs the clipboard open, whereas the format query below makes no such check. A
    // result of 0 can mean closed, another format or no text.
    if (!ws || fmt != CF_TEXT || !ws->clipboard().is_open())
        return 0;
    return reinterpret_cast<ULONG_PTR>(ws->clipboard().text());
}

BOOL WinQueryClipbrdFmtInfo(HAB hab, ULONG fmt, PULONG prgfFmtInfo)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    // On failure the caller's variable is left unwritten, so it must not be read after FALSE.
    if (!ws || fmt != CF_TEXT || !prgfFmtInfo || !ws->clipboard().text())
        return FALSE;
    *prgfFmtInfo = CFI_POINTER;
    return TRUE;
}

BOOL WinForgetClipbrdText(HAB hab, PCSZ pszText)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    if (!ws || !pszText)
        return FALSE;
    return ws->clipboard().forget(pszText, ws->driver()) ? TRUE : FALSE;
}

BOOL WinSetClipbrdViewer(HAB hab, HWND hwndNewClipViewer)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    if (!ws)
        return FALSE;
    // The desktop handle means no viewer, as 0 does. Both skip the window check below and clear
    // the registration.
    if (hwndNewClipViewer == HWND_DESKTOP)
        hwndNewClipViewer = 0;
    if (hwndNewClipViewer && !ws->window(hwndNewClipViewer))
        return FALSE;
    ws->clipboard().set_viewer(hwndNewClipViewer);
    return TRUE;
}

BOOL WinSetClipbrdPaused(HAB hab, BOOL fPaused)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    if (!ws)
        return FALSE;
    // Any nonzero value pauses: 2 != FALSE gives true.
    ws->clipboard().set_paused(fPaused != FALSE, ws->driver());
    return TRUE;
}

BOOL WinQueryClipbrdPaused(HAB hab)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    return ws && ws->clipboard().paused() ? TRUE : FALSE;
}

HWND WinQueryClipbrdViewer(HAB hab)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    // The handle was checked when it was registered, but its window may have gone since. It is
    // looked up again here, so a stale viewer reads as 0.
    if (!ws || !ws->window(ws->clipboard().viewer()))
        return 0;
    return ws->clipboard().viewer();
}

// The flags are checked but not passed on: PAG_COMMIT alone is refused, while PAG_COMMIT with
// PAG_READ or with PAG_WRITE makes the same request to the allocator.
APIRET DosAllocSharedMem(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws)
        return ERROR_NOT_ENOUGH_MEMORY;
    // Unnamed, committed, accessible memory only.
    if (!ppb || pszName || cb == 0 || !(flag & PAG_COMMIT) || !(flag & (PAG_READ | PAG_WRITE | PAG_EXECUTE)))
        return ERROR_INVALID_PARAMETER;
    return ws->memory().allocate(ppb, cb);
}

APIRET DosFreeMem(PVOID pb)
{
    WindowSystem* ws = WindowSystem::get();
    // A null pointer and a window system that is not running give the same error code.
    if (!ws || !pb)
        return ERROR_INVALID_ADDRESS;
    return ws->memory().release(pb);
}
