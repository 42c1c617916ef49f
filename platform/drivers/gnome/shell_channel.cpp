// The channel to the GNOME Shell extension: framing over two non-blocking pipe ends.
#include "platform/drivers/gnome/shell_channel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pm::gnome {

namespace {

// Carries frames between Ravlet and the shell over two pipe ends named in an environment variable.
// A frame is one kind byte, a four-byte little-endian payload length and the payload. The owner
// polls what poll_fds() adds, hands the results to ready(), then drains take_frame(); send()
// queues a frame and writes what the pipe accepts at once. End of file, a hard error or a
// malformed head closes both directions for good.
constexpr const char* k_channel_variable = "RAVLET_SHELL_CHANNEL";
constexpr std::size_t k_head = 5;

// F_GETFD changes nothing and fails when the number names no open descriptor.
bool open_descriptor(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

// The extension starts Ravlet with the channel on its standard input and output; they move to
// descriptors of their own, and /dev/null takes their place, so that nothing Ravlet or a library
// writes to its output ever reaches the shell as a frame.
int keep_apart(int fd)
{
    // The lower bound of 3 keeps the copy off the standard descriptors, even if one of them is
    // free.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (moved < 0)
        return -1;
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        // dup2 does not carry O_CLOEXEC over, so child processes inherit /dev/null in this place.
        dup2(null, fd);
        close(null);
    }
    return moved;
}

// Lists the kinds accepted from the shell. A new incoming kind must be added here, or its first
// frame closes the channel.
bool known_kind(std::uint8_t kind)
{
    return kind == static_cast<std::uint8_t>(ShellFrame::Text) ||
           kind == static_cast<std::uint8_t>(ShellFrame::Latin1) ||
           kind == static_cast<std::uint8_t>(ShellFrame::NoText) || kind == static_cast<std::uint8_t>(ShellFrame::Show);
}

}  // namespace

std::unique_ptr<ShellChannel> ShellChannel::from_environment()
{
    const char* value = std::getenv(k_channel_variable);
    if (!value || !*value)
        return nullptr;
    char* end = nullptr;
    const long in = std::strtol(value, &end, 10);
    long out = -1;
    if (end && *end == ',')
        out = std::strtol(end + 1, &end, 10);
    // "0,1" gives in 0 and out 1 with end on the terminator. A lone "0" passes this test with out
    // still -1 and is refused by open_descriptor(). This must be computed before unsetenv, as end
    // points into the variable's value.
    const bool well_formed = end && *end == '\0' && in != out;
    unsetenv(k_channel_variable);
    if (!well_formed || !open_descriptor(static_cast<int>(in)) || !open_descriptor(static_cast<int>(out)))
        return nullptr;
    const int in_fd = keep_apart(static_cast<int>(in));
    const int out_fd = keep_apart(static_cast<int>(out));
    if (in_fd < 0 || out_fd < 0) {
        if (in_fd >= 0)
            close(in_fd);
        if (out_fd >= 0)
            close(out_fd);
        return nullptr;
    }
    // read_some() reads until EAGAIN, so a blocking descriptor would hang it once the pipe is
    // empty.
    for (int fd : {in_fd, out_fd})
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<ShellChannel>(new ShellChannel(in_fd, out_fd));
}

ShellChannel::~ShellChannel() { close_channel(); }

// Safe to repeat, as the destructor does, because the descriptors become -1. m_frames is left
// alone, so frames already received can still be taken.
void ShellChannel::close_channel()
{
    m_closed = true;
    if (m_in >= 0)
        close(m_in);
    if (m_out >= 0)
        close(m_out);
    m_in = m_out = -1;
    m_read.release();
    m_unsent.clear();
    m_sent = 0;
}

void ShellChannel::poll_fds(std::vector<pollfd>& fds) const
{
    if (m_closed)
        return;
    fds.push_back({m_in, POLLIN, 0});
    // Asked for only while something is queued: an idle pipe is nearly always writable, and poll
    // would return at once each time.
    if (!m_unsent.empty())
        fds.push_back({m_out, POLLOUT, 0});
}

