// A vertical scroll bar drawn inside a control: geometry, hit testing, thumb dragging, painting.
#include "platform/controls/scroll_bar.h"

#include "platform/core/control_support.h"

#include <algorithm>
#include <numbers>

namespace pm {

namespace {

// Converts between a scroll position and pixels on a track inside another control. set_bounds and
// set_range supply the numbers; thumb works out the thumb's place from them at each call, and hit
// testing, dragging and painting all use it, so the part drawn is the part hit. begin_drag must
// come before drag_to, which relies on the stored grab offset. drag_to only returns a position and
// leaves moving there to the caller.
constexpr int k_min_thumb = 24;   // a thumb stays large enough to grab
constexpr int k_track_inset = 2;  // gap between the track's ends and the thumb's range
constexpr double k_thumb_margin = 3.0;
constexpr double k_pi = std::numbers::pi;

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // A radius above half the shorter side would make the corner arcs overlap.
    r = std::min({r, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -k_pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, k_pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, k_pi / 2, k_pi);
    cairo_arc(cr, x + r, y + r, r, k_pi, 3 * k_pi / 2);
    cairo_close_path(cr);
}

}  // namespace

void VerticalScrollBar::set_bounds(int x, int y, int width, int height)
{
    m_x = x;
    m_y = y;
    m_width = std::max(0, width);
    m_height = std::max(0, height);
}

void VerticalScrollBar::set_range(int total, int page, int pos)
{
    m_total = std::max(0, total);
    m_page = std::max(0, page);
    // Clamped last, against the new total and page.
    m_pos = std::clamp(pos, 0, max_position());
}

bool VerticalScrollBar::contains(int x, int y) const
{
    return x >= m_x && x < m_x + m_width && y >= m_y && y < m_y + m_height;
}

VerticalScrollBar::Span VerticalScrollBar::thumb() const
{
    const int track = std::max(0, m_height - 2 * k_track_inset);
    // Without anything to scroll the thumb fills the track, and the divisions below are never
    // reached.
    if (!needed() || track == 0)
        return {m_y + k_track_inset, track};
    // The thumb's share of the track is the page's share of the total: track 200, page 250 and
    // total 1000 give 50. The lower limit is capped at the track, because std::clamp needs low <=
    // high; long long keeps the product from overflowing.
    const int size = std::clamp(static_cast<int>(static_cast<long long>(track) * m_page / m_total),
                                std::min(k_min_thumb, track), track);
    const int travel = track - size;
    const int offset = static_cast<int>(static_cast<long long>(travel) * m_pos / max_position());
    return {m_y + k_track_inset + offset, size};
}

VerticalScrollBar::Part VerticalScrollBar::hit_test(int x, int y) const
{
    if (!needed() || !contains(x, y))
        return Part::None;
    const Span t = thumb();
    if (y < t.top)
        return Part::TrackAbove;
    if (y >= t.top + t.height)
        return Part::TrackBelow;
    return Part::Thumb;
}

void VerticalScrollBar::begin_drag(int y)
{
    m_dragging = true;
    // Remembers where on the thumb the pointer took hold, so the thumb doesn't jump to it on the
    // first move.
    m_grab_offset = y - thumb().top;
}

int VerticalScrollBar::drag_to(int y) const
{
    const Span t = thumb();
    const int track = std::max(0, m_height - 2 * k_track_inset);
    const int travel = track - t.height;
    // A thumb as long as the track cannot move, and travel is the divisor below.
    if (travel <= 0)
        return 0;
    const int offset = std::clamp(y - m_grab_offset - (m_y + k_track_inset), 0, travel);
    // Round to the nearest position so the thumb follows the pointer without drifting.
    const long long num = static_cast<long long>(offset) * max_position();
    // Adding half the divisor rounds to nearest: offset 33, travel 100 and a maximum of 250 give
    // 8250 + 50, so 83 instead of 82.
    return std::clamp(static_cast<int>((num + travel / 2) / travel), 0, max_position());
}

void VerticalScrollBar::paint(cairo_t* cr, bool enabled) const
{
    if (m_width <= 0 || m_height <= 0)
        return;
    const Theme& t = theme();
    cairo_save(cr);
    set_source(cr, t.scrollbar_track);
    cairo_rectangle(cr, m_x, m_y, m_width, m_height);
    cairo_fill(cr);
    // A hairline between content and bar, as native bars have.
    cairo_set_line_width(cr, 1.0);
    // The half pixel centres the 1-pixel line on a pixel column, which keeps it sharp.
    cairo_move_to(cr, m_x + 0.5, m_y);
    cairo_line_to(cr, m_x + 0.5, m_y + m_height);
    cairo_set_source_rgba(cr, t.border.r, t.border.g, t.border.b, 0.35);
    cairo_stroke(cr);

    if (needed()) {
        const Span s = thumb();
        const double w = m_width - 2 * k_thumb_margin;
        Rgb c = t.scrollbar_thumb;
        if (m_dragging) {
            c = {c.r * 0.8, c.g * 0.8, c.b * 0.8};
        }
        cairo_set_source_rgba(cr, c.r, c.g, c.b, enabled ? 1.0 : 0.45);
        rounded_rect(cr, m_x + k_thumb_margin + 0.5, s.top, w, s.height, w / 2);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

}  // namespace pm
