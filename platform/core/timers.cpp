// The running timers, due on the driver's clock.
#include "platform/core/timers.h"

#include <algorithm>

namespace pm {

ULONG Timers::start(HWND hwnd, ULONG id, ULONG interval, std::uint64_t now)
{
    const std::uint64_t due = now + std::max<ULONG>(interval, 1);
    // Starting a running timer again sets its new interval from now.
    for (Timer& t : m_timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t.interval = interval;
            t.due = due;
            return id;
        }
    }
    m_timers.push_back(Timer{hwnd, id, interval, due});
    return id;
}

bool Timers::stop(HWND hwnd, ULONG id)
{
    return std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }) != 0;
}

Timer* Timers::next()
{
    auto it = std::min_element(m_timers.begin(), m_timers.end(),
                               [](const Timer& a, const Timer& b) { return a.due < b.due; });
    return it == m_timers.end() ? nullptr : &*it;
}

void Timers::drop_window(HWND hwnd)
{
    std::erase_if(m_timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
}

}  // namespace pm
