// A vertical scroll bar drawn inside a control: geometry, hit testing, thumb dragging, painting.
//
// The bar works in the control's cairo coordinates (top-left origin, y down) and in whatever
// unit the control scrolls by (list rows, text pixels): `total` units of content, `page` of them
// visible, the first visible one at `pos` (0 .. total - page).
#pragma once

#include <cairo.h>

namespace pm {

class VerticalScrollBar {
public:
    // Width of the bar in pixels.
    static constexpr int k_width = 14;

    enum class Part { None, TrackAbove, Thumb, TrackBelow };

    // Places the bar: left edge, top edge, width and height in cairo coordinates.
    void set_bounds(int x, int y, int width, int height);
    // The content: `total` units, `page` visible, first visible at `pos` (clamped).
    void set_range(int total, int page, int pos);

    // True when the content does not fit, so the bar has something to show.
    bool needed() const { return m_total > m_page && m_page > 0; }
    // The first visible unit, as last set (clamped).
    int position() const { return m_pos; }
    // The largest position: total - page, 0 when everything fits.
    int max_position() const { return m_total > m_page ? m_total - m_page : 0; }
    // True when the point lies on the bar's rectangle, needed or not.
    bool contains(int x, int y) const;

    // The part under a point; Part::None outside the bar or when it is not needed.
    Part hit_test(int x, int y) const;

    // Thumb dragging: begin_drag() at the pointer's y on the thumb; drag_to() gives the
    // position that puts the thumb under the pointer again; end_drag() stops.
    void begin_drag(int y);
    int drag_to(int y) const;
    void end_drag() { m_dragging = false; }
    // True between begin_drag() and end_drag().
    bool dragging() const { return m_dragging; }

    // Paints track and thumb; `enabled` false draws the thumb faded.
    void paint(cairo_t* cr, bool enabled) const;

private:
    struct Span {
        int top;
        int height;
    };
    Span thumb() const;

    int m_x = 0;
    int m_y = 0;
    int m_width = k_width;
    int m_height = 0;
    int m_total = 0;
    int m_page = 0;
    int m_pos = 0;
    bool m_dragging = false;
    int m_grab_offset = 0;  // pointer y minus thumb top when the drag began
};

}  // namespace pm
