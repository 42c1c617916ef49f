// The menu (WC_MENU): an action bar (MS_ACTIONBAR) laid out across its frame and the pull-downs
// it opens as pop-up windows of their own, run by mouse and keyboard in "menu mode".
//
// The bar runs menu mode. A pull-down is created hidden as a child of the bar; while it is open
// it is a top-level window (so it can pass the frame's edges), holds the mouse capture and the
// focus; when it closes it goes back under the bar, so the application's handle stays valid.
// The bar's owner (the frame) gets WM_INITMENU before a pull-down shows and a posted
// WM_COMMAND when an item is chosen.
#include "platform/controls/menu_items.h"
#include "platform/controls/standard_controls.h"
#include "platform/core/control_support.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace pm {

namespace {

// Bar geometry.
constexpr int k_bar_margin = 4;       // left of the first item
constexpr int k_bar_item_pad = 10;    // left and right of an item's text
constexpr int k_bar_separator = 8;    // width of a separator on the bar
// Pull-down geometry.
constexpr int k_drop_border = 1;
constexpr int k_drop_pad_y = 4;       // above the first and below the last item
constexpr int k_row_pad = 5;          // above and below an item's text
constexpr int k_separator_height = 9;
constexpr int k_check_column = 26;    // room for the check mark left of the text
constexpr int k_key_gap = 32;         // between an item's text and its key text
constexpr int k_right_pad = 18;
constexpr int k_min_drop_width = 140;

struct Menu final : ControlData {
    MenuItemList items;
    int hot = -1;  // the highlighted item, -1: none

    // The bar: menu mode.
    enum class Mode { Idle, Bar, Open } mode = Mode::Idle;
    HWND open_sub = NULLHANDLE;       // the pull-down shown now
    int open_index = -1;              // its item on the bar
    HWND focus_before = NULLHANDLE;   // gets the focus back when menu mode ends
    bool moving_focus = false;        // our own focus and capture changes are under way

    // A pull-down: the bar that opened it, while it is open.
    HWND bar = NULLHANDLE;
};

Menu* menu_of(HWND hwnd) { return control_data<Menu>(hwnd); }
bool is_bar(HWND hwnd) { return (WinQueryWindowULong(hwnd, QWL_STYLE) & MS_ACTIONBAR) != 0; }
void invalidate(HWND hwnd) { WinInvalidateRect(hwnd, nullptr, FALSE); }
int signed_low(MPARAM mp) { return static_cast<SHORT>(SHORT1FROMMP(mp)); }
int signed_high(MPARAM mp) { return static_cast<SHORT>(SHORT2FROMMP(mp)); }

// --- Text measuring and drawing -----------------------------------------------------------

// A scratch cairo context for measuring text outside WM_PAINT.
class Measurer {
public:
    Measurer()
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)), m_cr(cairo_create(m_surface))
    {
    }
    ~Measurer()
    {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    Measurer(const Measurer&) = delete;
    Measurer& operator=(const Measurer&) = delete;

    int width(std::string_view text) const
    {
        LayoutPtr layout = make_layout(m_cr, text);
        int w = 0;
        if (layout)
            pango_layout_get_pixel_size(layout.get(), &w, nullptr);
        return w;
    }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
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

// --- Layout ---------------------------------------------------------------------------------

struct Span {
    int start = 0;
    int size = 0;
    bool contains(int v) const { return v >= start && v < start + size; }
};

// The x spans of the bar's items.
std::vector<Span> bar_spans(const Menu& m)
{
    const Measurer measure;
    std::vector<Span> spans;
    int x = k_bar_margin;
    for (int i = 0; i < m.items.size(); ++i) {
        const MenuEntry& e = m.items.at(i);
        const int w = e.separator() ? k_bar_separator : measure.width(parse_menu_text(e.text).label) + 2 * k_bar_item_pad;
        spans.push_back({x, w});
        x += w;
    }
    return spans;
}

int row_height() { return line_height() + 2 * k_row_pad; }

// The y spans (top-down) of a pull-down's items.
std::vector<Span> drop_rows(const Menu& m)
{
    std::vector<Span> rows;
    int y = k_drop_border + k_drop_pad_y;
    for (int i = 0; i < m.items.size(); ++i) {
        const int h = m.items.at(i).separator() ? k_separator_height : row_height();
        rows.push_back({y, h});
        y += h;
    }
    return rows;
}

struct Size {
    int cx = 0;
    int cy = 0;
};

Size drop_size(const Menu& m)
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
    const int cx = k_drop_border + k_check_column + label_w + (key_w > 0 ? k_key_gap + key_w : 0) + k_right_pad + k_drop_border;
    const std::vector<Span> rows = drop_rows(m);
    const int bottom = rows.empty() ? k_drop_border + k_drop_pad_y : rows.back().start + rows.back().size;
    return {std::max(cx, k_min_drop_width), bottom + k_drop_pad_y + k_drop_border};
}

