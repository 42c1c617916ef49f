// The takeover route: the text Ravlet read whole from a CLIPBOARD owner, kept so that it can be
// served after that owner exits (for programs that never hand their text to a clipboard manager),
// and the watch on an owner that gave CLIPBOARD up just before it may exit.
#pragma once

#include "platform/drivers/shared/clipboard_text.h"

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

namespace pm::x11 {

class ClipboardTakeover {
public:
    using Clock = std::chrono::steady_clock;

    // Watches owners' windows through `display`.
    explicit ClipboardTakeover(Display* display) : m_display(display) {}
    // Stops a watch and wipes the kept text.
    ~ClipboardTakeover();
    ClipboardTakeover(const ClipboardTakeover&) = delete;
    ClipboardTakeover& operator=(const ClipboardTakeover&) = delete;

    // Keeps a copy of `text`, read whole from `owner`, which took CLIPBOARD at `time`
    // (CurrentTime when that is not known), in place of what was kept.
    void takeover_remember(Window owner, Time time, std::string_view text);
    // Wipes the kept text and ends a watch: the text may not come back any more.
    void takeover_forget();

    // The kept text, nullptr when there is none.
    const ClipboardText* takeover_text() const { return m_text.get(); }
    // The owner the kept text was read from, None when none is kept.
    Window takeover_owner() const { return m_text ? m_owner : None; }
    // True when a text is kept and was read from the ownership that began at `owner_time`.
    bool takeover_matches(Time owner_time) const;

    enum class Watch {
        Gone,      // the owner's window is gone already: it has exited
        Watching,  // its window is watched until takeover_deadline()
        Nothing,   // no text is kept: there is nothing to watch for
    };
    // The kept text's owner set None at `none_time`: starts watching its window, because some
    // programs give CLIPBOARD up just before they exit. Gone when the window no longer exists.
    Watch takeover_watch(Time none_time);
    // True while a watch runs.
    bool takeover_watching() const { return m_watching; }
    // The server time the watched owner set None at.
    Time takeover_none_time() const { return m_none_time; }
    // A DestroyNotify: true when it is of the watched window (its owner has exited).
    bool takeover_destroyed(const XDestroyWindowEvent& event) const;
    // When the watch ends without an exit; nothing when none runs.
    std::optional<Clock::time_point> takeover_deadline() const;

private:
    void stop_watch();

    Display* m_display;
    Window m_owner = None;
    Time m_time = CurrentTime;
    std::unique_ptr<ClipboardText> m_text;
    bool m_watching = false;
    Time m_none_time = CurrentTime;
    Clock::time_point m_deadline{};
};

}  // namespace pm::x11
