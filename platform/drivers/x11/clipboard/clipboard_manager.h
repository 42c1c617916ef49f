// The clipboard manager's role (ICCCM manager selection CLIPBOARD_MANAGER): taken only when no
// other program holds it; programs that exit ask it to keep their clipboard (SAVE_TARGETS).
#pragma once

#include "platform/drivers/x11/clipboard/clipboard_atoms.h"

#include <X11/Xlib.h>

#include <optional>

namespace pm::x11 {

class ClipboardManager {
public:
    // Asks once who holds CLIPBOARD_MANAGER now; later changes come through
    // manager_holder_changed().
    ClipboardManager(Display* display, Window window, const ClipboardAtoms& atoms);
    ClipboardManager(const ClipboardManager&) = delete;
    ClipboardManager& operator=(const ClipboardManager&) = delete;

    // Takes CLIPBOARD_MANAGER at `time` (a real server time) when nobody holds it, and announces
    // it with a MANAGER message on the root window. False when another program holds it or the
    // server did not give it to us.
    bool manager_claim(Time time);
    // True while the role is ours.
    bool manager_owns() const { return m_owns; }
    // True when another program holds CLIPBOARD_MANAGER, as the changes seen so far tell (no
    // round trip).
    bool manager_other_holds() const;
    // The window that holds CLIPBOARD_MANAGER as the changes seen so far tell, None for nobody.
    Window manager_holder() const { return m_holder; }
    // The server time of the last change of CLIPBOARD_MANAGER's holder seen, CurrentTime for none.
    Time manager_holder_time() const { return m_holder_time; }
    // Records a change of CLIPBOARD_MANAGER's holder that XFixes reported at server time `time`.
    void manager_holder_changed(Window holder, Time time);

    // A SelectionRequest for CLIPBOARD_MANAGER: TARGETS and TIMESTAMP are answered at once, and
    // everything else but SAVE_TARGETS refused. A SAVE_TARGETS request is returned to be answered
    // with manager_answer() once the text is saved; nothing otherwise.
    std::optional<XSelectionRequestEvent> manager_selection_request(const XSelectionRequestEvent& request);
    // A SelectionClear; true when it took CLIPBOARD_MANAGER from us.
    bool manager_selection_clear(const XSelectionClearEvent& clear);
    // Answers a SAVE_TARGETS request: its property when `saved`, None when not.
    void manager_answer(const XSelectionRequestEvent& request, bool saved);

    // Gives CLIPBOARD_MANAGER up when it is ours (at exit), without a round trip: the server
    // ignores the release when anyone took the role since we did.
    void manager_release();

private:
    Display* m_display;
    Window m_window;
    const ClipboardAtoms& m_atoms;
    bool m_owns = false;
    Time m_time = CurrentTime;
    Window m_holder = None;
    Time m_holder_time = CurrentTime;
};

}  // namespace pm::x11
