// Pasting into the window the user came from: the check, hiding the frame, the driver's start,
// and its end told to the application.
#include "platform/core/window_system.h"

using pm::PasteOutcome;
using pm::WindowSystem;

namespace {

ULONG result_code(PasteOutcome outcome)
{
    switch (outcome) {
    case PasteOutcome::Pasted: return PASTE_DONE;
    case PasteOutcome::NoWay: return PASTE_NOWAY;
    case PasteOutcome::NoTarget: return PASTE_NOTARGET;
    case PasteOutcome::TargetIsOurs: return PASTE_TARGETISSELF;
    case PasteOutcome::NotActivated: return PASTE_NOTACTIVE;
    case PasteOutcome::Busy: return PASTE_BUSY;
    }
    return PASTE_NOWAY;
}

}  // namespace

namespace pm {

void WindowSystem::paste_ended(PasteOutcome outcome)
{
    if (!m_pending_paste)
        return;
    const PendingPaste paste = *m_pending_paste;
    m_pending_paste.reset();
    // Shown again as a summon shows it: back from the task list, active.
    if (outcome != PasteOutcome::Pasted && window(paste.frame))
        set_window_pos(paste.frame, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ACTIVATE);
    if (window(paste.notify))
        post(paste.notify, WM_PASTED, MPFROMLONG(result_code(outcome)), MPVOID);
}

}  // namespace pm

ULONG WinPasteToPrevious(HWND hwndFrame, HWND hwndNotify)
{
    WindowSystem* ws = WindowSystem::get();
    if (!ws || !ws->window(hwndFrame) || !ws->window(hwndNotify))
        return PASTE_NOTARGET;
    WindowSystem::CallScope scope(*ws);
    if (ws->pending_paste())
        return PASTE_BUSY;
    // 1. The target is checked before anything of ours is hidden: a paste that cannot happen
    //    leaves the program as it was.
    const PasteOutcome check = ws->driver().paste_check();
    if (check != PasteOutcome::Pasted)
        return result_code(check);
    // 2. Out of the way, as the user would put it there: minimised.
    ws->set_window_pos(hwndFrame, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE);
    // 3. The driver activates the target and sends the key; its PasteDone ends the paste.
    const char* text = ws->clipboard().text();
    if (!ws->driver().paste_start(text ? text : "")) {
        ws->set_window_pos(hwndFrame, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ACTIVATE);
        return PASTE_NOWAY;
    }
    ws->pending_paste() = WindowSystem::PendingPaste{hwndFrame, hwndNotify};
    return PASTE_PENDING;
}
