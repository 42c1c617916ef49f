// Accelerator tables: kept by the window system, set on frames, looked at by WinGetMsg.
#include "platform/core/window_system.h"

using pm::WindowSystem;

namespace {

// More than any keyboard has keys for; a larger count is a caller's mistake, not a table.
constexpr USHORT most_accelerators = 1024;

// Makes *q the accelerator's command for `frame`.
void make_command(QMSG& q, HWND frame, USHORT cmd)
{
    // The key message is rewritten in place: only these four fields change, the rest keep what the
    // key left in them.
    q.hwnd = frame;
    q.msg = WM_COMMAND;
    q.mp1 = MPFROMSHORT(cmd);
    q.mp2 = MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE);
}

}  // namespace

HACCEL WinCreateAccelTable(HAB hab, PACCELTABLE pAccelTable)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    // The count is checked before the array is read: 1024 entries pass, 1025 give NULLHANDLE. A
    // count of 0 passes too and yields a real handle whose table matches no key.
    if (!ws || !pAccelTable || pAccelTable->cAccel > most_accelerators)
        return NULLHANDLE;
    return ws->accelerators().create(pAccelTable->aaccel, pAccelTable->cAccel);
}

BOOL WinDestroyAccelTable(HACCEL haccel)
{
    // Frames that still hold the handle are not touched. As handles are not reused, later lookups
    // through them find nothing and their keys stay plain WM_CHAR messages.
    WindowSystem* ws = WindowSystem::get();
    return ws && ws->accelerators().destroy(haccel) ? TRUE : FALSE;
}

BOOL WinSetAccelTable(HAB hab, HACCEL haccel, HWND hwndFrame)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    if (!ws)
        return FALSE;
    pm::Window* frame = ws->window(hwndFrame);
    // NULLHANDLE takes the table off the frame; an unknown handle is refused and the frame keeps
    // the one it had.
    if (!frame || (haccel != NULLHANDLE && !ws->accelerators().find(haccel)))
        return FALSE;
    frame->accelerators = haccel;
    return TRUE;
}

HACCEL WinQueryAccelTable(HAB hab, HWND hwndFrame)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    pm::Window* frame = ws ? ws->window(hwndFrame) : nullptr;
    return frame ? frame->accelerators : NULLHANDLE;
}

BOOL WinTranslateAccel(HAB hab, HWND hwnd, HACCEL haccel, PQMSG pqmsg)
{
    WindowSystem* ws = WindowSystem::for_hab(hab);
    if (!ws || !pqmsg || pqmsg->msg != WM_CHAR || !ws->window(hwnd))
        return FALSE;
    const std::vector<ACCEL>* table = ws->accelerators().find(haccel);
    if (!table)
        return FALSE;
    const std::optional<USHORT> cmd = pm::AcceleratorTables::command_for(*table, pqmsg->mp1, pqmsg->mp2);
    if (!cmd)
        return FALSE;
    // The command goes to hwnd as given, not to the window the key was addressed to.
    make_command(*pqmsg, hwnd, *cmd);
    return TRUE;
}

namespace pm {

// Reads mp1 and mp2 as a key without looking at q.msg, so the caller must pass only WM_CHAR.
// Without a match q stays as it was.
void WindowSystem::translate_accelerator(QMSG& q)
{
    const HWND top = m_windows.top_level_of(q.hwnd);
    const Window* frame = window(top);
    if (!frame || frame->accelerators == NULLHANDLE || frame->disabled_style())
        return;
    if (const std::vector<ACCEL>* table = m_accelerators.find(frame->accelerators)) {
        if (const std::optional<USHORT> cmd = AcceleratorTables::command_for(*table, q.mp1, q.mp2))
            make_command(q, top, *cmd);
    }
}

}  // namespace pm