template <class Spans>
int index_at(const Spans& spans, int v)
{
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (spans[i].contains(v))
            return static_cast<int>(i);
    return -1;
}

// The bar item under a point in the bar's window coordinates, -1 when none.
int bar_item_at(HWND bar, const Menu& m, POINTL p)
{
    RECTL r{};
    WinQueryWindowRect(bar, &r);
    if (p.y < r.yBottom || p.y >= r.yTop)
        return -1;
    const int i = index_at(bar_spans(m), p.x);
    return (i >= 0 && m.items.at(i).separator()) ? -1 : i;
}

// The pull-down item under a point in its window coordinates, -1 when none (or a separator).
int drop_item_at(HWND sub, const Menu& m, POINTL p)
{
    RECTL r{};
    WinQueryWindowRect(sub, &r);
    if (p.x < r.xLeft || p.x >= r.xRight || p.y < r.yBottom || p.y >= r.yTop)
        return -1;
    const int i = index_at(drop_rows(m), top_down_y(sub, p.y));
    return (i >= 0 && m.items.at(i).separator()) ? -1 : i;
}

// --- Painting -------------------------------------------------------------------------------

void paint_bar(HWND hwnd, cairo_t* cr, const Menu& m)
{
    const Theme& t = theme();
    RECTL r{};
    WinQueryWindowRect(hwnd, &r);
    const int cx = r.xRight - r.xLeft;
    const int cy = r.yTop - r.yBottom;
    set_source(cr, t.menu_bar);
    cairo_paint(cr);
    // A hairline under the bar parts it from the client.
    cairo_set_source_rgba(cr, t.border.r, t.border.g, t.border.b, 0.5);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, 0, cy - 0.5);
    cairo_line_to(cr, cx, cy - 0.5);
    cairo_stroke(cr);

    const std::vector<Span> spans = bar_spans(m);
    for (int i = 0; i < m.items.size(); ++i) {
        const MenuEntry& e = m.items.at(i);
        if (e.separator())
            continue;
        const bool hot = m.mode != Menu::Mode::Idle && i == m.hot;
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

void paint_drop(HWND hwnd, cairo_t* cr, const Menu& m)
{
    const Theme& t = theme();
    RECTL r{};
    WinQueryWindowRect(hwnd, &r);
    const int cx = r.xRight - r.xLeft;
    const int cy = r.yTop - r.yBottom;
    set_source(cr, t.field);
    cairo_paint(cr);

    const Measurer measure;
    const std::vector<Span> rows = drop_rows(m);
    for (int i = 0; i < m.items.size(); ++i) {
        const MenuEntry& e = m.items.at(i);
        const Span row = rows[i];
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
            cairo_set_source_rgb(cr, ink.r * a + bg.r * (1 - a), ink.g * a + bg.g * (1 - a), ink.b * a + bg.b * (1 - a));
            draw_text(cr, l.key, cx - k_drop_border - k_right_pad - measure.width(l.key), row.start, row.size);
        }
    }
    set_source(cr, t.border);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, 0.5, 0.5, cx - 1, cy - 1);
    cairo_stroke(cr);
}

void paint(HWND hwnd, const Menu& m)
{
    const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    if (cairo_t* cr = paint_context(hps)) {
        cairo_save(cr);
        if (is_bar(hwnd))
            paint_bar(hwnd, cr, m);
        else
            paint_drop(hwnd, cr, m);
        cairo_restore(cr);
    }
    WinEndPaint(hps);
}

// --- Menu mode (run by the bar) ---------------------------------------------------------

HWND owner_of(HWND bar) { return WinQueryWindow(bar, QW_OWNER); }

// The bar a pull-down belongs to: the one that opened it, else its owner.
HWND bar_of(HWND sub)
{
    const Menu* s = menu_of(sub);
    return (s != nullptr && s->bar != NULLHANDLE) ? s->bar : owner_of(sub);
}

bool open_sub_valid(const Menu& bar)
{
    return bar.open_sub != NULLHANDLE && WinIsWindow(WinQueryAnchorBlock(bar.open_sub), bar.open_sub) &&
           menu_of(bar.open_sub) != nullptr;
}

