// The clipboard on GNOME, where mutter offers no data-control protocol: Ravlet's GNOME Shell
// extension watches the shell's selection and sends each new text over the private channel it
// started Ravlet with (platform/drivers/gnome/shell_channel.h); publishing and forgetting go back
// the same way. The extension keeps the rules the data-control clipboard keeps (the hint first,
// the cap, the deadline, a secret owner's text and mutter's copy of it never sent), so here a
// text is only trimmed at its NUL and checked against the limit again.
#pragma once

#include "platform/drivers/gnome/shell_channel.h"
#include "platform/drivers/wayland/wayland_clipboard_bridge.h"

#include <deque>
#include <memory>
#include <utility>

namespace pm::wayland {

class ShellClipboard : public ClipboardBridge {
public:
    // Reads and writes through `channel`, which outlives the Wayland connections (it is the
    // shell's, not the compositor's); paused, the extension is told to read nothing.
    ShellClipboard(std::shared_ptr<gnome::ShellChannel> channel, bool paused);
    ~ShellClipboard() override = default;

    void clipboard_poll_fds(std::vector<pollfd>& fds) const override { m_channel->poll_fds(fds); }
    void clipboard_ready(const std::vector<pollfd>& fds) override;
    // The extension keeps every read's deadline; nothing waits here.
    std::optional<Clock::time_point> clipboard_deadline() const override { return std::nullopt; }
    void clipboard_timeouts(Clock::time_point) override {}
    void clipboard_events_dispatched() override {}
    bool clipboard_reading() const override { return false; }
    std::optional<std::optional<ClipboardText>> clipboard_take_change() override;
    bool clipboard_publish(std::string_view text) override;
    bool clipboard_forget(std::string_view text) override;
    void clipboard_pause(bool paused) override;
    bool clipboard_take_summon() override { return std::exchange(m_summoned, false); }
    bool clipboard_lost() const override { return m_channel->closed(); }

private:
    std::shared_ptr<gnome::ShellChannel> m_channel;
    std::deque<std::optional<ClipboardText>> m_changes;
    ClipboardText m_published;  // the text we made the clipboard's last
    bool m_paused = false;
    bool m_summoned = false;  // the extension asked for the window since the driver last looked
};

}  // namespace pm::wayland
