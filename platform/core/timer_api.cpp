// Timers: WM_TIMER to a window every interval on the driver's clock, made up by WinGetMsg when
// nothing else waits.
#include "platform/core/window_system.h"

#include <algorithm>

namespace pm {

Timer* WindowSystem::next_timer()
{
    auto it = std::min_element(m_timers.begin(), m_timers.end(),
                               [](const Timer& a, const Timer& b) { return a.due < b.due; });
    return it == m_timers.end() ? nullptr : &*it;
}

}  // namespace pm

using pm::WindowSystem;

ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || !ws->valid_hab(hab) || !ws->window(hwnd) || idTimer == 0)
        return 0;
    const std::uint64_t due = ws->driver().now_ms() + std::max<ULONG>(dtTimeout, 1);
    // Starting a running timer again sets its new interval from now.
    for (pm::Timer& t : ws->m_timers) {
        if (t.hwnd == hwnd && t.id == idTimer) {
            t.interval = dtTimeout;
            t.due = due;
            return idTimer;
        }
    }
    ws->m_timers.push_back(pm::Timer{hwnd, idTimer, dtTimeout, due});
    return idTimer;
}

BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || !ws->valid_hab(hab))
        return FALSE;
    const auto removed =
        std::erase_if(ws->m_timers, [&](const pm::Timer& t) { return t.hwnd == hwnd && t.id == idTimer; });
    return removed ? TRUE : FALSE;
}