void ShellChannel::ready(const std::vector<pollfd>& fds)
{
    for (const pollfd& p : fds) {
        if (m_closed)
            return;
        // Any revents counts, so a hang-up without data also reaches read(), which then reports
        // the end of file.
        if (p.fd == m_in && p.revents)
            read_some();
        else if (p.fd == m_out && p.revents)
            write_some();
    }
}

void ShellChannel::read_some()
{
    // 1. Everything the pipe holds, into the wiped buffer (a frame's payload is a text).
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(m_in, chunk, sizeof chunk);
        if (n > 0) {
            m_read.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        const bool eof = n == 0;
        const int error = errno;
        explicit_bzero(chunk, sizeof chunk);
        if (eof || (error != EAGAIN && error != EINTR)) {
            close_channel();
            return;
        }
        if (error == EAGAIN)
            break;
    }
    // 2. The whole frames in it; a kind we do not know or a length past the limit breaks the
    //    channel: the shell's part is not ours.
    std::size_t at = 0;
    // With payloads of 3 and 10 bytes and 17 bytes buffered, the first frame moves at to 8. The
    // second has its head but only 4 of its 10 bytes, so the loop stops and its 9 bytes wait for
    // the next read.
    while (m_read.size() - at >= k_head) {
        const auto* head = reinterpret_cast<const unsigned char*>(m_read.c_str() + at);
        const std::uint32_t length = head[1] | head[2] << 8 | head[3] << 16 | static_cast<std::uint32_t>(head[4]) << 24;
        // Checked before waiting for the payload, so a bad length cannot make the buffer grow
        // towards it.
        if (!known_kind(head[0]) || length >= k_payload_limit) {
            close_channel();
            return;
        }
        if (m_read.size() - at - k_head < length)
            break;
        m_frames.push_back(
            {static_cast<ShellFrame>(head[0]), ClipboardText(m_read.view().substr(at + k_head, length))});
        at += k_head + length;
    }
    m_read.replace(0, at, {});
}

// True means queued or written, not received. A payload of 300 bytes gets the length bytes 0x2c,
// 0x01, 0, 0.
bool ShellChannel::send(ShellFrame kind, std::string_view payload)
{
    if (m_closed || payload.size() >= k_payload_limit)
        return false;
    const auto size = static_cast<std::uint32_t>(payload.size());
    const char head[k_head] = {static_cast<char>(kind), static_cast<char>(size & 0xff),
                               static_cast<char>((size >> 8) & 0xff), static_cast<char>((size >> 16) & 0xff),
                               static_cast<char>(size >> 24)};
    ClipboardText frame;
    frame.reserve(k_head + payload.size());
    frame.append(head, k_head);
    frame.append(payload);
    m_unsent.push_back(std::move(frame));
    write_some();
    return !m_closed;
}

// m_sent counts the bytes of the front frame already written. If 65536 of 70000 bytes fit, the
// remaining 4464 go out on a later POLLOUT, and no other frame can slip in between.
void ShellChannel::write_some()
{
    while (!m_unsent.empty()) {
        const ClipboardText& frame = m_unsent.front();
        const ssize_t n = ::write(m_out, frame.c_str() + m_sent, frame.size() - m_sent);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Closing clears the queue that frame refers into, so the function must return
            // straight after.
            if (errno != EAGAIN)
                close_channel();
            return;
        }
        m_sent += static_cast<std::size_t>(n);
        if (m_sent == frame.size()) {
            m_unsent.pop_front();
            m_sent = 0;
        }
    }
}

// Hands frames out in the order they arrived, also after the channel has closed.
std::optional<ShellChannel::Frame> ShellChannel::take_frame()
{
    if (m_frames.empty())
        return std::nullopt;
    Frame frame = std::move(m_frames.front());
    m_frames.pop_front();
    return frame;
}

}  // namespace pm::gnome
