// How a multi-line edit shows its text: a pango layout per paragraph, scrolling, hit testing and
// painting.
#include "platform/controls/mle_view.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace pm {

namespace {

// Widths and heights in this code are whole window pixels, while Pango answers in units of
// 1/PANGO_SCALE pixel; to_px and to_px_up convert between them, and names without such a call need
// checking before they are mixed.
constexpr int k_pad_x = 4;  // between border and text
constexpr int k_pad_y = 3;
// Pango's word wrapping falls back to breaking between characters only after failing to find a
// word break, which costs time quadratic in the length of an unbroken run (about 0.7 s for 16 KB
// of base64 on every keystroke). A paragraph with a run this long wraps between characters.
constexpr std::size_t k_longest_word_wrap = 1000;
// Lines never wrap narrower than this: a window not sized yet (0 wide) would otherwise lay out
// one character per line, which for 16 KB of text takes seconds.
constexpr int k_min_wrap_width = 64;

// Rounds towards minus infinity, also below zero: -1 unit becomes pixel -1, where integer division
// would give 0 and make a point just above the text look as if it were on the first row.
int to_px(int pango_units) { return static_cast<int>(std::floor(static_cast<double>(pango_units) / PANGO_SCALE)); }
// The counterpart for bottom and right edges: 1.5 pixels (1536 units) starts at pixel 1 with to_px
// and ends at pixel 2 here, so a partly covered pixel is included.
int to_px_up(int pango_units) { return static_cast<int>(std::ceil(static_cast<double>(pango_units) / PANGO_SCALE)); }

// UTF-8 continuation bytes have the top bits 10. In C3 A9 the second byte masks to 0x80 and is
// skipped, so the stepping functions below stop only at the start of a character or at an end of
// the text.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The display position of the character after / before `pos` in valid UTF-8.
std::size_t next_in(std::string_view s, std::size_t pos)
{
    if (pos >= s.size())
        return s.size();
    ++pos;
    while (pos < s.size() && is_continuation(s[pos]))
        ++pos;
    return pos;
}

std::size_t prev_in(std::string_view s, std::size_t pos)
{
    if (pos == 0)
        return 0;
    --pos;
    while (pos > 0 && is_continuation(s[pos]))
        --pos;
    return pos;
}

// The length of the longest run of bytes without a blank.
std::size_t longest_run(std::string_view text)
{
    std::size_t longest = 0;
    std::size_t run = 0;
    for (char c : text) {
        // Counts bytes, not characters, and only space and tab end a run.
        run = (c == ' ' || c == '\t') ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// Bytes of the line end at `pos`: CR LF, CR or LF.
std::size_t line_end_length(std::string_view s, std::size_t pos)
{
    // CR LF counts as one line end of 2 bytes, so that it does not produce an empty paragraph
    // between the CR and the LF.
    if (s[pos] == '\r')
        return pos + 1 < s.size() && s[pos + 1] == '\n' ? 2 : 1;
    return s[pos] == '\n' ? 1 : 0;
}

// The visual line holding a byte offset of the paragraph. At a wrap point the offset belongs to
// the line that starts there, not to the one that ends there. The line belongs to the layout, so
// it must not be freed or kept beyond the layout's life.
PangoLayoutLine* line_at(PangoLayout* layout, std::size_t local_pos)
{
    int line_no = 0;
    pango_layout_index_to_line_x(layout, static_cast<int>(local_pos), FALSE, &line_no, nullptr);
    return pango_layout_get_line_readonly(layout, line_no);
}

}  // namespace

MleView::MleView() = default;
MleView::~MleView() = default;

void MleView::set_box(const Box& box)
{
    // The layouts are not dropped here: update() compares the wrap width and rebuilds them if it
    // changed. Wrapped text fits the width, so a sideways scroll left from unwrapped mode would
    // only hide its start.
    m_box = box;
    if (m_box.wrap)
        m_scroll_x = 0;
}

// --- Layout ----------------------------------------------------------------------------------

MleView::Rect MleView::text_area() const
{
    // With a border and no scroll bar, a box 200 wide gives x = 5 and width 200 - 2 - 8 = 190. A
    // box too small for its padding gives 0, never a negative size.
    const int border = m_box.border ? 1 : 0;
    const int bar = m_box.scroll_bar ? VerticalScrollBar::k_width : 0;
    return {border + k_pad_x, border + k_pad_y, std::max(0, m_box.width - 2 * border - bar - 2 * k_pad_x),
            std::max(0, m_box.height - 2 * border - 2 * k_pad_y)};
}

LayoutPtr MleView::make_paragraph_layout(std::string_view text, int width) const
{
    LayoutPtr layout = make_layout(m_measure.get(), text);
    // The width is -1 when the text does not wrap; the layout then keeps Pango's default of no
    // width limit.
    if (layout && width > 0) {
        pango_layout_set_width(layout.get(), width * PANGO_SCALE);
        pango_layout_set_wrap(layout.get(),
                              longest_run(text) > k_longest_word_wrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    }
    return layout;
}

// Brings m_paragraphs in line with the document and the wrap width. The functions that read
// paragraphs or the cursor position rely on a successful call first: after it there is at least
// one paragraph and each has a layout. On false, callers must use their fallback and not touch the
// paragraphs.
bool MleView::update(const TextDocument& doc)
{
    const int width = m_box.wrap ? std::max(k_min_wrap_width, text_area().width) : -1;
    if (!m_paragraphs.empty() && m_layout_version == doc.version() && m_layout_width == width)
        return true;
    const std::string_view text = doc.display_text();

    // 1. Split the display text at line ends.
    std::vector<Paragraph> fresh;
    // "a\r\nb" gives a paragraph at 0 (length 1, line end 2) and one at 3. The loop adds a
    // paragraph after the last line end too, so empty text and text ending in a line end both
    // finish with an empty paragraph where the caret can stand.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find_first_of("\r\n", start);
        Paragraph p;
        p.start = start;
        if (end == std::string::npos) {
            p.length = text.size() - start;
            fresh.push_back(std::move(p));
            break;
        }
        p.length = end - start;
        p.end_length = line_end_length(text, end);
        fresh.push_back(std::move(p));
        start = end + fresh.back().end_length;
    }

    // 2. Keep the layouts of the paragraphs before and after the edit.
    if (width == m_layout_width) {
        const std::string_view before(m_laid_out);
        const std::string_view after(text);
        auto same = [&](const Paragraph& old_p, const Paragraph& new_p) {
            // Compares contents, not offsets, so paragraphs that merely moved keep their layouts.
            // The check for a layout matters after a failed update: layouts it had already moved
            // out are null in the old list and must be made again.
            return old_p.layout && before.substr(old_p.start, old_p.length) == after.substr(new_p.start, new_p.length);
        };
        auto take = [](Paragraph& from, Paragraph& to) {
            to.layout = std::move(from.layout);
            to.height = from.height;
        };
        const std::size_t old_n = m_paragraphs.size();
        const std::size_t new_n = fresh.size();
        std::size_t prefix = 0;
        while (prefix < old_n && prefix < new_n && same(m_paragraphs[prefix], fresh[prefix])) {
            take(m_paragraphs[prefix], fresh[prefix]);
            ++prefix;
        }
        // The bounds stop the suffix from running into the prefix, so no paragraph is taken twice.
        // If an edit splits the third of five paragraphs, the first two and last two keep their
        // layouts and only the two new ones are laid out.
        for (std::size_t k = 1; k <= old_n - prefix && k <= new_n - prefix; ++k) {
            if (!same(m_paragraphs[old_n - k], fresh[new_n - k]))
                break;
            take(m_paragraphs[old_n - k], fresh[new_n - k]);
        }
    }

    // 3. Lay out the others and stack them all.
    int y = 0;
    for (Paragraph& p : fresh) {
        if (!p.layout) {
            p.layout = make_paragraph_layout(std::string_view(text).substr(p.start, p.length), width);
            if (!p.layout)
                return false;
            int w = 0;
            pango_layout_get_pixel_size(p.layout.get(), &w, &p.height);
            // At least one pixel each, so that no two paragraphs share a y and the search in
            // paragraph_at_y stays unambiguous.
            p.height = std::max(p.height, 1);
        }
        // Offsets are computed anew for reused paragraphs as well, since an edit above may have
        // changed the height of what precedes them.
        p.y = y;
        y += p.height;
    }
    // Reached only when each paragraph has its layout. Text, version and width are recorded
    // together with the list, because the next update judges by them what it can keep.
    m_paragraphs = std::move(fresh);
    m_laid_out = text;
    m_layout_version = doc.version();
    m_layout_width = width;
    return true;
}

const MleView::Paragraph& MleView::paragraph_of(std::size_t display_pos) const
{
    // Finds the first paragraph that starts after the position and steps back one. With starts 0
    // and 3, position 2, inside the line end, belongs to the first paragraph. The list must not be
    // empty.
    const auto it = std::upper_bound(m_paragraphs.begin(), m_paragraphs.end(), display_pos,
                                     [](std::size_t pos, const Paragraph& p) { return pos < p.start; });
    return it == m_paragraphs.begin() ? m_paragraphs.front() : *(it - 1);
}

const MleView::Paragraph& MleView::paragraph_at_y(int y) const
{
    // The same search by pixel row: a y above the text gives the first paragraph and one below it
    // the last, so a hit outside the text still finds a paragraph.
    const auto it = std::upper_bound(m_paragraphs.begin(), m_paragraphs.end(), y,
                                     [](int v, const Paragraph& p) { return v < p.y; });
    return it == m_paragraphs.begin() ? m_paragraphs.front() : *(it - 1);
}

PangoRectangle MleView::cursor(std::size_t display_pos) const
{
    const Paragraph& p = paragraph_of(display_pos);
    // A position inside the line end is clamped to the end of the paragraph's text, since the
    // layout does not contain the line end's bytes.
    const std::size_t local = std::min(display_pos - std::min(display_pos, p.start), p.length);
    PangoRectangle strong{};
    pango_layout_get_cursor_pos(p.layout.get(), static_cast<int>(local), &strong, nullptr);
    // Pango measures from the paragraph's own top; adding the paragraph's offset gives text
    // coordinates, in Pango units and independent of scrolling.
    strong.y += p.y * PANGO_SCALE;
    return strong;
}

int MleView::content_height(const TextDocument& doc)
{
    if (!update(doc))
        return line_height();
    const Paragraph& last = m_paragraphs.back();
    return std::max(last.y + last.height, line_height());
}

MleView::Rect MleView::caret_rect(const TextDocument& doc, std::size_t pos)
{
    const Rect area = text_area();
    if (!update(doc))
        return {area.x, area.y, 1, line_height()};
    const PangoRectangle strong = cursor(doc.to_display(pos));
    // Moves from text to window coordinates: add the area's origin and subtract the scroll offset.
    // ensure_visible undoes exactly this.
    return {area.x - m_scroll_x + to_px(strong.x), area.y - m_scroll_y + to_px(strong.y), 1,
            std::max(1, to_px_up(strong.height))};
}

// --- Positions -------------------------------------------------------------------------------

std::size_t MleView::to_text(const TextDocument& doc, std::size_t display_pos) const
{
    return doc.snap(doc.from_display(display_pos));
}

// Keeps a position reached on a wrapped line from showing on the next one. The offset at a wrap is
// both the end of one line and the start of the next, and the caret is drawn at the latter. If
// "hello " wraps before "world", offset 6 becomes 5, before the blank.
std::size_t MleView::keep_on_line(const TextDocument& doc, const Paragraph& p, PangoLayoutLine* line,
                                  std::size_t local_pos) const
{
    if (!line)
        return local_pos;
    const auto start = static_cast<std::size_t>(line->start_index);
    const auto end = static_cast<std::size_t>(line->start_index + line->length);
    // A line that ends inside its paragraph was wrapped (unless a line separator ended it).
    const std::string_view display = doc.display_text();
    // The byte sequences are U+2028 and U+2029 in UTF-8. A line ended by one of these has its own
    // end position, so no step back is needed.
    const bool wrapped = end < p.length && display.compare(p.start + end, 3, "\xE2\x80\xA8") != 0 &&
                         display.compare(p.start + end, 3, "\xE2\x80\xA9") != 0;
    // An empty line has no character to step back over, hence the last condition.
    if (wrapped && local_pos >= end && end > start)
        return prev_in(display, p.start + end) - p.start;
    return local_pos;
}

// Takes Pango units in text coordinates, not window pixels, and needs an up-to-date layout.
std::size_t MleView::hit(const TextDocument& doc, int x, int y) const
{
    const Paragraph& p = paragraph_at_y(to_px(y));
    int index = 0;
    int trailing = 0;
    pango_layout_xy_to_index(p.layout.get(), x, y - p.y * PANGO_SCALE, &index, &trailing);
    const std::string_view display = doc.display_text();
    std::size_t local = static_cast<std::size_t>(std::max(0, index));
    // Pango gives the start of the character cluster hit and, for its trailing half, how many
    // characters to go on. Each step is a whole UTF-8 character and stops at the paragraph's end.
    for (; trailing > 0; --trailing)
        local = std::min(next_in(display, p.start + local) - p.start, p.length);
    // The line is looked up from the index before the trailing steps. The stepped position may
    // already be the start of the next line, which would defeat keep_on_line.
    local = keep_on_line(doc, p, line_at(p.layout.get(), static_cast<std::size_t>(std::max(0, index))), local);
    return to_text(doc, p.start + local);
}

std::size_t MleView::position_at(const TextDocument& doc, int x, int y)
{
    if (!update(doc))
        return 0;
    const Rect area = text_area();
    // From window pixels to text coordinates, the reverse of caret_rect.
    return hit(doc, (x - area.x + m_scroll_x) * PANGO_SCALE, (y - area.y + m_scroll_y) * PANGO_SCALE);
}

std::size_t MleView::visual_line_start(const TextDocument& doc, std::size_t pos)
{
    if (!update(doc))
        return doc.line_start(pos);
    const std::size_t dp = doc.to_display(pos);
    const Paragraph& p = paragraph_of(dp);
    PangoLayoutLine* line = line_at(p.layout.get(), dp - p.start);
    return line ? to_text(doc, p.start + static_cast<std::size_t>(line->start_index)) : doc.line_start(pos);
}

std::size_t MleView::visual_line_end(const TextDocument& doc, std::size_t pos)
{
    if (!update(doc))
        return doc.line_end(pos);
    const std::size_t dp = doc.to_display(pos);
    const Paragraph& p = paragraph_of(dp);
    PangoLayoutLine* line = line_at(p.layout.get(), dp - p.start);
    if (!line)
        return doc.line_end(pos);
    const auto end = static_cast<std::size_t>(line->start_index + line->length);
    // On a wrapped line this yields the position before its last character; on a paragraph's last
    // line, the end of the text.
    return to_text(doc, p.start + keep_on_line(doc, p, line, end));
}

// A negative goal_x means that no column is set yet: it is taken from the caret and left for the
// caller to pass in again. Repeated steps then keep the original x, in Pango units, even across
// shorter lines.
std::size_t MleView::line_step(const TextDocument& doc, std::size_t pos, int direction, int& goal_x)
{
    if (!update(doc) || direction == 0)
        return pos;
    const PangoRectangle strong = cursor(doc.to_display(pos));
    if (goal_x < 0)
        goal_x = strong.x;
    // The middle of the pixel row just beyond the caret's line: paragraphs start on whole pixels.
    const int row = direction < 0 ? to_px(strong.y) - 1 : to_px_up(strong.y + strong.height);
    if (row < 0)
        return 0;
    if (row >= content_height(doc))
        return doc.size();
    return hit(doc, goal_x, row * PANGO_SCALE + PANGO_SCALE / 2);
}

std::size_t MleView::page_step(const TextDocument& doc, std::size_t pos, int direction, int& goal_x)
{
    if (!update(doc))
        return pos;
    const PangoRectangle strong = cursor(doc.to_display(pos));
    if (goal_x < 0)
        goal_x = strong.x;
    const int page = page_height();
    // The caret position was read in text coordinates, so scrolling does not alter it. View and
    // caret move by the same page, which keeps the caret at about the same height in the window
    // unless the scroll is cut short at an end.
    scroll_by(doc, direction * page);

    // Aims at the middle of the caret's line, one page away: a 15 pixel caret at y = 100 with a
    // page of 285 gives 100 + 7 + 285 = 392.
    const int y = to_px(strong.y) + to_px(strong.height) / 2 + direction * page;
    if (y < 0)
        return direction < 0 ? 0 : pos;
    if (y >= content_height(doc))
        return doc.size();
    return hit(doc, goal_x, y * PANGO_SCALE);
}

// --- Scrolling -------------------------------------------------------------------------------

int MleView::page_height() const { return std::max(line_height(), text_area().height - line_height()); }

bool MleView::scroll_to(const TextDocument& doc, int y)
{
    if (y <= 0) {  // the top needs no layout
        const bool moved = m_scroll_y != 0;
        m_scroll_y = 0;
        return moved;
    }
    // With 500 pixels of content in a 300 pixel area the largest offset is 200, so a request for
    // 250 ends at 200. Content shorter than the area cannot scroll.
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
    // In text coordinates.
    const int cx = caret.x - area.x + m_scroll_x;
    const int cy = caret.y - area.y + m_scroll_y;
    int y = m_scroll_y;
    // The bottom is tested first and the top last, so a caret taller than the area shows its top.
    if (cy + caret.height > y + area.height)
        y = cy + caret.height - area.height;
    if (cy < y)
        y = cy;
    bool moved = false;
    if (!m_box.wrap) {
        int x = m_scroll_x;
        // Sideways the view jumps further than needed, so that typing does not scroll at each
        // character. In an area 200 wide, a caret leaving on the right at 200 sets the offset to
        // 50 and stands at three quarters; leaving on the left it stands at one quarter, or nearer
        // if the text starts there.
        if (cx < x)
            x = std::max(0, cx - area.width / 4);
        else if (cx >= x + area.width)
            x = cx - area.width * 3 / 4;
        moved = x != m_scroll_x;
        m_scroll_x = x;
    }
    // scroll_to comes first because || would skip it, and with it the vertical scroll, if the view
    // had already moved sideways.
    return scroll_to(doc, y) || moved;
}

VerticalScrollBar& MleView::scroll_bar(const TextDocument& doc)
{
    const int border = m_box.border ? 1 : 0;
    // Bounds and range are set on each access, so callers get a bar that matches the current box,
    // text and scroll offset.
    m_bar.set_bounds(m_box.width - border - VerticalScrollBar::k_width, border, VerticalScrollBar::k_width,
                     m_box.height - 2 * border);
    m_bar.set_range(content_height(doc), text_area().height, m_scroll_y);
    return m_bar;
}

// --- Painting --------------------------------------------------------------------------------

// The selection's part in one paragraph (drawn at the paragraph's origin): filled with `color`,
// or, for the text pass, used as the clip for drawing the text again in `color`.
void MleView::paint_selection(cairo_t* cr, const TextDocument& doc, const Paragraph& p, const Rgb& color,
                              bool text_pass) const
{
    const std::size_t ds = doc.to_display(doc.selection_start());
    const std::size_t de = doc.to_display(doc.selection_end());
    const std::size_t para_end = p.start + p.length;
    // A selection starting exactly at the paragraph's end is let through, as it may still cover
    // the line end. Past this test de is at least p.start, so the unsigned subtraction below
    // cannot wrap around.
    if (de < p.start || ds > para_end)
        return;
    const int from = static_cast<int>(std::max(ds, p.start) - p.start);
    const int to = static_cast<int>(std::min(de, para_end) - p.start);
    const bool covers_line_end = p.end_length > 0 && de > para_end;
    // An empty paragraph inside a selection has from equal to to, and shows only by its line end.
    if (from >= to && !covers_line_end)
        return;
    const double mark = std::max(3, line_height() / 3);  // a selected line end shows as a sliver

    // All rectangles are gathered in one path, filled or used as the clip at the end; a path left
    // from earlier drawing would be included.
    cairo_new_path(cr);
    PangoLayoutIter* it = pango_layout_get_iter(p.layout.get());
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        PangoRectangle logical{};
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        const double y = to_px(logical.y);
        // The top is rounded down and the bottom up, so no unpainted gap shows between lines: a
        // line from 1.5 to 3.5 pixels covers rows 1 to 3, a height of 3.
        const double h = to_px_up(logical.y + logical.height) - y;
        const int s = std::max(from, line->start_index);
        const int e = std::min(to, line->start_index + line->length);
        if (s < e) {
            int* ranges = nullptr;
            int n = 0;
            // In text of mixed direction one selected stretch can appear as several separate
            // pieces, hence an array of start and end pairs, which Pango allocates and the caller
            // frees.
            pango_layout_line_get_x_ranges(line, s, e, &ranges, &n);
            for (int i = 0; i < n; ++i) {
                const double x0 = to_px(ranges[2 * i]);
                const double x1 = to_px_up(ranges[2 * i + 1]);
                cairo_rectangle(cr, x0, y, x1 - x0, h);
            }
            g_free(ranges);
        }
        if (covers_line_end && pango_layout_iter_at_last_line(it))
            cairo_rectangle(cr, to_px_up(logical.x + logical.width), y, mark, h);
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);

    if (text_pass) {
        // A clip can only be narrowed, so the save and restore pair is what lifts it again for the
        // next paragraph.
        cairo_save(cr);
        cairo_clip(cr);
        set_source(cr, color);
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout(cr, p.layout.get());
        cairo_restore(cr);
    } else {
        set_source(cr, color);
        cairo_fill(cr);
    }
}

void MleView::paint(cairo_t* cr, const TextDocument& doc, const PaintState& state)
{
    const Theme& t = theme();
    const int w = m_box.width;
    const int h = m_box.height;
    const int border = m_box.border ? 1 : 0;
    const int bar = m_box.scroll_bar ? VerticalScrollBar::k_width : 0;
    const Rect area = text_area();

    // 1. The field.
    set_source(cr, state.enabled ? t.field : t.window);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);

