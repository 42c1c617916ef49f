// Giving the heap's free pages back after a burst of clipboard changes: reading, listing and
// painting a text leave freed blocks behind (wiped, so their pages are resident), and glibc
// returns only what lies at the very top of the heap by itself.
#pragma once

#include <chrono>
#include <optional>

namespace pm::x11 {

class HeapTrim {
public:
    using Clock = std::chrono::steady_clock;

    // A clipboard change was taken in at `now`.
    void note_change(Clock::time_point now) { m_last_change = now; }
    // How long the event loop may sleep before the heap is due to be trimmed: -1 when nothing
    // waits to be given back.
    int wait_ms(Clock::time_point now) const;
    // The loop woke without an event at `now`: trims when the changes have been quiet long
    // enough (a storm keeps putting it off).
    void on_idle(Clock::time_point now);

private:
    static constexpr std::chrono::milliseconds k_quiet{500};
    std::optional<Clock::time_point> m_last_change;
};

}  // namespace pm::x11
