// The menu control's layout and painting: the bar's titles in a row, a pull-down's items in a
// column with check marks, greyed items, separators and right-aligned key text.
#include "platform/controls/control_kit.h"
#include "platform/controls/menu_window.h"

#include <algorithm>
#include <string_view>

namespace pm {

namespace {

// Bar geometry.
constexpr int k_bar_margin = 4;     // left of the first item
constexpr int k_bar_item_pad = 10;  // left and right of an item's text
constexpr int k_bar_separator = 8;  // width of a separator on the bar
// Pull-down geometry.
constexpr int k_drop_border = 1;
constexpr int k_drop_pad_y = 4;  // above the first and below the last item
constexpr int k_row_pad = 5;     // above and below an item's text
constexpr int k_separator_height = 9;
constexpr int k_check_column = 26;  // room for the check mark left of the text
constexpr int k_key_gap = 32;       // between an item's text and its key text
constexpr int k_right_pad = 18;
constexpr int k_min_drop_width = 140;

// --- Text measuring and drawing -----------------------------------------------------------

// Text widths, measured outside WM_PAINT.
class Measurer {
public:
    int width(std::string_view text) const
    {
        LayoutPtr layout = make_layout(m_context.get(), text);
        int w = 0;
        if (layout)
            pango_layout_get_pixel_size(layout.get(), &w, nullptr);
        return w;
    }

private:
    MeasureContext m_context;
};

// Draws `text` at x, vertically centred in [top, top + height), with `underline` bytes
// underlined (the mnemonic).
void draw_text(cairo_t* cr, std::string_view text, double x, int top, int height, int underline_start = -1,
               int underline_end = -1)
{
    LayoutPtr layout = make_layout(cr, text);
    if (!layout)
        return;
    if (underline_start >= 0) {
        PangoAttrList* attrs = pango_attr_list_new();
        PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        u->start_index = static_cast<guint>(underline_start);
        u->end_index = static_cast<guint>(underline_end);
        pango_attr_list_insert(attrs, u);
        pango_layout_set_attributes(layout.get(), attrs);
        pango_attr_list_unref(attrs);
    }
    int h = 0;
    pango_layout_get_pixel_size(layout.get(), nullptr, &h);
    cairo_move_to(cr, x, top + (height - h) / 2);
    pango_cairo_show_layout(cr, layout.get());
}

int row_height() { return line_height() + 2 * k_row_pad; }

// The y spans (top-down) of a pull-down's items.
std::vector<MenuSpan> drop_rows(const MenuWindow& m)
{
    std::vector<MenuSpan> rows;
    int y = k_drop_border + k_drop_pad_y;
    for (int i = 0; i < m.items.size(); ++i) {
        const int h = m.items.at(i).separator() ? k_separator_height : row_height();
        rows.push_back({y, h});
        y += h;
    }
    return rows;
}

template <class Spans> int index_at(const Spans& spans, int v)
{
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (spans[i].contains(v))
            return static_cast<int>(i);
    return -1;
}

// --- Painting -------------------------------------------------------------------------------

void paint_bar(HWND hwnd, cairo_t* cr, const MenuWindow& m)
{
    const Theme& t = theme();
    const auto [cx, cy] = window_size(hwnd);
    set_source(cr, t.menu_bar);
    cairo_paint(cr);
    // A hairline under the bar parts it from the client.
    cairo_set_source_rgba(cr, t.border.r, t.border.g, t.border.b, 0.5);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, 0, cy - 0.5);
    cairo_line_to(cr, cx, cy - 0.5);
    cairo_stroke(cr);

