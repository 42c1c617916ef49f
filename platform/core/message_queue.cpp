// Messages: sending, posting, the order in which WinGetMsg hands them out, dispatching.
//
// Order of WinGetMsg, as on the original system: posted messages, then input from the driver,
// then WM_PAINT for windows with an invalid area, then WM_TIMER for timers that are due; these
// last two are made up only when nothing else waits. With nothing at all, what was painted is
// presented and the driver is waited on until the next timer is due.
#include "platform/core/window_system.h"

#include <algorithm>

namespace pm {

namespace {

bool in_range(ULONG msg, ULONG first, ULONG last)
{
    if (first == 0 && last == 0)
        return true;
    if (first <= last)
        return msg >= first && msg <= last;
    // A reversed range excludes what lies between.
    return msg >= first || msg <= last;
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
    m_posted.push_back(q);
    return true;
}

bool WindowSystem::next_message(QMSG& out, HWND filter, ULONG first, ULONG last, bool remove, bool wait)
{
    auto matches = [&](const QMSG& q) {
        if (q.msg == WM_QUIT)
            return true;
        if (filter && !is_within(q.hwnd, filter))
            return false;
        return in_range(q.msg, first, last);
    };
    auto take = [&](std::deque<QMSG>& queue) {
        auto it = std::find_if(queue.begin(), queue.end(), matches);
        if (it == queue.end())
            return false;
        out = *it;
        if (remove)
            queue.erase(it);
        return true;
    };

    for (;;) {
        if (m_display_lost && wait) {
            out = QMSG{};
            out.msg = WM_QUIT;
            return true;
        }
        // 1. Posted messages, in order.
        if (take(m_posted))
            break;
        // 2. Input, translated from the driver's events one at a time.
        if (take(m_input))
            break;
        if (!m_display_lost) {
            if (auto event = driver().wait_event(0)) {
                handle_event(*event);
                continue;
            }
        }
        // 3. Paint, then timers: only when nothing else waits.
        if (HWND hwnd = next_to_paint(filter); hwnd && in_range(WM_PAINT, first, last)) {
            out = QMSG{};
            out.hwnd = hwnd;
            out.msg = WM_PAINT;
            break;
        }
        present_all();
        const std::uint64_t now = driver().now_ms();
        Timer* timer = next_timer();
        if (timer && timer->due <= now && in_range(WM_TIMER, first, last) &&
            (!filter || is_within(timer->hwnd, filter))) {
            out = QMSG{};
            out.hwnd = timer->hwnd;
            out.msg = WM_TIMER;
            out.mp1 = MPFROMSHORT(static_cast<USHORT>(timer->id));
            if (remove)
                timer->due = now + std::max<ULONG>(timer->interval, 1);
            break;
        }
        // 4. Nothing: wait for the driver until the next timer is due.
        if (!wait || m_display_lost)
            return false;
        int timeout = -1;
        if (timer)
            timeout = timer->due <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(timer->due - now, 0x7FFFFFFF));
        if (timeout == 0)
            continue;
        if (auto event = driver().wait_event(timeout))
            handle_event(*event);
    }
    out.time = static_cast<ULONG>(driver().now_ms());
    if (remove)
        m_msg_time = out.time;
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

using pm::Window;
using pm::WindowSystem;

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    WindowSystem* ws = WindowSystem::get();
    return ws ? ws->send(hwnd, msg, mp1, mp2) : nullptr;
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->post(hwnd, msg, mp1, mp2) ? TRUE : FALSE;
}

BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || !ws->valid_hab(hab) || !pqmsg)
        return FALSE;
    WindowSystem::CallScope scope(*ws);
    if (!ws->next_message(*pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, true, true))
        return FALSE;
    return pqmsg->msg == WM_QUIT ? FALSE : TRUE;
}

BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast, ULONG fl)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || !ws->valid_hab(hab) || !pqmsg)
        return FALSE;
    WindowSystem::CallScope scope(*ws);
    return ws->next_message(*pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, (fl & PM_REMOVE) != 0, false) ? TRUE
                                                                                                             : FALSE;
}

MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || !ws->valid_hab(hab) || !pqmsg)
        return nullptr;
    return ws->dispatch(*pqmsg);
}

ULONG WinQueryMsgTime(HAB hab)
{
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->valid_hab(hab) ? ws->m_msg_time : 0;
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    WindowSystem* ws = WindowSystem::get();
    Window* w = ws ? ws->window(hwnd) : nullptr;
    if (!w)
        return nullptr;
    switch (msg) {
    case WM_CHAR:
    case WM_MOUSEWHEEL: {
        // Keys and wheel turns a window does not use go to its owner.
        const HWND owner = w->owner;
        return ws->window(owner) ? ws->send(owner, msg, mp1, mp2) : MRFROMLONG(FALSE);
    }
    case WM_CLOSE: ws->post(hwnd, WM_QUIT, MPVOID, MPVOID); return nullptr;
    case WM_SYSCOMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case SC_CLOSE: ws->post(hwnd, WM_CLOSE, MPVOID, MPVOID); break;
        case SC_MINIMIZE: ws->set_window_pos(ws->top_level_of(hwnd), 0, 0, 0, 0, 0, SWP_MINIMIZE); break;
        case SC_RESTORE: ws->set_window_pos(ws->top_level_of(hwnd), 0, 0, 0, 0, 0, SWP_RESTORE); break;
        default: break;
        }
        return nullptr;
    case WM_QUERYWINDOWPARAMS: {
        auto* wp = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
        if (!wp)
            return MRFROMLONG(FALSE);
        if (wp->fsStatus & WPM_TEXT) {
            if (!wp->pszText)
                return MRFROMLONG(FALSE);
            const ULONG n = std::min<ULONG>(wp->cchText, static_cast<ULONG>(w->text.size()));
            std::copy_n(w->text.data(), n, wp->pszText);
            wp->pszText[n] = '\0';
            wp->cchText = n;
        } else if (wp->fsStatus & WPM_CCHTEXT) {
            wp->cchText = static_cast<ULONG>(w->text.size());
        }
        return MRFROMLONG(TRUE);
    }
    case WM_SETWINDOWPARAMS: {
        auto* wp = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
        if (!wp || !(wp->fsStatus & WPM_TEXT))
            return MRFROMLONG(FALSE);
        const char* text = wp->pszText ? wp->pszText : "";
        ws->set_text(hwnd, (wp->fsStatus & WPM_CCHTEXT) ? std::string(text, wp->cchText) : std::string(text));
        ws->invalidate(hwnd, nullptr);
        return MRFROMLONG(TRUE);
    }
    case WM_PAINT:
        // Nothing to draw by default: the area counts as painted.
        cairo_region_subtract(w->invalid.get(), w->invalid.get());
        return nullptr;
    default: return nullptr;
    }
}
