// The clipboard manager's role (ICCCM manager selection CLIPBOARD_MANAGER): taken only when no
// other program holds it; programs that exit ask it to keep their clipboard (SAVE_TARGETS).
#pragma once

#include "platform/drivers/x11/clipboard_atoms.h"

#include <X11/Xlib.h>

#include <optional>

namespace pm::x11 {

class ClipboardManager {
public:
    ClipboardManager(Display* display, Window window, const ClipboardAtoms& atoms);
    ClipboardManager(const ClipboardManager&) = delete;
    ClipboardManager& operator=(const ClipboardManager&) = delete;

    // Takes CLIPBOARD_MANAGER at `time` (a real server time) when nobody holds it, and announces
    // it with a MANAGER message on the root window. False when another program holds it or the
    // server did not give it to us.
    bool manager_claim(Time time);
    // True while the role is ours.
    bool manager_owns() const { return m_owns; }
    // True when another program holds CLIPBOARD_MANAGER now (one round trip).
    bool manager_other_holds() const;

    // A SelectionRequest for CLIPBOARD_MANAGER: TARGETS and TIMESTAMP are answered at once, and
    // everything else but SAVE_TARGETS refused. A SAVE_TARGETS request is returned to be answered
    // with manager_answer() once the text is saved; nothing otherwise.
    std::optional<XSelectionRequestEvent> manager_selection_request(const XSelectionRequestEvent& request);
    // A SelectionClear; true when it took CLIPBOARD_MANAGER from us.
    bool manager_selection_clear(const XSelectionClearEvent& clear);
    // Answers a SAVE_TARGETS request: its property when `saved`, None when not.
    void manager_answer(const XSelectionRequestEvent& request, bool saved);

    // Gives CLIPBOARD_MANAGER up at `time`, when it is ours (at exit).
    void manager_release(Time time);

private:
    Display* m_display;
    Window m_window;
    const ClipboardAtoms& m_atoms;
    bool m_owns = false;
    Time m_time = CurrentTime;
};

}  // namespace pm::x11
