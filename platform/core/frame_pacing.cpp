// Frame pacing: the display's pace, or the slower storm pace while the clipboard floods.
#include "platform/core/frame_pacing.h"

#include <algorithm>

namespace pm {

void FramePacing::note_clipboard_change(std::uint64_t now)
{
    m_changes[m_next] = now;
    m_next = (m_next + 1) % m_changes.size();
    m_seen = std::min(m_seen + 1, m_changes.size());
    m_last_change = now;
}

void FramePacing::note_input(std::uint64_t now)
{
    m_user_seen = true;
    m_last_input = now;
}

bool FramePacing::user_active(std::uint64_t now) const { return m_user_seen && now <= m_last_input + k_user_window_ms; }

bool FramePacing::in_storm(std::uint64_t now) const
{
    if (m_seen < m_changes.size())
        return false;
    // m_next holds the oldest of the last k_storm_changes changes.
    const std::uint64_t oldest = m_changes[m_next];
    return now <= oldest + k_storm_window_ms;
}

int FramePacing::interval_ms(std::uint64_t now, int display_interval_ms) const
{
    // What the user does shows at the display's pace, storm or not.
    if (user_active(now))
        return display_interval_ms;
    if (!in_storm(now))
        return display_interval_ms;
    return std::max(display_interval_ms, k_storm_interval_ms);
}

std::uint64_t FramePacing::next_frame_at(std::uint64_t now, std::optional<std::uint64_t> last_frame,
                                         int display_interval_ms) const
{
    // The interval is the one that holds now, not when the last frame started: a storm is
    // known only after its first changes, and the frame after them must already wait.
    std::uint64_t at =
        last_frame ? *last_frame + static_cast<std::uint64_t>(std::max(interval_ms(now, display_interval_ms), 0)) : 0;
    if (m_seen > 0 && !user_active(now))
        at = std::max(at, m_last_change + k_settle_ms);
    return at;
}

}  // namespace pm