    const std::vector<MenuSpan> spans = menu_bar_spans(m);
    for (int i = 0; i < m.items.size(); ++i) {
        const MenuEntry& e = m.items.at(i);
        if (e.separator())
            continue;
        const bool hot = m.mode != MenuWindow::Mode::Idle && i == m.hot;
        if (hot) {
            set_source(cr, t.menu_highlight);
            cairo_rectangle(cr, spans[i].start, 1, spans[i].size, cy - 2);
            cairo_fill(cr);
        }
        set_source(cr, e.disabled() ? t.disabled_text : hot ? t.menu_highlight_text : t.text);
        const MenuLabel l = parse_menu_text(e.text);
        draw_text(cr, l.label, spans[i].start + k_bar_item_pad, 0, cy - 1, l.mnemonic_start, l.mnemonic_end);
    }
}

void paint_check(cairo_t* cr, int top, int height)
{
    const double cx = k_drop_border + k_check_column / 2.0;
    const double cy = top + height / 2.0;
    cairo_save(cr);
    cairo_set_line_width(cr, 2.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, cx - 5, cy);
    cairo_line_to(cr, cx - 1.5, cy + 3.5);
    cairo_line_to(cr, cx + 5, cy - 4);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void paint_submenu_arrow(cairo_t* cr, int right, int top, int height)
{
    const double cy = top + height / 2.0;
    cairo_move_to(cr, right - 12, cy - 4);
    cairo_line_to(cr, right - 8, cy);
    cairo_line_to(cr, right - 12, cy + 4);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void paint_drop(HWND hwnd, cairo_t* cr, const MenuWindow& m)
{
    const Theme& t = theme();
    const auto [cx, cy] = window_size(hwnd);
    set_source(cr, t.field);
    cairo_paint(cr);

    const Measurer measure;
    const std::vector<MenuSpan> rows = drop_rows(m);
    for (int i = 0; i < m.items.size(); ++i) {
        const MenuEntry& e = m.items.at(i);
        const MenuSpan row = rows[i];
        if (e.separator()) {
            cairo_set_source_rgba(cr, t.border.r, t.border.g, t.border.b, 0.6);
            cairo_set_line_width(cr, 1.0);
            cairo_move_to(cr, k_drop_border + 6, row.start + row.size / 2 + 0.5);
            cairo_line_to(cr, cx - k_drop_border - 6, row.start + row.size / 2 + 0.5);
            cairo_stroke(cr);
            continue;
        }
        const bool hot = i == m.hot;
        if (hot) {
            // A greyed item can be highlighted (the keys pass over it) but looks inert.
            set_source(cr, e.disabled() ? t.selection_unfocused : t.menu_highlight);
            cairo_rectangle(cr, k_drop_border + 2, row.start, cx - 2 * k_drop_border - 4, row.size);
            cairo_fill(cr);
        }
        const Rgb& ink = e.disabled() ? t.disabled_text : hot ? t.menu_highlight_text : t.text;
        set_source(cr, ink);
        if (e.checked())
            paint_check(cr, row.start, row.size);
        if (e.style & MIS_SUBMENU)
            paint_submenu_arrow(cr, cx - k_drop_border, row.start, row.size);
        const MenuLabel l = parse_menu_text(e.text);
        draw_text(cr, l.label, k_drop_border + k_check_column, row.start, row.size, l.mnemonic_start, l.mnemonic_end);
        if (!l.key.empty()) {
            // Key text a little lighter than the command, as desktop menus show it.
            const Rgb& bg = !hot ? t.field : e.disabled() ? t.selection_unfocused : t.menu_highlight;
            const double a = (hot || e.disabled()) ? 0.85 : 0.7;
            cairo_set_source_rgb(cr, ink.r * a + bg.r * (1 - a), ink.g * a + bg.g * (1 - a),
                                 ink.b * a + bg.b * (1 - a));
            draw_text(cr, l.key, cx - k_drop_border - k_right_pad - measure.width(l.key), row.start, row.size);
        }
    }
    set_source(cr, t.border);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, 0.5, 0.5, cx - 1, cy - 1);
    cairo_stroke(cr);
}

}  // namespace

// --- Layout ---------------------------------------------------------------------------------

// The x spans of the bar's items.
std::vector<MenuSpan> menu_bar_spans(const MenuWindow& m)
{
    const Measurer measure;
    std::vector<MenuSpan> spans;
    int x = k_bar_margin;
    for (int i = 0; i < m.items.size(); ++i) {
        const MenuEntry& e = m.items.at(i);
        const int w =
            e.separator() ? k_bar_separator : measure.width(parse_menu_text(e.text).label) + 2 * k_bar_item_pad;
        spans.push_back({x, w});
        x += w;
    }
    return spans;
}

MenuSize pulldown_size(const MenuWindow& m)
{
    const Measurer measure;
    int label_w = 0;
    int key_w = 0;
    for (int i = 0; i < m.items.size(); ++i) {
        const MenuEntry& e = m.items.at(i);
        if (e.separator())
            continue;
        const MenuLabel l = parse_menu_text(e.text);
        label_w = std::max(label_w, measure.width(l.label));
        if (!l.key.empty())
            key_w = std::max(key_w, measure.width(l.key));
    }
    const int cx =
        k_drop_border + k_check_column + label_w + (key_w > 0 ? k_key_gap + key_w : 0) + k_right_pad + k_drop_border;
    const std::vector<MenuSpan> rows = drop_rows(m);
    const int bottom = rows.empty() ? k_drop_border + k_drop_pad_y : rows.back().start + rows.back().size;
    return {std::max(cx, k_min_drop_width), bottom + k_drop_pad_y + k_drop_border};
}

// The bar item under a point in the bar's window coordinates, -1 when none.
int bar_item_at(HWND bar, const MenuWindow& m, POINTL p)
{
    if (p.y < 0 || p.y >= window_size(bar).cy)
        return -1;
    const int i = index_at(menu_bar_spans(m), p.x);
    return (i >= 0 && m.items.at(i).separator()) ? -1 : i;
}

// The pull-down item under a point in its window coordinates, -1 when none (or a separator).
int pulldown_item_at(HWND sub, const MenuWindow& m, POINTL p)
{
    if (!window_contains(sub, p))
        return -1;
    const int i = index_at(drop_rows(m), top_down_y(sub, p.y));
    return (i >= 0 && m.items.at(i).separator()) ? -1 : i;
}

void paint_menu(HWND hwnd, const MenuWindow& m)
{
    const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    if (cairo_t* cr = paint_context(hps)) {
        cairo_save(cr);
        if (is_action_bar(hwnd))
            paint_bar(hwnd, cr, m);
        else
            paint_drop(hwnd, cr, m);
        cairo_restore(cr);
    }
    WinEndPaint(hps);
}

}  // namespace pm
