// When a frame of painting may start: at the display's pace, and more slowly while the
// clipboard changes in a storm (a program or script copying many times a second), so that
// painting the list does not hold up reading the next change; at the display's pace again as
// soon as the user does something. A clipboard change is painted a moment after it came, so
// that the first changes of a storm, before it is known for one, are painted together.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace pm {

class FramePacing {
public:
    // So many clipboard changes within k_storm_window_ms make a storm; ...
    static constexpr std::size_t k_storm_changes = 8;
    static constexpr std::uint64_t k_storm_window_ms = 250;
    // ... during which frames start at most this often, ...
    static constexpr int k_storm_interval_ms = 250;
    // ... unless the user did something within this time.
    static constexpr std::uint64_t k_user_window_ms = 1000;
    // A frame starts no sooner than this after the last clipboard change.
    static constexpr std::uint64_t k_settle_ms = 8;

    // A clipboard change taken in at `now` (milliseconds of the driver's clock).
    void note_clipboard_change(std::uint64_t now);
    // Input from the user at `now`.
    void note_input(std::uint64_t now);
    // The interval between frames at `now`, given the display's own.
    int interval_ms(std::uint64_t now, int display_interval_ms) const;
    // When the next frame may start, asked at `now`, the last one having started at
    // `last_frame` (none yet: at once).
    std::uint64_t next_frame_at(std::uint64_t now, std::optional<std::uint64_t> last_frame,
                                int display_interval_ms) const;

private:
    // The user did something within k_user_window_ms of `now`.
    bool user_active(std::uint64_t now) const;
    bool in_storm(std::uint64_t now) const;

    // When the last k_storm_changes changes came, as a ring: m_next is the oldest.
    std::array<std::uint64_t, k_storm_changes> m_changes{};
    std::size_t m_next = 0;
    std::size_t m_seen = 0;
    std::uint64_t m_last_change = 0;
    bool m_user_seen = false;
    std::uint64_t m_last_input = 0;
};

}  // namespace pm
