// The clipboard through GNOME Shell's extension: its frames become changes, and publishing
// becomes frames.
#include "platform/drivers/wayland/wayland_shell_clipboard.h"

namespace pm::wayland {

ShellClipboard::ShellClipboard(std::shared_ptr<gnome::ShellChannel> channel, bool paused)
    : m_channel(std::move(channel))
{
    // The extension starts a Ravlet it was asked to start paused as paused; telling it again
    // costs nothing and keeps a resumed driver's connection in step.
    clipboard_pause(paused);
}

void ShellClipboard::clipboard_ready(const std::vector<pollfd>& fds)
{
    m_channel->ready(fds);
    while (auto frame = m_channel->take_frame()) {
        if (frame->kind == gnome::ShellFrame::Show) {
            m_summoned = true;
            continue;
        }
        std::optional<ClipboardText> text;
        if (frame->kind == gnome::ShellFrame::Text && clipboard_text_trim(frame->payload))
            text = std::move(frame->payload);
        else if (frame->kind == gnome::ShellFrame::Latin1) {
            ClipboardText utf8;
            if (clipboard_latin1_to_utf8(frame->payload.view(), utf8))
                text = std::move(utf8);
        }
        // While paused a change is reported without its text, as the other bridges do; the
        // extension reads none then, and a text that came before the pause was taken in.
        if (m_paused)
            text.reset();
        m_changes.push_back(std::move(text));
    }
}

std::optional<std::optional<ClipboardText>> ShellClipboard::clipboard_take_change()
{
    if (m_changes.empty())
        return std::nullopt;
    auto change = std::move(m_changes.front());
    m_changes.pop_front();
    return change;
}

bool ShellClipboard::clipboard_publish(std::string_view text)
{
    if (!m_channel->send(gnome::ShellFrame::Publish, text))
        return false;
    m_published.assign(text);
    return true;
}

bool ShellClipboard::clipboard_forget(std::string_view text)
{
    if (m_published.empty() || m_published.view() != text)
        return false;
    m_published.release();
    return m_channel->send(gnome::ShellFrame::Forget, text);
}

void ShellClipboard::clipboard_pause(bool paused)
{
    m_paused = paused;
    m_channel->send(paused ? gnome::ShellFrame::Pause : gnome::ShellFrame::Resume, {});
}

}  // namespace pm::wayland
