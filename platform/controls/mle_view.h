// How a multi-line edit shows its TextDocument in its window: line layout with pango, the
// visible part and its scroll bar, positions under the pointer and on neighbouring lines, and
// painting. It keeps no text of its own and handles no messages.
//
// Coordinates are cairo's inside the window (origin top-left, y down, pixels). Positions are
// byte offsets into the document's text; the layout works on the document's display form, one
// pango layout per paragraph (text between line ends), so that an edit lays out again only the
// paragraphs it changed.
#pragma once

#include "platform/controls/control_kit.h"
#include "platform/controls/scroll_bar.h"
#include "platform/controls/text_document.h"
#include "platform/core/control_support.h"
#include "platform/privacy/wiped_text.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pm {

class MleView {
public:
    // The window's size and the styles that shape the view.
    struct Box {
        int width = 0;
        int height = 0;
        bool border = false;      // MLS_BORDER
        bool scroll_bar = false;  // MLS_VSCROLL
        bool wrap = false;        // MLS_WORDWRAP: lines wrap at the text area's width
    };

    // What painting needs besides the text.
    struct PaintState {
        bool enabled = true;
        bool focused = false;
        bool caret_visible = false;
    };

    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };

    MleView();
    ~MleView();
    MleView(const MleView&) = delete;
    MleView& operator=(const MleView&) = delete;

    // Takes the window's size and styles; the layout follows at its next use.
    void set_box(const Box& box);
    // The size and styles last given.
    const Box& box() const { return m_box; }

    // --- Geometry ----------------------------------------------------------------------------
    // The area the text is drawn in (inside border and padding, left of the scroll bar).
    Rect text_area() const;
    // Height of the whole laid-out text in pixels (at least one line).
    int content_height(const TextDocument& doc);
    // The caret of `pos` as a 1-pixel-wide rectangle in window coordinates.
    Rect caret_rect(const TextDocument& doc, std::size_t pos);

    // --- Positions ---------------------------------------------------------------------------
    // The position under a window point (clamped into the text).
    std::size_t position_at(const TextDocument& doc, int x, int y);
    // Start and end of the visual line holding `pos`; the end of a wrapped line is before its
    // last character, so the caret stays on that line.
    std::size_t visual_line_start(const TextDocument& doc, std::size_t pos);
    std::size_t visual_line_end(const TextDocument& doc, std::size_t pos);
    // The position one visual line above (direction -1) or below (+1) `pos`, nearest to the
    // layout x `goal_x` (set from `pos` when negative); past the first or last line: 0 or the end.
    std::size_t line_step(const TextDocument& doc, std::size_t pos, int direction, int& goal_x);
    // One page up (direction -1) or down (+1): scrolls by a page and gives the position a page
    // away from `pos` at `goal_x`.
    std::size_t page_step(const TextDocument& doc, std::size_t pos, int direction, int& goal_x);

    // --- Scrolling ---------------------------------------------------------------------------
    // Pixels of text above the visible part.
    int scroll_y() const { return m_scroll_y; }
    // Scrolls to `y` (clamped); true when the view moved.
    bool scroll_to(const TextDocument& doc, int y);
    // Scrolls by `dy` pixels (clamped); true when the view moved.
    bool scroll_by(const TextDocument& doc, int dy) { return scroll_to(doc, m_scroll_y + dy); }
    // Scrolls the least that shows the caret of `pos`; true when the view moved.
    bool ensure_visible(const TextDocument& doc, std::size_t pos);
    // The scroll bar, placed and ranged for the current text.
    VerticalScrollBar& scroll_bar(const TextDocument& doc);
    // Pixels a Page Up/Down or a click on the track moves.
    int page_height() const;

    // --- Painting ----------------------------------------------------------------------------
    // Field, selection, text, caret, scroll bar and border.
    void paint(cairo_t* cr, const TextDocument& doc, const PaintState& state);

private:
    // One paragraph of the display text: its bytes up to its line end, laid out.
    struct Paragraph {
        std::size_t start = 0;       // display offset of its first byte
        std::size_t length = 0;      // bytes before the line end
        std::size_t end_length = 0;  // bytes of the line end (CR LF, CR or LF); 0 for the last
        LayoutPtr layout;
        int y = 0;  // top, in pixels from the top of the text
        int height = 0;
    };

    // Brings the paragraphs up to the document's text and the box's width; false when pango
    // could not make a layout.
    bool update(const TextDocument& doc);
    // A layout of one paragraph wrapped at `width` pixels (-1: not wrapped); null on failure.
    LayoutPtr make_paragraph_layout(std::string_view text, int width) const;
    // The paragraph holding a display position / a y in text pixels (clamped to the first/last).
    const Paragraph& paragraph_of(std::size_t display_pos) const;
    const Paragraph& paragraph_at_y(int y) const;
    // The caret of a display position in text coordinates (pango units).
    PangoRectangle cursor(std::size_t display_pos) const;
    // The text position under a point in text coordinates (pango units).
    std::size_t hit(const TextDocument& doc, int x, int y) const;
    // The display position turned into a text position on a boundary of the document.
    std::size_t to_text(const TextDocument& doc, std::size_t display_pos) const;
    // Clamps a paragraph-relative position at or after a wrapped line's end back onto that line.
    std::size_t keep_on_line(const TextDocument& doc, const Paragraph& p, PangoLayoutLine* line,
                             std::size_t local_pos) const;
    void paint_selection(cairo_t* cr, const TextDocument& doc, const Paragraph& p, const Rgb& color,
                         bool text_pass) const;

    Box m_box;
    int m_scroll_y = 0;
    int m_scroll_x = 0;  // without word wrap, long lines scroll sideways to follow the caret
    VerticalScrollBar m_bar;

    // Layouts are measured on a small image of their own, so that key handling can ask for
    // positions outside painting; the same layouts are then drawn.
    MeasureContext m_measure;
    std::vector<Paragraph> m_paragraphs;
    WipedText m_laid_out;  // the display text the paragraphs were made from
    std::uint64_t m_layout_version = ~std::uint64_t{0};
    int m_layout_width = -2;
};

}  // namespace pm