// Hides the open pull-down and puts it back under the bar. The caller decides the focus.
void close_pulldown(HWND bar, Menu& m)
{
    const HWND sub = m.open_sub;
    const bool valid = open_sub_valid(m);
    m.open_sub = NULLHANDLE;
    m.open_index = -1;
    if (!valid)
        return;
    m.moving_focus = true;
    if (WinQueryCapture(HWND_DESKTOP) == sub)
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    WinShowWindow(sub, FALSE);
    WinSetParent(sub, bar, FALSE);
    m.moving_focus = false;
    if (Menu* s = menu_of(sub)) {
        s->hot = -1;
        s->bar = NULLHANDLE;
    }
}

void enter_menu_mode(Menu& m)
{
    if (m.mode != Menu::Mode::Idle)
        return;
    m.focus_before = WinQueryFocus(HWND_DESKTOP);
    m.mode = Menu::Mode::Bar;
}

// Leaves menu mode; with `restore_focus` the window that had the focus before gets it back
// (the focus moved elsewhere by itself otherwise).
void end_menu_mode(HWND bar, Menu& m, bool restore_focus)
{
    if (m.mode == Menu::Mode::Idle)
        return;
    const HWND back = m.focus_before;
    m.mode = Menu::Mode::Idle;
    m.hot = -1;
    m.focus_before = NULLHANDLE;
    m.moving_focus = true;
    if (restore_focus) {
        const HWND target = (back != NULLHANDLE && WinIsWindow(WinQueryAnchorBlock(back), back)) ? back : owner_of(bar);
        if (target != NULLHANDLE)
            WinSetFocus(HWND_DESKTOP, target);
    }
    m.moving_focus = false;
    close_pulldown(bar, m);
    invalidate(bar);
}

// Where a pull-down goes on the screen: just below its bar item, kept on the screen.
POINTL pulldown_origin(HWND bar, const Menu& m, int index, Size size)
{
    const std::vector<Span> spans = bar_spans(m);
    RECTL r{};
    WinQueryWindowRect(bar, &r);
    const LONG x = index < static_cast<int>(spans.size()) ? spans[index].start : 0;
    POINTL corners[2] = {{x, 0}, {x, r.yTop}};  // below and above the title
    WinMapWindowPoints(bar, HWND_DESKTOP, corners, 2);
    const LONG screen_cx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG screen_cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    POINTL p{corners[0].x, corners[0].y - size.cy};
    // No room below (the frame sits at the bottom of the screen): open upwards instead.
    if (p.y < 0 && (screen_cy <= 0 || corners[1].y + size.cy <= screen_cy))
        p.y = corners[1].y;
    if (screen_cx > 0)
        p.x = std::clamp<LONG>(p.x, 0, std::max<LONG>(0, screen_cx - size.cx));
    p.y = std::max<LONG>(p.y, 0);
    return p;
}

// Opens the pull-down of bar item `index`: WM_INITMENU to the owner first, so it can grey
// items, then shown as a pop-up with the focus and the mouse capture. With `by_keyboard` its
// first item is highlighted. False when the item has no pull-down.
bool open_pulldown(HWND bar, int index, bool by_keyboard)
{
    // 1. Close whatever is open; the new pull-down takes the focus.
    Menu* m = menu_of(bar);
    if (m == nullptr || !m->items.valid(index) || !m->items.at(index).has_submenu())
        return false;
    if (m->open_index == index && open_sub_valid(*m))
        return true;
    enter_menu_mode(*m);
    if (m->open_sub != NULLHANDLE) {
        // The focus waits on the bar, so closing the old pull-down does not send it astray.
        m->moving_focus = true;
        WinSetFocus(HWND_DESKTOP, bar);
        m->moving_focus = false;
        close_pulldown(bar, *m);
    }
    m->mode = Menu::Mode::Bar;
    m->hot = index;
    invalidate(bar);
    const USHORT id = m->items.at(index).id;
    const HWND sub = m->items.at(index).submenu;

    // 2. Let the owner prepare it. It may do anything, so everything is looked up again.
    WinSendMsg(owner_of(bar), WM_INITMENU, MPFROMSHORT(id), MPFROMHWND(sub));
    m = menu_of(bar);
    Menu* s = menu_of(sub);
    if (m == nullptr || m->mode == Menu::Mode::Idle)
        return false;
    if (s == nullptr || !WinIsWindow(WinQueryAnchorBlock(sub), sub)) {
        end_menu_mode(bar, *m, true);
        return false;
    }

    // 3. Show it as a top-level pop-up below the item, sized to its items.
    const Size size = drop_size(*s);
    const POINTL at = pulldown_origin(bar, *m, index, size);
    s->bar = bar;
    s->hot = by_keyboard ? s->items.next_selectable(-1, 1) : -1;
    m->mode = Menu::Mode::Open;
    m->open_sub = sub;
    m->open_index = index;
    m->moving_focus = true;
    WinSetParent(sub, HWND_DESKTOP, FALSE);
    WinSetWindowPos(sub, HWND_TOP, at.x, at.y, size.cx, size.cy, SWP_MOVE | SWP_SIZE | SWP_ZORDER | SWP_SHOW);
    invalidate(sub);

    // 4. Keys and the mouse go to it until it closes.
    WinSetFocus(HWND_DESKTOP, sub);
    WinSetCapture(HWND_DESKTOP, sub);
    m->moving_focus = false;
    return true;
}

