// How a multi-line edit shows its text: pango layout, scrolling, hit testing and painting.
#include "platform/controls/mle_view.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace pm {

namespace {

constexpr int k_pad_x = 4;  // between border and text
constexpr int k_pad_y = 3;
// Pango's word wrapping falls back to breaking between characters only after failing to find a
// word break, which costs time quadratic in the length of an unbroken run (about 0.7 s for 16 KB
// of base64 on every keystroke). Text with a run this long wraps between characters throughout.
constexpr std::size_t k_longest_word_wrap = 1000;
// Lines never wrap narrower than this: a window not sized yet (0 wide) would otherwise lay out
// one character per line, which for 16 KB of text takes seconds.
constexpr int k_min_wrap_width = 64;

int to_px(int pango_units) { return static_cast<int>(std::floor(static_cast<double>(pango_units) / PANGO_SCALE)); }
int to_px_up(int pango_units) { return static_cast<int>(std::ceil(static_cast<double>(pango_units) / PANGO_SCALE)); }

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The display position of the character after / before `pos` in valid UTF-8.
std::size_t next_in(const std::string& s, std::size_t pos)
{
    if (pos >= s.size())
        return s.size();
    ++pos;
    while (pos < s.size() && is_continuation(s[pos]))
        ++pos;
    return pos;
}

std::size_t prev_in(const std::string& s, std::size_t pos)
{
    if (pos == 0)
        return 0;
    --pos;
    while (pos > 0 && is_continuation(s[pos]))
        --pos;
    return pos;
}

// True when the line ends where the text goes on without a line end: pango wrapped it.
bool is_wrapped(const std::string& display, PangoLayoutLine* line)
{
    const std::size_t end = static_cast<std::size_t>(line->start_index + line->length);
    if (end >= display.size())
        return false;
    const char c = display[end];
    if (c == '\n' || c == '\r')
        return false;
    // U+2028 and U+2029 end lines too.
    return display.compare(end, 3, "\xE2\x80\xA8") != 0 && display.compare(end, 3, "\xE2\x80\xA9") != 0;
}

// The length of the longest run of bytes without a blank or line end.
std::size_t longest_run(const std::string& text)
{
    std::size_t longest = 0;
    std::size_t run = 0;
    for (char c : text) {
        run = (c == ' ' || c == '\t' || c == '\n' || c == '\r') ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

PangoLayoutLine* line_of(PangoLayout* layout, std::size_t display_pos)
{
    int line_no = 0;
    pango_layout_index_to_line_x(layout, static_cast<int>(display_pos), FALSE, &line_no, nullptr);
    return pango_layout_get_line_readonly(layout, line_no);
}

}  // namespace

MleView::MleView() = default;
MleView::~MleView() = default;

void MleView::set_box(const Box& box)
{
    m_box = box;
    if (m_box.wrap)
        m_scroll_x = 0;
}

// --- Geometry --------------------------------------------------------------------------------

MleView::Rect MleView::text_area() const
{
    const int border = m_box.border ? 1 : 0;
    const int bar = m_box.scroll_bar ? VerticalScrollBar::k_width : 0;
    return {border + k_pad_x, border + k_pad_y, std::max(0, m_box.width - 2 * border - bar - 2 * k_pad_x),
            std::max(0, m_box.height - 2 * border - 2 * k_pad_y)};
}

PangoLayout* MleView::layout(const TextDocument& doc)
{
    const int width = m_box.wrap ? std::max(k_min_wrap_width, text_area().width) : -1;
    if (m_layout && m_layout_version == doc.version() && m_layout_width == width)
        return m_layout.get();
    if (!m_measure) {
        m_measure_surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
        m_measure.reset(cairo_create(m_measure_surface.get()));
    }
    const std::string& text = doc.display_text();
    if (m_layout)
        pango_layout_set_text(m_layout.get(), text.data(), static_cast<int>(text.size()));
    else
        m_layout = make_layout(m_measure.get(), text);
    if (!m_layout)
        return nullptr;
    if (width > 0) {
        pango_layout_set_width(m_layout.get(), width * PANGO_SCALE);
        pango_layout_set_wrap(m_layout.get(),
                              longest_run(text) > k_longest_word_wrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    } else {
        pango_layout_set_width(m_layout.get(), -1);
    }
    m_layout_version = doc.version();
    m_layout_width = width;
    return m_layout.get();
}

int MleView::content_height(const TextDocument& doc)
{
    PangoLayout* lay = layout(doc);
    int w = 0;
    int h = 0;
    if (lay)
        pango_layout_get_pixel_size(lay, &w, &h);
    return std::max(h, line_height());
}

MleView::Rect MleView::caret_rect(const TextDocument& doc, std::size_t pos)
{
    const Rect area = text_area();
    PangoLayout* lay = layout(doc);
    if (!lay)
        return {area.x, area.y, 1, line_height()};
    PangoRectangle strong{};
    pango_layout_get_cursor_pos(lay, static_cast<int>(doc.to_display(pos)), &strong, nullptr);
    return {area.x - m_scroll_x + to_px(strong.x), area.y - m_scroll_y + to_px(strong.y), 1,
            std::max(1, to_px_up(strong.height))};
}

// --- Positions -------------------------------------------------------------------------------

std::size_t MleView::to_text(const TextDocument& doc, std::size_t display_pos) const
{
    return doc.snap(doc.from_display(display_pos));
}

std::size_t MleView::keep_on_line(const TextDocument& doc, PangoLayoutLine* line, std::size_t display_pos) const
{
    const std::string& display = doc.display_text();
    if (!line || !is_wrapped(display, line))
        return display_pos;
    const auto start = static_cast<std::size_t>(line->start_index);
    const auto end = static_cast<std::size_t>(line->start_index + line->length);
    if (display_pos >= end && end > start)
        return prev_in(display, end);
    return display_pos;
}

std::size_t MleView::position_at(const TextDocument& doc, int x, int y)
{
    PangoLayout* lay = layout(doc);
    if (!lay)
        return 0;
    const Rect area = text_area();
    int index = 0;
    int trailing = 0;
    pango_layout_xy_to_index(lay, (x - area.x + m_scroll_x) * PANGO_SCALE, (y - area.y + m_scroll_y) * PANGO_SCALE,
                             &index, &trailing);
    const std::string& display = doc.display_text();
    auto pos = static_cast<std::size_t>(std::max(0, index));
    for (; trailing > 0; --trailing)
        pos = next_in(display, pos);
    return to_text(doc, keep_on_line(doc, line_of(lay, static_cast<std::size_t>(std::max(0, index))), pos));
}

std::size_t MleView::visual_line_start(const TextDocument& doc, std::size_t pos)
{
    PangoLayout* lay = layout(doc);
    PangoLayoutLine* line = lay ? line_of(lay, doc.to_display(pos)) : nullptr;
    return line ? to_text(doc, static_cast<std::size_t>(line->start_index)) : doc.line_start(pos);
}

std::size_t MleView::visual_line_end(const TextDocument& doc, std::size_t pos)
{
    PangoLayout* lay = layout(doc);
    PangoLayoutLine* line = lay ? line_of(lay, doc.to_display(pos)) : nullptr;
    if (!line)
        return doc.line_end(pos);
    const auto end = static_cast<std::size_t>(line->start_index + line->length);
    return to_text(doc, keep_on_line(doc, line, end));
}

std::size_t MleView::line_step(const TextDocument& doc, std::size_t pos, int lines, int& goal_x)
{
    PangoLayout* lay = layout(doc);
    if (!lay || lines == 0)
        return pos;
    PangoRectangle strong{};
    pango_layout_get_cursor_pos(lay, static_cast<int>(doc.to_display(pos)), &strong, nullptr);
    if (goal_x < 0)
        goal_x = strong.x;
    int height = 0;
    pango_layout_get_size(lay, nullptr, &height);

    // Step from line to line through the y just beyond the current line's edge.
    int y_top = strong.y;
    int y_bottom = strong.y + strong.height;
    int index = 0;
    int trailing = 0;
    for (int i = 0; i < std::abs(lines); ++i) {
        const int y = lines < 0 ? y_top - 1 : y_bottom;
        if (y < 0)
            return 0;
        if (y >= height)
            return doc.size();
        pango_layout_xy_to_index(lay, goal_x, y, &index, &trailing);
        // The line's own extents give the next step's edges.
        PangoLayoutIter* it = pango_layout_get_iter(lay);
        do {
            PangoRectangle logical{};
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            if (y >= logical.y && y < logical.y + logical.height) {
                y_top = logical.y;
                y_bottom = logical.y + logical.height;
                break;
            }
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
    }
    const std::string& display = doc.display_text();
    auto target = static_cast<std::size_t>(std::max(0, index));
    for (; trailing > 0; --trailing)
        target = next_in(display, target);
    return to_text(doc, keep_on_line(doc, line_of(lay, static_cast<std::size_t>(std::max(0, index))), target));
}

std::size_t MleView::page_step(const TextDocument& doc, std::size_t pos, int direction, int& goal_x)
{
    PangoLayout* lay = layout(doc);
    if (!lay)
        return pos;
    PangoRectangle strong{};
    pango_layout_get_cursor_pos(lay, static_cast<int>(doc.to_display(pos)), &strong, nullptr);
    if (goal_x < 0)
        goal_x = strong.x;
    const int page = page_height();
    scroll_by(doc, direction * page);

    const int height = content_height(doc);
    const int y = to_px(strong.y) + to_px(strong.height) / 2 + direction * page;
    if (y < 0)
        return direction < 0 ? 0 : pos;
    if (y >= height)
        return doc.size();
    const Rect area = text_area();
    return position_at(doc, area.x - m_scroll_x + to_px(goal_x), area.y - m_scroll_y + y);
}

// --- Scrolling -------------------------------------------------------------------------------

int MleView::page_height() const
{
    return std::max(line_height(), text_area().height - line_height());
}

bool MleView::scroll_to(const TextDocument& doc, int y)
{
    if (y <= 0) {  // the top needs no layout
        const bool moved = m_scroll_y != 0;
        m_scroll_y = 0;
        return moved;
    }
    const int max_y = std::max(0, content_height(doc) - text_area().height);
    const int clamped = std::clamp(y, 0, max_y);
    const bool moved = clamped != m_scroll_y;
    m_scroll_y = clamped;
    return moved;
}

bool MleView::ensure_visible(const TextDocument& doc, std::size_t pos)
{
    const Rect area = text_area();
    if (area.width <= 0 || area.height <= 0)
        return false;  // nothing shows yet: the view is placed when the window has a size
    const Rect caret = caret_rect(doc, pos);
    // In layout coordinates.
    const int cx = caret.x - area.x + m_scroll_x;
    const int cy = caret.y - area.y + m_scroll_y;
    int y = m_scroll_y;
    if (cy + caret.height > y + area.height)
        y = cy + caret.height - area.height;
    if (cy < y)
        y = cy;
    bool moved = false;
    if (!m_box.wrap) {
        int x = m_scroll_x;
        if (cx < x)
            x = std::max(0, cx - area.width / 4);
        else if (cx >= x + area.width)
            x = cx - area.width * 3 / 4;
        moved = x != m_scroll_x;
        m_scroll_x = x;
    }
    return scroll_to(doc, y) || moved;
}

VerticalScrollBar& MleView::scroll_bar(const TextDocument& doc)
{
    const int border = m_box.border ? 1 : 0;
    m_bar.set_bounds(m_box.width - border - VerticalScrollBar::k_width, border, VerticalScrollBar::k_width,
                     m_box.height - 2 * border);
    m_bar.set_range(content_height(doc), text_area().height, m_scroll_y);
    return m_bar;
}

// --- Painting --------------------------------------------------------------------------------

void MleView::paint_selection(cairo_t* cr, const TextDocument& doc, const Rgb& color, bool text_pass)
{
    PangoLayout* lay = layout(doc);
    if (!lay || !doc.has_selection())
        return;
    const std::string& display = doc.display_text();
    const auto ds = static_cast<int>(doc.to_display(doc.selection_start()));
    const auto de = static_cast<int>(doc.to_display(doc.selection_end()));
    const double mark = std::max(3, line_height() / 3);  // a selected line end shows as a sliver

    cairo_new_path(cr);
    PangoLayoutIter* it = pango_layout_get_iter(lay);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        const int ls = line->start_index;
        const int le = ls + line->length;
        if (ls > de)
            break;
        PangoRectangle logical{};
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        const double y = to_px(logical.y);
        const double h = to_px_up(logical.y + logical.height) - y;
        const int s = std::max(ds, ls);
        const int e = std::min(de, le);
        if (s < e) {
            int* ranges = nullptr;
            int n = 0;
            pango_layout_line_get_x_ranges(line, s, e, &ranges, &n);
            for (int i = 0; i < n; ++i) {
                const double x0 = to_px(ranges[2 * i]);
                const double x1 = to_px_up(ranges[2 * i + 1]);
                cairo_rectangle(cr, x0, y, x1 - x0, h);
            }
            g_free(ranges);
        }
        if (ds <= le && de > le && !is_wrapped(display, line))
            cairo_rectangle(cr, to_px_up(logical.x + logical.width), y, mark, h);
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);

    if (text_pass) {
        // Selected text is drawn again in the selection's text colour, clipped to the highlight.
        cairo_save(cr);
        cairo_clip(cr);
        set_source(cr, color);
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout(cr, lay);
        cairo_restore(cr);
    } else {
        set_source(cr, color);
        cairo_fill(cr);
    }
}

// Steps: 1 the field, 2 selection, text and caret clipped to the inside, 3 the scroll bar,
// 4 the border (in the focus colour while focused).
void MleView::paint(cairo_t* cr, const TextDocument& doc, const PaintState& state)
{
    const Theme& t = theme();
    const int w = m_box.width;
    const int h = m_box.height;
    const int border = m_box.border ? 1 : 0;
    const int bar = m_box.scroll_bar ? VerticalScrollBar::k_width : 0;
    const Rect area = text_area();

    set_source(cr, state.enabled ? t.field : t.window);  // 1
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);

    PangoLayout* lay = layout(doc);  // 2
    if (lay) {
        cairo_save(cr);
        cairo_rectangle(cr, border, border, std::max(0, w - 2 * border - bar), std::max(0, h - 2 * border));
        cairo_clip(cr);
        cairo_translate(cr, area.x - m_scroll_x, area.y - m_scroll_y);
        const bool show_selection = state.enabled && doc.has_selection();
        if (show_selection)
            paint_selection(cr, doc, state.focused ? t.selection : t.selection_unfocused, false);
        set_source(cr, state.enabled ? t.text : t.disabled_text);
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout(cr, lay);
        if (show_selection && state.focused)
            paint_selection(cr, doc, t.selection_text, true);
        if (state.enabled && state.focused && state.caret_visible) {
            PangoRectangle strong{};
            pango_layout_get_cursor_pos(lay, static_cast<int>(doc.to_display(doc.caret())), &strong, nullptr);
            cairo_rectangle(cr, to_px(strong.x), to_px(strong.y), 1, std::max(1, to_px_up(strong.height)));
            set_source(cr, t.text);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }

    if (m_box.scroll_bar)  // 3
        scroll_bar(doc).paint(cr, state.enabled);

    if (border) {  // 4
        cairo_set_line_width(cr, 1.0);
        cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
        set_source(cr, state.focused && state.enabled ? t.focus_ring : t.border);
        cairo_stroke(cr);
    }
}

}  // namespace pm
