// The message queue's state: messages posted with WinPostMsg, input from the driver not yet
// taken, the time of the last message taken, and whether the display is gone.
#pragma once

#include "platform/drivers/driver.h"
#include "platform/pm.h"

#include <deque>
#include <functional>

namespace pm {

class MessageQueue {
public:
    // Tells whether a waiting message is one the caller asks for.
    using Filter = std::function<bool(const QMSG&)>;

    // The handle WinCreateMsgQueue gave out, 0 while there is no queue.
    HMQ handle() const { return m_handle; }
    // Records the queue's handle (0: the queue is gone).
    void set_handle(HMQ hmq) { m_handle = hmq; }

    // Queues a message from WinPostMsg.
    void post(const QMSG& q) { m_posted.push_back(q); }
    // Queues a message made from driver input; a WM_CHAR with its key's characters in the other
    // keyboard groups.
    void push_input(const QMSG& q, const OtherGroupChars& other_groups = {}) { m_input.push_back({q, other_groups}); }
    // Copies the first posted message that `wanted` accepts into `out`, and takes it out of the
    // queue with `remove`; false when there is none.
    bool take_posted(const Filter& wanted, bool remove, QMSG& out);
    // The same for the messages made from input; a WM_CHAR taken out leaves its key's other
    // groups' characters as key_other_groups().
    bool take_input(const Filter& wanted, bool remove, QMSG& out);
    // The other groups' characters of the key of the last WM_CHAR taken out of the input.
    const OtherGroupChars& key_other_groups() const { return m_key_other_groups; }
    // Drops what waits for a window that goes away; a WM_QUIT posted to it stays.
    void drop_window(HWND hwnd);
    // Drops every waiting message.
    void clear();

    // The time of the last message taken out of the queue.
    ULONG msg_time() const { return m_msg_time; }
    // Records the time of a message just taken out.
    void set_msg_time(ULONG time) { m_msg_time = time; }

    // The display is gone: from now on only WM_QUIT comes out.
    bool display_lost() const { return m_display_lost; }
    // Records that the display is gone.
    void set_display_lost() { m_display_lost = true; }

private:
    std::deque<QMSG> m_posted;  // WinPostMsg
    struct Input {
        QMSG q;
        OtherGroupChars other_groups;
    };
    std::deque<Input> m_input;  // driver input turned into messages, not yet taken
    OtherGroupChars m_key_other_groups{};
    ULONG m_msg_time = 0;
    bool m_display_lost = false;
    HMQ m_handle = 0;
};

}  // namespace pm
