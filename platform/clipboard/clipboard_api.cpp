// The clipboard and shared-memory calls of the API, on the window system's store.
#include "platform/core/window_system.h"

using pm::WindowSystem;

namespace {

// Null stands for both a missing window system and a handle it does not accept, so callers need a
// single test.
WindowSystem* system_for(HAB hab)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->valid_hab(hab) ? ws : nullptr;
}

}  // namespace

BOOL WinOpenClipbrd(HAB hab)
{
    WindowSystem* ws = system_for(hab);
    return ws && ws->m_clipboard.open() ? TRUE : FALSE;
}

BOOL WinCloseClipbrd(HAB hab)
{
    WindowSystem* ws = system_for(hab);
    // Set by close(), which also applies a change another program made while the lock was held and
    // counts it.
    bool changed = false;
    if (!ws || !ws->m_clipboard.close(&changed))
        return FALSE;
    // The viewer hears of a change once the lock is free, so it can open the clipboard itself.
    if (changed) {
        WindowSystem::CallScope scope(*ws);
        ws->notify_clipboard_viewer();
    }
    return TRUE;
}

BOOL WinEmptyClipbrd(HAB hab)
{
    WindowSystem* ws = system_for(hab);
    return ws && ws->m_clipboard.empty() ? TRUE : FALSE;
}

BOOL WinSetClipbrdData(HAB hab, ULONG_PTR ulData, ULONG fmt, ULONG rgfFmtInfo)
{
    WindowSystem* ws = system_for(hab);
    if (!ws || fmt != CF_TEXT || rgfFmtInfo != CFI_POINTER)
        return FALSE;
    // Success passes ownership to the store: the block is marked held and DosFreeMem refuses it
    // from then on. On FALSE the caller still owns the block and must free it, as
    // put_clipboard_text does.
    return ws->m_clipboard.set_text(ulData, ws->driver()) ? TRUE : FALSE;
}

ULONG_PTR WinQueryClipbrdData(HAB hab, ULONG fmt)
{
    WindowSystem* ws = system_for(hab);
    if (!ws || fmt != CF_TEXT || !ws->m_clipboard.is_open())
        return 0;
    // The pointer leads into the store's own memory, not a copy. It stays good while the lock is
    // held, since another program's change waits for the close, but WinEmptyClipbrd or a
    // successful WinSetClipbrdData releases it.
    return reinterpret_cast<ULONG_PTR>(ws->m_clipboard.text());
}

BOOL WinQueryClipbrdFmtInfo(HAB hab, ULONG fmt, PULONG prgfFmtInfo)
{
    WindowSystem* ws = system_for(hab);
    // Unlike WinQueryClipbrdData, this works without the clipboard being open.
    if (!ws || fmt != CF_TEXT || !prgfFmtInfo || !ws->m_clipboard.text())
        return FALSE;
    *prgfFmtInfo = CFI_POINTER;
    return TRUE;
}

BOOL WinSetClipbrdViewer(HAB hab, HWND hwndNewClipViewer)
{
    WindowSystem* ws = system_for(hab);
    if (!ws)
        return FALSE;
    if (hwndNewClipViewer == HWND_DESKTOP)
        hwndNewClipViewer = 0;
    if (hwndNewClipViewer && !ws->window(hwndNewClipViewer))
        return FALSE;
    ws->m_clipboard.set_viewer(hwndNewClipViewer);
    return TRUE;
}

HWND WinQueryClipbrdViewer(HAB hab)
{
    WindowSystem* ws = system_for(hab);
    // The store keeps only a handle, so it is looked up again: a viewer that no longer resolves to
    // a window is reported as none.
    if (!ws || !ws->window(ws->m_clipboard.viewer()))
        return 0;
    return ws->m_clipboard.viewer();
}

APIRET DosAllocSharedMem(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws)
        return ERROR_NOT_ENOUGH_MEMORY;
    // Unnamed, committed, accessible memory only.
    if (!ppb || pszName || cb == 0 || !(flag & PAG_COMMIT) || !(flag & (PAG_READ | PAG_WRITE | PAG_EXECUTE)))
        return ERROR_INVALID_PARAMETER;
    return ws->m_memory.allocate(ppb, cb);
}

APIRET DosFreeMem(PVOID pb)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || !pb)
        return ERROR_INVALID_ADDRESS;
    return ws->m_memory.release(pb);
}
