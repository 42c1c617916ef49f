// Timers: WM_TIMER to a window every interval on the driver's clock, made up by WinGetMsg when
// nothing else waits.
#include "platform/core/window_system.h"

using pm::WindowSystem;

ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    if (!ws || !ws->window(hwnd) || idTimer == 0)
        return 0;
    return ws->timers().start(hwnd, idTimer, dtTimeout, ws->driver().now_ms());
}

BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    return ws && ws->timers().stop(hwnd, idTimer) ? TRUE : FALSE;
}