// Back from a pull-down to the bar, its item highlighted and the focus on the bar.
void return_to_bar(HWND bar, Menu& m)
{
    m.moving_focus = true;
    WinSetFocus(HWND_DESKTOP, bar);
    m.moving_focus = false;
    close_pulldown(bar, m);
    m.mode = Menu::Mode::Bar;
    invalidate(bar);
}

// Chooses an item: menu mode ends and the owner gets WM_COMMAND. Greyed items, separators
// and pull-down titles are not chosen (false).
bool choose(HWND bar, const MenuEntry& e, bool by_mouse)
{
    if (e.disabled() || e.separator() || (e.style & MIS_SUBMENU))
        return false;
    const USHORT id = e.id;
    Menu* m = menu_of(bar);
    if (m != nullptr)
        end_menu_mode(bar, *m, true);
    WinPostMsg(owner_of(bar), WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, by_mouse ? TRUE : FALSE));
    return true;
}

// A bar item taken by mouse or keyboard: opens its pull-down, or chooses it when it has none.
void activate_bar_item(HWND bar, Menu& m, int index, bool by_keyboard)
{
    if (!m.items.valid(index) || m.items.at(index).disabled())
        return;
    if (m.items.at(index).has_submenu()) {
        open_pulldown(bar, index, by_keyboard);
        return;
    }
    const MenuEntry e = m.items.at(index);
    choose(bar, e, !by_keyboard);
}

// Our windows lost the focus: menu mode ends when it went to a window outside the menu.
void on_focus_lost(HWND hwnd, HWND gaining)
{
    const HWND bar = is_bar(hwnd) ? hwnd : bar_of(hwnd);
    Menu* m = menu_of(bar);
    if (m == nullptr || m->moving_focus || m->mode == Menu::Mode::Idle)
        return;
    if (gaining == bar || (gaining != NULLHANDLE && gaining == m->open_sub))
        return;
    end_menu_mode(bar, *m, false);
}

// --- Keyboard -----------------------------------------------------------------------------

struct Key {
    USHORT flags = 0;
    USHORT vk = 0;
    char32_t ch = 0;

    bool up() const { return (flags & KC_KEYUP) != 0; }
    bool virtual_key(USHORT k) const { return (flags & KC_VIRTUALKEY) && vk == k; }
    bool alt() const { return (flags & KC_ALT) != 0; }
    bool enter() const { return virtual_key(VK_NEWLINE) || virtual_key(VK_ENTER); }
    // A character key that can be a mnemonic (not Enter, Esc, Space, ...).
    bool mnemonic_key() const { return (flags & KC_CHAR) && !(flags & KC_VIRTUALKEY) && !(flags & KC_CTRL) && ch > ' '; }
};

Key read_key(MPARAM mp1, MPARAM mp2)
{
    return {SHORT1FROMMP(mp1), SHORT2FROMMP(mp2), SHORT1FROMMP(mp2)};
}

bool plain_f10(const Key& k)
{
    return k.virtual_key(VK_F10) && !(k.flags & (KC_SHIFT | KC_CTRL | KC_ALT));
}

