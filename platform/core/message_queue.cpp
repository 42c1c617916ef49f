// The message queue's state: the posted and input queues and what is taken out of them.
#include "platform/core/message_queue.h"

#include <algorithm>

namespace pm {

namespace {

// Searches from the front, so the oldest accepted message wins and those skipped keep their order;
// `out` is left untouched on false.
bool take_from(std::deque<QMSG>& queue, const MessageQueue::Filter& wanted, bool remove, QMSG& out)
{
    auto it = std::find_if(queue.begin(), queue.end(), wanted);
    if (it == queue.end())
        return false;
    out = *it;
    if (remove)
        queue.erase(it);
    return true;
}

}  // namespace

bool MessageQueue::take_posted(const Filter& wanted, bool remove, QMSG& out)
{
    return take_from(m_posted, wanted, remove, out);
}

bool MessageQueue::take_input(const Filter& wanted, bool remove, QMSG& out)
{
    auto it = std::find_if(m_input.begin(), m_input.end(), [&](const Input& i) { return wanted(i.q); });
    if (it == m_input.end())
        return false;
    out = it->q;
    if (remove) {
        // Must be copied before the erase, which invalidates `it`. A mere peek leaves the
        // characters of the last key taken.
        if (out.msg == WM_CHAR)
            m_key_other_groups = it->other_groups;
        m_input.erase(it);
    }
    return true;
}

void MessageQueue::drop_window(HWND hwnd)
{
    // WM_QUIT outlives its window because next_message accepts it under any filter, and the loop
    // still has to end.
    std::erase_if(m_posted, [hwnd](const QMSG& q) { return q.hwnd == hwnd && q.msg != WM_QUIT; });
    std::erase_if(m_input, [hwnd](const Input& i) { return i.q.hwnd == hwnd; });
}

// Unlike drop_window, this discards a waiting WM_QUIT too; the handle and the display-lost mark
// stay.
void MessageQueue::clear()
{
    m_posted.clear();
    m_input.clear();
}

}  // namespace pm
