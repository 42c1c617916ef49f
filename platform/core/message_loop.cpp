// Messages: sending, posting, the order in which WinGetMsg hands them out, dispatching.
//
// Order of WinGetMsg: posted messages, then input from the driver, then WM_PAINT for windows
// with an invalid area, then WM_TIMER for timers that are due; these last two are made up only
// when nothing else waits. With nothing at all, what was painted is presented and the driver is
// waited on until the next timer is due, or the next frame when a paint waits for it.
#include "platform/core/window_system.h"
#include "platform/privacy/wipe_memory.h"

#include <algorithm>

namespace pm {

namespace {

// How much of the stack below the loop is wiped before it waits: more than the deepest handling
// of a message reaches (a paint through pango and cairo, a clipboard read), a few microseconds.
constexpr std::size_t k_stack_wiped_before_waiting = 128 * 1024;

bool in_range(ULONG msg, ULONG first, ULONG last)
{
    if (first == 0 && last == 0)
        return true;
    if (first <= last)
        return msg >= first && msg <= last;
    // A reversed range excludes what lies between.
    return msg >= first || msg <= last;
}

QMSG made_up(HWND hwnd, ULONG msg, MPARAM mp1)
{
    QMSG q{};
    q.hwnd = hwnd;
    q.msg = msg;
    q.mp1 = mp1;
    return q;
}

}  // namespace

MRESULT WindowSystem::send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    Window* w = window(hwnd);
    if (!w || !w->proc)
        return 0;
    CallScope scope(*this);
    PFNWP proc = w->proc;
    return proc(hwnd, msg, mp1, mp2);
}

bool WindowSystem::post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (hwnd != 0 && !window(hwnd))
        return false;
    QMSG q{};
    q.hwnd = hwnd;
    q.msg = msg;
    q.mp1 = mp1;
    q.mp2 = mp2;
    q.time = static_cast<ULONG>(driver().now_ms());
    m_queue.post(q);
    return true;
}

bool WindowSystem::next_message(QMSG& out, HWND filter, ULONG first, ULONG last, bool remove, bool wait)
{
    const MessageQueue::Filter wanted = [&](const QMSG& q) {
        if (q.msg == WM_QUIT)
            return true;
        if (filter && !m_windows.is_within(q.hwnd, filter))
            return false;
        return in_range(q.msg, first, last);
    };

    for (;;) {
        if (m_queue.display_lost() && wait) {
            out = made_up(0, WM_QUIT, MPVOID);
            return true;
        }
        // 1. Posted messages, in order.
        if (m_queue.take_posted(wanted, remove, out))
            break;
        // 2. Input, translated from the driver's events one at a time.
        if (m_queue.take_input(wanted, remove, out))
            break;
        if (!m_queue.display_lost()) {
            if (auto event = driver().wait_event(0)) {
                handle_event(*event);
                continue;
            }
        }
        // 3. Paint, then timers: only when nothing else waits. A caller that waits anyway
        //    (WinGetMsg) also waits for the next frame, so that changes coming faster than
        //    the screen shows them are painted together.
        const HWND to_paint = m_painting.next_to_paint(filter);
        if (!to_paint)
            m_painting.frame_done();
        const std::uint64_t paint_now = driver().now_ms();
        const std::uint64_t frame_at =
            m_pacing.next_frame_at(paint_now, m_painting.last_frame_start(), driver().frame_interval_ms());
        const bool paint_waits = to_paint && wait && !m_painting.frame_open() && paint_now < frame_at;
        if (to_paint && !paint_waits && in_range(WM_PAINT, first, last)) {
            m_painting.paint_handed_out(paint_now);
            out = made_up(to_paint, WM_PAINT, MPVOID);
            break;
        }
        m_painting.present_all();
        const std::uint64_t now = driver().now_ms();
        Timer* timer = m_timers.next();
        if (timer && timer->due <= now && in_range(WM_TIMER, first, last) &&
            (!filter || m_windows.is_within(timer->hwnd, filter))) {
            out = made_up(timer->hwnd, WM_TIMER, MPFROMSHORT(static_cast<USHORT>(timer->id)));
            if (remove)
                timer->due = now + std::max<ULONG>(timer->interval, 1);
            break;
        }
        // 4. Nothing: wait for the driver until the next timer is due.
        if (!wait || m_queue.display_lost())
            return false;
        int timeout = -1;
        if (timer)
            timeout = timer->due <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(timer->due - now, 0x7FFFFFFF));
        if (paint_waits) {
            const int frame =
                frame_at > now ? static_cast<int>(std::min<std::uint64_t>(frame_at - now, 0x7FFFFFFF)) : 0;
            timeout = timeout < 0 ? frame : std::min(timeout, frame);
        }
        if (timeout == 0)
            continue;
        // Before the program sleeps: what the handling of the last messages left on the stack
        // (a library's copy of a text it drew or read, in a buffer of its own) goes.
        wipe_unused_stack(k_stack_wiped_before_waiting);
        if (auto event = driver().wait_event(timeout))
            handle_event(*event);
    }
    out.time = static_cast<ULONG>(driver().now_ms());
    if (remove) {
        m_queue.set_msg_time(out.time);
        if (out.msg == WM_CHAR)
            translate_accelerator(out);
    }
    return true;
}

MRESULT WindowSystem::dispatch(const QMSG& q)
{
    Window* w = window(q.hwnd);
    if (!w)
        return 0;
    CallScope scope(*this);
    if (q.msg != WM_PAINT)
        return send(q.hwnd, q.msg, q.mp1, q.mp2);
    // A procedure that leaves WM_PAINT without painting would otherwise be asked again forever.
    w->painted_since_invalid = false;
    MRESULT result = send(q.hwnd, q.msg, q.mp1, q.mp2);
    if (Window* again = window(q.hwnd); again && !again->painted_since_invalid)
        cairo_region_subtract(again->invalid.get(), again->invalid.get());
    return result;
}

}  // namespace pm