// Keys at the bar: sent by the frame (F10, Alt+letter) while idle, or typed while the bar
// holds the focus in menu mode. TRUE when the key was used.
MRESULT bar_char(HWND bar, Menu& m, const Key& k)
{
    if (m.mode == Menu::Mode::Idle) {
        if (k.up())
            return MRFROMLONG(FALSE);
        if (plain_f10(k)) {
            const int first = m.items.next_selectable(-1, 1);
            if (first < 0)
                return MRFROMLONG(FALSE);
            enter_menu_mode(m);
            m.hot = first;
            m.moving_focus = true;
            WinSetFocus(HWND_DESKTOP, bar);
            m.moving_focus = false;
            invalidate(bar);
            return MRFROMLONG(TRUE);
        }
        if (k.alt() && k.mnemonic_key()) {
            const int i = m.items.find_mnemonic(k.ch);
            if (i < 0 || m.items.at(i).disabled())
                return MRFROMLONG(FALSE);
            activate_bar_item(bar, m, i, true);
            return MRFROMLONG(TRUE);
        }
        return MRFROMLONG(FALSE);
    }

    // In menu mode every key stays in the menu.
    if (k.up())
        return MRFROMLONG(TRUE);
    if (k.virtual_key(VK_LEFT) || k.virtual_key(VK_RIGHT)) {
        m.hot = m.items.next_selectable(m.hot, k.vk == VK_LEFT ? -1 : 1);
        invalidate(bar);
    } else if (k.virtual_key(VK_DOWN) || k.virtual_key(VK_UP) || k.enter()) {
        activate_bar_item(bar, m, m.hot, true);
    } else if (k.virtual_key(VK_ESC) || k.virtual_key(VK_F10)) {
        end_menu_mode(bar, m, true);
    } else if (k.mnemonic_key()) {
        const int i = m.items.find_mnemonic(k.ch);
        if (i >= 0)
            activate_bar_item(bar, m, i, true);
    }
    return MRFROMLONG(TRUE);
}

// Keys in an open pull-down (it holds the focus).
MRESULT drop_char(HWND sub, Menu& s, const Key& k)
{
    const HWND bar = bar_of(sub);
    Menu* m = menu_of(bar);
    if (m == nullptr)
        return MRFROMLONG(FALSE);
    if (k.up())
        return MRFROMLONG(TRUE);
    if (k.virtual_key(VK_UP) || k.virtual_key(VK_DOWN)) {
        s.hot = s.items.next_selectable(s.hot, k.vk == VK_UP ? -1 : 1);
        invalidate(sub);
    } else if (k.virtual_key(VK_HOME) || k.virtual_key(VK_END)) {
        s.hot = s.items.next_selectable(-1, k.vk == VK_HOME ? 1 : -1);
        invalidate(sub);
    } else if (k.virtual_key(VK_LEFT) || k.virtual_key(VK_RIGHT)) {
        const int next = m->items.next_selectable(m->open_index, k.vk == VK_LEFT ? -1 : 1);
        if (next >= 0 && next != m->open_index) {
            if (m->items.at(next).has_submenu() && !m->items.at(next).disabled()) {
                open_pulldown(bar, next, true);
            } else {
                return_to_bar(bar, *m);
                m->hot = next;
            }
        }
    } else if (k.enter()) {
        if (s.items.valid(s.hot))
            choose(bar, MenuEntry(s.items.at(s.hot)), false);
    } else if (k.virtual_key(VK_ESC)) {
        return_to_bar(bar, *m);
    } else if (k.virtual_key(VK_F10)) {
        end_menu_mode(bar, *m, true);
    } else if (k.mnemonic_key()) {
        if (const int i = s.items.find_mnemonic(k.ch); i >= 0) {
            s.hot = i;
            invalidate(sub);
            choose(bar, MenuEntry(s.items.at(i)), false);
        } else if (k.alt()) {
            if (const int j = m->items.find_mnemonic(k.ch); j >= 0)
                activate_bar_item(bar, *m, j, true);
        }
    }
    return MRFROMLONG(TRUE);
}

MRESULT on_char(HWND hwnd, Menu& m, MPARAM mp1, MPARAM mp2)
{
    const Key k = read_key(mp1, mp2);
    if (is_bar(hwnd))
        return bar_char(hwnd, m, k);
    if (m.bar == NULLHANDLE)
        return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);  // not open: nothing to do with keys
    return drop_char(hwnd, m, k);
}

// --- Mouse --------------------------------------------------------------------------------

POINTL mouse_point(MPARAM mp1) { return {signed_low(mp1), signed_high(mp1)}; }

MRESULT bar_button_down(HWND bar, Menu& m, MPARAM mp1)
{
    const int i = bar_item_at(bar, m, mouse_point(mp1));
    if (i < 0) {
        end_menu_mode(bar, m, true);
        return MRFROMLONG(TRUE);
    }
    if (m.mode == Menu::Mode::Open && i == m.open_index) {
        end_menu_mode(bar, m, true);  // a second click on the title closes it
        return MRFROMLONG(TRUE);
    }
    activate_bar_item(bar, m, i, false);
    return MRFROMLONG(TRUE);
}

// The bar item under a pull-down's mouse position (which may lie outside the pull-down).
int bar_item_from_drop(HWND sub, HWND bar, const Menu& m, POINTL p)
{
    WinMapWindowPoints(sub, bar, &p, 1);
    return bar_item_at(bar, m, p);
}

