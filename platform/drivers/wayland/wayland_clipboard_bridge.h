// What the Wayland driver asks of its clipboard, whichever way the compositor lets a background
// program see copies: a data-control protocol (wayland_clipboard.h), or GNOME Shell's extension
// over its private channel (wayland_shell_clipboard.h). The driver's loop polls its descriptors,
// keeps its deadlines and takes its changes; nothing here waits on a peer.
#pragma once

#include "platform/drivers/shared/clipboard_text.h"

#include <poll.h>

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

namespace pm::wayland {

class ClipboardBridge {
public:
    using Clock = std::chrono::steady_clock;

    // Closes every descriptor and wipes every copy of clipboard text.
    virtual ~ClipboardBridge() = default;

    // Appends the descriptors of transfers in flight with the events they wait for.
    virtual void clipboard_poll_fds(std::vector<pollfd>& fds) const = 0;
    // Acts on the descriptors poll() found ready.
    virtual void clipboard_ready(const std::vector<pollfd>& fds) = 0;
    // The next deadline of a transfer; nothing when none runs.
    virtual std::optional<Clock::time_point> clipboard_deadline() const = 0;
    // Drops the transfers whose time ran out at `now`.
    virtual void clipboard_timeouts(Clock::time_point now) = 0;
    // Acts on what the compositor's events that arrived together brought.
    virtual void clipboard_events_dispatched() = 0;
    // True while a change is on its way (its text is being asked for or read).
    virtual bool clipboard_reading() const = 0;
    // The oldest change read to its end and not taken yet: the outer optional is empty when none
    // waits; the inner one is empty when the change brings no text that may be taken.
    virtual std::optional<std::optional<ClipboardText>> clipboard_take_change() = 0;
    // Makes `text` the clipboard's, served by this program. False when that cannot be done any more.
    virtual bool clipboard_publish(std::string_view text) = 0;
    // `text` is never served again; true when the clipboard was cleared for it.
    virtual bool clipboard_forget(std::string_view text) = 0;
    // While paused, no text is read (a change is reported without text); resuming reads nothing
    // until the next change.
    virtual void clipboard_pause(bool paused) = 0;
    // True once after the bridge's peer asked to show Ravlet's window (GNOME's extension, for a
    // second start or its summon key). A data-control device never asks.
    virtual bool clipboard_take_summon() { return false; }
    // True when the bridge is gone for good (the extension closed its channel): the driver
    // then ends as when its display is lost. A data-control device never is.
    virtual bool clipboard_lost() const { return false; }
};

}  // namespace pm::wayland
