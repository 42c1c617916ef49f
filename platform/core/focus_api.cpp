// The focus, activation, capture and enabling calls of the API, on the focus part.
#include "platform/core/window_system.h"

using pm::Window;
using pm::WindowCall;
using pm::WindowSystem;

namespace {

// The window the focus part names with `which`; 0 when it has gone stale or no system runs.
HWND live(HWND (pm::Focus::*which)() const)
{
    WindowSystem* ws = WindowSystem::get();
    const HWND hwnd = ws ? (ws->focus().*which)() : 0;
    return ws && ws->window(hwnd) ? hwnd : 0;
}

}  // namespace

BOOL WinSetFocus(HWND, HWND hwndNewFocus)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->focus().set_focus(hwndNewFocus) ? TRUE : FALSE;
}

HWND WinQueryFocus(HWND) { return live(&pm::Focus::focus); }

BOOL WinSetActiveWindow(HWND, HWND hwnd)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->focus().activate(hwnd, true) ? TRUE : FALSE;
}

HWND WinQueryActiveWindow(HWND) { return live(&pm::Focus::active); }

BOOL WinSetCapture(HWND, HWND hwnd)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->focus().set_capture(hwnd) ? TRUE : FALSE;
}

HWND WinQueryCapture(HWND) { return live(&pm::Focus::capture); }

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable)
{
    WindowCall call(hwnd);
    if (!call)
        return FALSE;
    WindowSystem& ws = call.system();
    Window& w = call.window();
    const bool was_enabled = !w.disabled_style();
    if (fEnable)
        w.style &= ~WS_DISABLED;
    else
        w.style |= WS_DISABLED;
    if (was_enabled != (fEnable != FALSE)) {
        // A window that can take no input loses the mouse.
        const HWND capture = ws.focus().capture();
        if (!fEnable && capture && ws.windows().is_within(capture, hwnd))
            ws.focus().set_capture(0);
        ws.send(hwnd, WM_ENABLE, MPFROMLONG(fEnable ? TRUE : FALSE), MPVOID);
        ws.painting().invalidate(hwnd, nullptr);
    }
    return TRUE;
}

BOOL WinIsWindowEnabled(HWND hwnd)
{
    WindowCall call(hwnd);
    return call && !call.window().disabled_style() ? TRUE : FALSE;
}

BOOL WinAlarm(HWND, ULONG) { return WindowSystem::get() ? TRUE : FALSE; }