bool inside(HWND hwnd, POINTL p)
{
    RECTL r{};
    WinQueryWindowRect(hwnd, &r);
    return p.x >= r.xLeft && p.x < r.xRight && p.y >= r.yBottom && p.y < r.yTop;
}

// A press while a pull-down holds the capture: inside it highlights; on another bar title it
// switches; on its own title or anywhere else it closes menu mode.
MRESULT drop_button_down(HWND sub, Menu& s, MPARAM mp1)
{
    const HWND bar = bar_of(sub);
    Menu* m = menu_of(bar);
    if (m == nullptr || s.bar == NULLHANDLE)
        return MRFROMLONG(TRUE);
    const POINTL p = mouse_point(mp1);
    if (inside(sub, p)) {
        s.hot = drop_item_at(sub, s, p);
        invalidate(sub);
        return MRFROMLONG(TRUE);
    }
    const int i = bar_item_from_drop(sub, bar, *m, p);
    if (i >= 0 && i != m->open_index && !m->items.at(i).disabled())
        activate_bar_item(bar, *m, i, false);
    else
        end_menu_mode(bar, *m, true);
    return MRFROMLONG(TRUE);
}

MRESULT drop_button_up(HWND sub, Menu& s, MPARAM mp1)
{
    if (s.bar == NULLHANDLE)
        return MRFROMLONG(TRUE);
    const int i = drop_item_at(sub, s, mouse_point(mp1));
    if (i >= 0)
        choose(s.bar, MenuEntry(s.items.at(i)), true);
    return MRFROMLONG(TRUE);
}

// Pointer tracking: highlight follows the pointer, and moving onto another bar title opens
// its pull-down, as desktop menus do.
MRESULT drop_mouse_move(HWND sub, Menu& s, MPARAM mp1)
{
    if (s.bar == NULLHANDLE)
        return MRFROMLONG(TRUE);
    const POINTL p = mouse_point(mp1);
    if (inside(sub, p)) {
        const int i = drop_item_at(sub, s, p);
        if (i != s.hot) {
            s.hot = i;
            invalidate(sub);
        }
        return MRFROMLONG(TRUE);
    }
    const HWND bar = s.bar;
    Menu* m = menu_of(bar);
    if (m == nullptr)
        return MRFROMLONG(TRUE);
    const int i = bar_item_from_drop(sub, bar, *m, p);
    if (i >= 0 && i != m->open_index && m->items.at(i).has_submenu() && !m->items.at(i).disabled()) {
        open_pulldown(bar, i, false);
    } else if (s.hot >= 0) {
        s.hot = -1;
        invalidate(sub);
    }
    return MRFROMLONG(TRUE);
}

// --- MM_* messages ------------------------------------------------------------------------

struct Found {
    HWND hwnd = NULLHANDLE;
    Menu* menu = nullptr;
    int index = -1;
    explicit operator bool() const { return menu != nullptr; }
};

// The item `id` in this menu, or with `deep` in its pull-downs too.
Found find_item(HWND hwnd, USHORT id, bool deep, int depth = 0)
{
    Menu* m = menu_of(hwnd);
    if (m == nullptr || depth > 8)
        return {};
    if (const int i = m->items.index_of(id); i >= 0)
        return {hwnd, m, i};
    if (!deep)
        return {};
    for (int i = 0; i < m->items.size(); ++i) {
        const MenuEntry& e = m->items.at(i);
        if (e.submenu != NULLHANDLE && e.submenu != hwnd)
            if (Found f = find_item(e.submenu, id, true, depth + 1))
                return f;
    }
    return {};
}

MRESULT insert_item(HWND hwnd, Menu& m, MPARAM mp1, MPARAM mp2)
{
    const auto* rec = static_cast<const MENUITEM*>(PVOIDFROMMP(mp1));
    if (rec == nullptr)
        return MRFROMLONG(static_cast<ULONG>(static_cast<LONG>(MIT_ERROR)));
    MenuEntry e;
    e.style = rec->afStyle;
    e.attribute = rec->afAttribute;
    e.id = rec->id;
    e.submenu = rec->hwndSubMenu;
    e.handle = rec->hItem;
    if (const char* text = static_cast<const char*>(PVOIDFROMMP(mp2)); text != nullptr && !e.separator())
        e.text = text;
    const int at = m.items.insert(rec->iPosition, std::move(e));
    if (at >= 0 && m.hot >= at)
        ++m.hot;
    invalidate(hwnd);
    return MRFROMLONG(static_cast<ULONG>(static_cast<LONG>(at < 0 ? MIT_ERROR : at)));
}

