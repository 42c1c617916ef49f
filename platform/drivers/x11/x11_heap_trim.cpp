// HeapTrim: malloc_trim once the changes have stopped coming.
#include "platform/drivers/x11/x11_heap_trim.h"

#include <malloc.h>

#include <algorithm>

namespace pm::x11 {

int HeapTrim::wait_ms(Clock::time_point now) const
{
    if (!m_last_change)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_last_change + k_quiet - now);
    // A change 700 ms old leaves -200, raised to 0 because -1 means that nothing waits to be
    // trimmed.
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

void HeapTrim::on_idle(Clock::time_point now)
{
    if (!m_last_change || now - *m_last_change < k_quiet)
        return;
    // With the change forgotten, wait_ms() answers -1 again and one burst is trimmed only once.
    m_last_change.reset();
    malloc_trim(0);
}

}  // namespace pm::x11
