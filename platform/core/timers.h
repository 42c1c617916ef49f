// The running timers: which window hears WM_TIMER with which id, how often, and when next.
#pragma once

#include "platform/pm.h"

#include <cstdint>
#include <vector>

namespace pm {

struct Timer {
    HWND hwnd = 0;
    ULONG id = 0;
    ULONG interval = 0;
    std::uint64_t due = 0;
};

class Timers {
public:
    // Starts a timer due `interval` ms after `now`, or restarts the window's timer of that id
    // with the new interval; returns the id.
    ULONG start(HWND hwnd, ULONG id, ULONG interval, std::uint64_t now);
    // Stops a timer; false when the window has no timer of that id.
    bool stop(HWND hwnd, ULONG id);
    // The timer due first, nullptr when none runs.
    Timer* next();
    // Stops every timer of a window that goes away.
    void drop_window(HWND hwnd);

private:
    std::vector<Timer> m_timers;
};

}  // namespace pm