MRESULT delete_item(HWND hwnd, MPARAM mp1)
{
    const Found f = find_item(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0);
    if (!f)
        return MRFROMLONG(static_cast<ULONG>(static_cast<LONG>(MIT_ERROR)));
    const HWND sub = f.menu->items.at(f.index).submenu;
    f.menu->items.erase(f.index);
    if (f.menu->hot == f.index)
        f.menu->hot = -1;
    else if (f.menu->hot > f.index)
        --f.menu->hot;
    const int left = f.menu->items.size();
    invalidate(f.hwnd);
    // The pull-down of a deleted item goes with it.
    if (sub != NULLHANDLE && WinIsWindow(WinQueryAnchorBlock(sub), sub)) {
        if (Menu* m = menu_of(hwnd); m != nullptr && m->open_sub == sub)
            end_menu_mode(hwnd, *m, true);
        WinDestroyWindow(sub);
    }
    return MRFROMLONG(static_cast<ULONG>(left));
}

MRESULT query_item(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    auto* rec = static_cast<MENUITEM*>(PVOIDFROMMP(mp2));
    const Found f = find_item(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0);
    if (!f || rec == nullptr)
        return MRFROMLONG(FALSE);
    const MenuEntry& e = f.menu->items.at(f.index);
    rec->iPosition = static_cast<SHORT>(f.index);
    rec->afStyle = e.style;
    rec->afAttribute = e.attribute;
    rec->id = e.id;
    rec->hwndSubMenu = e.submenu;
    rec->hItem = e.handle;
    return MRFROMLONG(TRUE);
}

MRESULT set_item(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    const auto* rec = static_cast<const MENUITEM*>(PVOIDFROMMP(mp2));
    if (rec == nullptr)
        return MRFROMLONG(FALSE);
    const Found f = find_item(hwnd, rec->id, SHORT2FROMMP(mp1) != 0);
    if (!f)
        return MRFROMLONG(FALSE);
    MenuEntry& e = f.menu->items.at(f.index);
    e.style = rec->afStyle;
    e.attribute = rec->afAttribute;
    e.submenu = rec->hwndSubMenu;
    e.handle = rec->hItem;
    invalidate(f.hwnd);
    return MRFROMLONG(TRUE);
}

MRESULT set_item_attr(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    const Found f = find_item(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0);
    if (!f)
        return MRFROMLONG(FALSE);
    const USHORT mask = SHORT1FROMMP(mp2);
    const USHORT value = SHORT2FROMMP(mp2);
    MenuEntry& e = f.menu->items.at(f.index);
    e.attribute = static_cast<USHORT>((e.attribute & ~mask) | (value & mask));
    invalidate(f.hwnd);
    return MRFROMLONG(TRUE);
}

MRESULT query_item_attr(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    const Found f = find_item(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0);
    if (!f)
        return MRFROMLONG(0);
    return MRFROMLONG(f.menu->items.at(f.index).attribute & SHORT1FROMMP(mp2));
}

MRESULT set_item_text(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    const char* text = static_cast<const char*>(PVOIDFROMMP(mp2));
    const Found f = find_item(hwnd, SHORT1FROMMP(mp1), true);
    if (!f || text == nullptr)
        return MRFROMLONG(FALSE);
    f.menu->items.at(f.index).text = text;
    invalidate(f.hwnd);
    return MRFROMLONG(TRUE);
}

MRESULT query_item_text(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    char* buffer = static_cast<char*>(PVOIDFROMMP(mp2));
    const int size = SHORT2FROMMP(mp1);
    const Found f = find_item(hwnd, SHORT1FROMMP(mp1), true);
    if (buffer == nullptr || size <= 0)
        return MRFROMLONG(0);
    if (!f) {
        buffer[0] = '\0';
        return MRFROMLONG(0);
    }
    const std::string& text = f.menu->items.at(f.index).text;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return MRFROMLONG(static_cast<ULONG>(n));
}

MRESULT item_id_from_position(const Menu& m, MPARAM mp1)
{
    const int i = signed_low(mp1);
    if (!m.items.valid(i))
        return MRFROMLONG(static_cast<ULONG>(static_cast<LONG>(MIT_ERROR)));
    return MRFROMLONG(m.items.at(i).id);
}

