// The X CLIPBOARD selection bridged to the window system's clipboard store: reads every change
// another program makes (XFixes), owns and serves the selection when Ravlet publishes, and keeps
// a text read whole pasteable after its owner exits (by taking CLIPBOARD over, or as the
// clipboard manager when no other program is one). Event-driven on the driver's loop: nothing
// here blocks on a peer.
#pragma once

#include "platform/drivers/x11/clipboard/clipboard_change.h"

#include <X11/Xlib.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pm::x11 {

class ClipboardBridge {
public:
    // Uses `window` (an unmapped window of the driver's) for selection traffic. Queries XFixes
    // and selects its selection events on CLIPBOARD. Without XFixes, changes are not seen.
    ClipboardBridge(Display* display, Window window);
    // Hands the text over to a clipboard manager when Ravlet owns CLIPBOARD and another program
    // is the manager (bounded in time), gives the manager's role up when it is ours, then wipes
    // every copy of clipboard text it holds.
    ~ClipboardBridge();
    ClipboardBridge(const ClipboardBridge&) = delete;
    ClipboardBridge& operator=(const ClipboardBridge&) = delete;

    // Starts reading what the clipboard holds now (at start-up).
    void read_current();
    // Takes the clipboard manager's role when no other program has it (at start-up, after
    // read_current(), and again whenever the role is free).
    void start_manager();

    // Offers an X event; true when the bridge consumed it.
    bool handle_event(XEvent& event);

    // Milliseconds until the bridge's next deadline (idle timeouts, a change waiting for the end
    // of a run of events), -1 for none.
    int next_timeout_ms() const;
    // Lets the bridge act on deadlines that have passed.
    void handle_timeouts();

    // A change that has been read completely: the outer optional is empty when there is none
    // waiting; the inner one is empty when the new owner offers no text that may be taken.
    std::optional<ClipboardChange> take_change();

    // Takes CLIPBOARD with `text`, with a real server timestamp. False when refused; the current
    // owner's text is then read again, so that the store comes to hold what CLIPBOARD holds.
    bool publish(std::string_view text);

    // Takes PRIMARY with `text` for the moment of one paste (terminals paste PRIMARY on
    // Shift+Insert): it is given up once a program has taken the text from it, or after 5 s.
    // False when the server refused.
    bool publish_primary(std::string_view text);
    // Gives PRIMARY up now when it is ours.
    void withdraw_primary();

    // `text` is never served again: forgets the copy kept for after its owner exits when it is
    // that text, gives PRIMARY up when it holds it, and gives CLIPBOARD up when Ravlet serves it
    // now. True when it gave CLIPBOARD up.
    bool forget(std::string_view text);

    // While paused, no owner of CLIPBOARD is asked anything (a change is reported without text),
    // the manager's role is given up and no exited owner's text is served; a read in flight is
    // dropped. Resuming takes the manager's role back when it was wanted, and reads nothing
    // until the next change.
    void pause(bool paused);

    // The descriptor-independent part of the loop: true while a transfer is in flight.
    bool busy() const;

    // Serves replies longer than `bytes` incrementally (INCR) from now on, instead of only
    // those above the server's maximum request; tests lower it to exercise INCR with short
    // texts. 0 restores the server's limit.
    void set_incr_threshold(std::size_t bytes);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace pm::x11