    // 2. The visible paragraphs and the caret, clipped to the inside.
    if (update(doc)) {
        cairo_save(cr);
        cairo_rectangle(cr, border, border, std::max(0, w - 2 * border - bar), std::max(0, h - 2 * border));
        cairo_clip(cr);
        // From here on drawing uses text coordinates, so paragraphs and caret are placed without
        // regard to scrolling. It follows the clip, which is given in window coordinates.
        cairo_translate(cr, area.x - m_scroll_x, area.y - m_scroll_y);
        const bool show_selection = state.enabled && doc.has_selection();
        // The padding shows text scrolled part-way out of the area too.
        const int top = m_scroll_y - area.y;
        const int bottom = m_scroll_y + area.height + area.y;
        for (const Paragraph& p : m_paragraphs) {
            // Paragraphs are stacked from top to bottom: those above the view are skipped and the
            // first one below it ends the loop, so only visible layouts are drawn.
            if (p.y + p.height <= top)
                continue;
            if (p.y >= bottom)
                break;
            cairo_save(cr);
            cairo_translate(cr, 0, p.y);
            if (show_selection)
                paint_selection(cr, doc, p, state.focused ? t.selection : t.selection_unfocused, false);
            set_source(cr, state.enabled ? t.text : t.disabled_text);
            cairo_move_to(cr, 0, 0);
            pango_cairo_show_layout(cr, p.layout.get());
            // Drawn over the ordinary text, so that a glyph only partly selected changes colour
            // just within the selection. Without focus the selected text keeps its normal colour.
            if (show_selection && state.focused)
                paint_selection(cr, doc, p, t.selection_text, true);
            cairo_restore(cr);
        }
        // Drawn after all paragraphs, so neither text nor selection covers it.
        if (state.enabled && state.focused && state.caret_visible) {
            const PangoRectangle strong = cursor(doc.to_display(doc.caret()));
            cairo_rectangle(cr, to_px(strong.x), to_px(strong.y), 1, std::max(1, to_px_up(strong.height)));
            set_source(cr, t.text);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }

    // 3. The scroll bar.
    if (m_box.scroll_bar)
        scroll_bar(doc).paint(cr, state.enabled);

    // 4. The border, in the focus colour while focused.
    if (border) {
        cairo_set_line_width(cr, 1.0);
        // Cairo centres a stroke on its path; the half pixel offset makes a line of width 1 fill
        // one pixel row instead of blurring over two.
        cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
        set_source(cr, state.focused && state.enabled ? t.focus_ring : t.border);
        cairo_stroke(cr);
    }
}

}  // namespace pm