MRESULT start_menu_mode(HWND hwnd, Menu& m, MPARAM mp1)
{
    if (!is_bar(hwnd))
        return MRFROMLONG(FALSE);
    const int first = m.items.next_selectable(-1, 1);
    if (first < 0)
        return MRFROMLONG(FALSE);
    if (LONGFROMMP(mp1) != FALSE && m.items.at(first).has_submenu())
        return MRFROMLONG(open_pulldown(hwnd, first, true) ? TRUE : FALSE);
    return bar_char(hwnd, m, Key{KC_VIRTUALKEY, VK_F10, 0});
}

MRESULT end_menu_mode_msg(HWND hwnd)
{
    const HWND bar = is_bar(hwnd) ? hwnd : bar_of(hwnd);
    if (Menu* m = menu_of(bar))
        end_menu_mode(bar, *m, true);
    return MRFROMLONG(TRUE);
}

// --- Window ---------------------------------------------------------------------------------

MRESULT on_create(HWND hwnd)
{
    return MRFROMLONG(attach_control_data(hwnd, std::make_unique<Menu>()) ? FALSE : TRUE);
}

// The bar goes away: an open pull-down is a top-level window now, so it would outlive it.
void on_destroy(HWND hwnd, Menu& m)
{
    if (m.mode == Menu::Mode::Idle || !open_sub_valid(m))
        return;
    const HWND sub = m.open_sub;
    m.mode = Menu::Mode::Idle;
    m.open_sub = NULLHANDLE;
    m.moving_focus = true;
    if (WinQueryCapture(HWND_DESKTOP) == sub)
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    if (WinQueryWindow(sub, QW_PARENT) != hwnd)
        WinDestroyWindow(sub);
}

bool is_mouse_button(ULONG msg) { return msg >= WM_BUTTON1DOWN && msg <= WM_BUTTON3DBLCLK; }
bool is_press(ULONG msg)
{
    return msg == WM_BUTTON1DOWN || msg == WM_BUTTON1DBLCLK || msg == WM_BUTTON2DOWN || msg == WM_BUTTON2DBLCLK ||
           msg == WM_BUTTON3DOWN || msg == WM_BUTTON3DBLCLK;
}

MRESULT on_mouse(HWND hwnd, Menu& m, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (is_bar(hwnd)) {
        if (msg == WM_BUTTON1DOWN || msg == WM_BUTTON1DBLCLK)
            return bar_button_down(hwnd, m, mp1);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    if (msg == WM_MOUSEMOVE)
        return drop_mouse_move(hwnd, m, mp1);
    if (is_press(msg))
        return drop_button_down(hwnd, m, mp1);
    if (msg == WM_BUTTON1UP)
        return drop_button_up(hwnd, m, mp1);
    return MRFROMLONG(TRUE);
}

}  // namespace

MRESULT menu_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE)
        return on_create(hwnd);
    Menu* m = menu_of(hwnd);
    if (m == nullptr)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    if (msg == WM_MOUSEMOVE || is_mouse_button(msg))
        return on_mouse(hwnd, *m, msg, mp1, mp2);

    switch (msg) {
    case WM_PAINT: paint(hwnd, *m); return MRFROMLONG(0);
    case WM_SIZE: invalidate(hwnd); return MRFROMLONG(0);
    case WM_ENABLE: invalidate(hwnd); return MRFROMLONG(0);
    case WM_CHAR: return on_char(hwnd, *m, mp1, mp2);
    case WM_SETFOCUS:
        if (SHORT1FROMMP(mp2) == 0)
            on_focus_lost(hwnd, HWNDFROMMP(mp1));
        return MRFROMLONG(0);
    case WM_DESTROY: on_destroy(hwnd, *m); return MRFROMLONG(0);

    case MM_INSERTITEM: return insert_item(hwnd, *m, mp1, mp2);
    case MM_DELETEITEM: return delete_item(hwnd, mp1);
    case MM_QUERYITEM: return query_item(hwnd, mp1, mp2);
    case MM_SETITEM: return set_item(hwnd, mp1, mp2);
    case MM_QUERYITEMCOUNT: return MRFROMLONG(static_cast<ULONG>(m->items.size()));
    case MM_SETITEMATTR: return set_item_attr(hwnd, mp1, mp2);
    case MM_QUERYITEMATTR: return query_item_attr(hwnd, mp1, mp2);
    case MM_SETITEMTEXT: return set_item_text(hwnd, mp1, mp2);
    case MM_QUERYITEMTEXT: return query_item_text(hwnd, mp1, mp2);
    case MM_ITEMIDFROMPOSITION: return item_id_from_position(*m, mp1);
    case MM_STARTMENUMODE: return start_menu_mode(hwnd, *m, mp1);
    case MM_ENDMENUMODE: return end_menu_mode_msg(hwnd);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm
