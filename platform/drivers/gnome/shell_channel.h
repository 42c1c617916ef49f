// The private channel between Ravlet and its GNOME Shell extension: the two pipe ends the
// extension gave Ravlet when it started it (named by RAVLET_SHELL_CHANNEL as "IN,OUT"), which no
// other program holds. Frames go both ways, each one byte of kind, the payload's length (four
// bytes, little-endian) and the payload; clipboard text travels nowhere else, never on the
// session bus. Every read and write is non-blocking, and every buffer that held a text is wiped.
#pragma once

#include "platform/drivers/shared/clipboard_text.h"

#include <poll.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace pm::gnome {

// The kinds of frame, as the extension (data/gnome-shell/ravlet_shell.js) names them.
enum class ShellFrame : std::uint8_t {
    Text = 'T',     // from the shell: the clipboard's new text, UTF-8
    Latin1 = 'L',   // from the shell: the clipboard's new text, Latin-1 (X's STRING)
    NoText = 'N',   // from the shell: the clipboard changed, with no text that may be taken
    Show = 'S',     // from the shell: show the main window (a second start, the summon key)
    Publish = 'P',  // to the shell: make this text the clipboard's
    Forget = 'F',   // to the shell: this text must not be served any more
    Pause = 'Z',    // to the shell: read no text until resumed
    Resume = 'R',   // to the shell: read texts again
};

class ShellChannel {
public:
    // A frame's payload is below this (the text limit: a longer text is refused before it).
    static constexpr std::size_t k_payload_limit = k_clipboard_text_limit;

    struct Frame {
        ShellFrame kind;
        ClipboardText payload;
    };

    // The channel RAVLET_SHELL_CHANNEL names, its variable then unset (a child Ravlet starts must
    // not take it for its own); nullptr when there is none or it names no open descriptors.
    static std::unique_ptr<ShellChannel> from_environment();
    // Closes both ends and wipes every buffer.
    ~ShellChannel();
    ShellChannel(const ShellChannel&) = delete;
    ShellChannel& operator=(const ShellChannel&) = delete;

    // Appends the descriptors with the events they wait for (the write end only while frames wait).
    void poll_fds(std::vector<pollfd>& fds) const;
    // Reads and writes what poll() found ready.
    void ready(const std::vector<pollfd>& fds);
    // The oldest frame read whole, nothing when none waits.
    std::optional<Frame> take_frame();
    // Queues a frame to the shell; false when the channel is closed or the payload too long.
    bool send(ShellFrame kind, std::string_view payload);
    // The shell closed its end, or broke the framing: nothing more comes.
    bool closed() const { return m_closed; }

private:
    ShellChannel(int in, int out) : m_in(in), m_out(out) {}
    void read_some();
    void write_some();
    void close_channel();

    int m_in = -1;
    int m_out = -1;
    bool m_closed = false;
    ClipboardText m_read;  // bytes read and not yet a whole frame
    std::deque<Frame> m_frames;
    std::deque<ClipboardText> m_unsent;  // whole frames, the first perhaps partly written
    std::size_t m_sent = 0;              // bytes of the first already written
};

}  // namespace pm::gnome
