// The list box (WC_LISTBOX): a single-selection list of text items, driven by LM_* messages,
// the keyboard, the mouse, the wheel and its own scroll bar; it tells its owner by WM_CONTROL.
#include "platform/controls/control_kit.h"
#include "platform/controls/scroll_bar.h"
#include "platform/controls/standard_controls.h"
#include "platform/core/control_support.h"
#include "platform/privacy/wiped_text.h"
#include "platform/text/utf8.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace pm {

namespace {

constexpr int k_border = 1;         // the frame line around the box
constexpr int k_row_padding = 3;    // above and below the text of a row
constexpr int k_text_indent = 6;    // left and right of the text of a row
constexpr int k_wheel_rows = 3;     // rows scrolled per wheel notch
constexpr int k_max_items = 32767;  // indexes travel as signed 16-bit halves

// Two rules hold between messages: selected is -1 or a valid index into items, and top lies
// between 0 and max_top(). Code that adds or removes items, or changes the height, has to restore
// both.
struct ListBox final : ControlData {
    std::vector<WipedText> items;  // copies of clipboard text: wiped when they go
    int selected = -1;             // -1: nothing selected
    int top = 0;                   // first visible row
    bool focused = false;
    // Select follows the pointer from row to row, Thumb moves the scroll bar, and None means that
    // mouse moves are not ours. Both kinds of drag hold the mouse capture until end_drag().
    enum class Drag { None, Select, Thumb } drag = Drag::None;
    VerticalScrollBar bar;
};

// Where things are, in cairo coordinates (top-left origin, y down).
struct Geometry {
    int cx = 0;
    int cy = 0;
    int row_height = 1;
    int rows = 1;        // whole rows that fit; at least 1 so a tiny box still scrolls sensibly
    bool bar = false;    // the content overflows: a scroll bar takes the right edge
    int rows_right = 0;  // right edge of the rows' area
};

int row_height() { return line_height() + 2 * k_row_padding; }

// Nothing here is cached: each handler measures again, so a changed item count, window size or
// line height is picked up without any bookkeeping.
Geometry geometry(HWND hwnd, const ListBox& lb)
{
    const WindowSize size = window_size(hwnd);
    Geometry g;
    g.cx = size.cx;
    g.cy = size.cy;
    g.row_height = std::max(1, row_height());
    // Integer division drops a partly visible last row. With cy 102 and rows of 20 pixels, (102 -
    // 2) / 20 gives 5 rows, so a sixth item turns the bar on.
    g.rows = std::max(1, (g.cy - 2 * k_border) / g.row_height);
    g.bar = static_cast<int>(lb.items.size()) > g.rows;
    g.rows_right = g.cx - k_border - (g.bar ? VerticalScrollBar::k_width : 0);
    return g;
}

// The last top index that still fills the box: 12 items in 5 rows give 7, and fewer items than
// rows give 0.
int max_top(const ListBox& lb, const Geometry& g) { return std::max(0, static_cast<int>(lb.items.size()) - g.rows); }

// Brings the scroll bar in line with the rows and the top index.
void sync_bar(ListBox& lb, const Geometry& g)
{
    // The bar learns its place and range only here, so hit testing, thumb dragging and painting
    // each call this first; otherwise they would work with the layout of an earlier call.
    lb.bar.set_bounds(g.rows_right, k_border, VerticalScrollBar::k_width, g.cy - 2 * k_border);
    lb.bar.set_range(static_cast<int>(lb.items.size()), g.rows, lb.top);
}

// The style is read each time it is needed, which is why WM_ENABLE has nothing to store and only
// repaints.
bool is_disabled(HWND hwnd) { return (WinQueryWindowULong(hwnd, QWL_STYLE) & WS_DISABLED) != 0; }

void notify_owner(HWND hwnd, USHORT code)
{
    const HWND owner = WinQueryWindow(hwnd, QW_OWNER);
    // The message is sent, not posted, so the owner's handler runs to its end before this returns
    // and may change the list meanwhile.
    if (owner != NULLHANDLE)
        WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(WinQueryWindowUShort(hwnd, QWS_ID), code), MPFROMHWND(hwnd));
}

// Going through LONG keeps the sign, so a caller that reads the result as a signed number sees -1
// and the other negative LIT_* codes unchanged.
MRESULT mr_index(int index) { return MRFROMLONG(static_cast<ULONG>(static_cast<LONG>(index))); }

// --- Scrolling and selection ----------------------------------------------------------------

void scroll_to(HWND hwnd, ListBox& lb, int top)
{
    const Geometry g = geometry(hwnd, lb);
    // Callers may pass any row, even a negative one, and leave the limits to this clamp.
    top = std::clamp(top, 0, max_top(lb, g));
    if (top != lb.top) {
        lb.top = top;
        redraw(hwnd);
    }
}

void keep_in_view(HWND hwnd, ListBox& lb, int index)
{
    if (index < 0)
        return;
    const Geometry g = geometry(hwnd, lb);
    // The view moves as little as possible. With 5 rows and top 0, index 7 gives top 3, which
    // shows rows 3 to 7 with the wanted one last; an index above top becomes the first row
    // instead.
    int top = lb.top;
    if (index < top)
        top = index;
    else if (index >= top + g.rows)
        top = index - g.rows + 1;
    scroll_to(hwnd, lb, top);
}

// Makes `index` (or -1) the selection; tells the owner when it changed. Last thing a handler
// does, since the owner may send anything back.
void select(HWND hwnd, ListBox& lb, int index)
{
    // Scrolling comes before the test for a change, so choosing the current item again still
    // brings it back into view, though the owner hears nothing.
    keep_in_view(hwnd, lb, index);
    if (index == lb.selected)
        return;
    // The new index is stored before anyone is told, so an owner that queries the selection from
    // within LN_SELECT gets the new one.
    lb.selected = index;
    redraw(hwnd);
    tell_accessibility({AccessibleChange::Kind::SelectionChanged, {hwnd, index}});
    notify_owner(hwnd, LN_SELECT);
}

// --- LM_* messages ----------------------------------------------------------------------------

// Case-blind for ASCII letters, then byte order, as a user expects a sorted list to read.
bool sorts_before(std::string_view a, std::string_view b)
{
    // Bytes are compared as unsigned values and those outside A to Z stay as they are, so the
    // bytes of non-ASCII UTF-8 text sort after all ASCII.
    const auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int fa = fold(static_cast<unsigned char>(a[i]));
        const int fb = fold(static_cast<unsigned char>(b[i]));
        if (fa != fb)
            return fa < fb;
    }
    // When one text is the start of the other, the shorter comes first: "app" before "Apple".
    if (a.size() != b.size())
        return a.size() < b.size();
    // Only texts that differ in case alone, or not at all, get here. Byte order puts "Apple"
    // before "apple", so just identical texts count as equal.
    return a < b;
}

MRESULT insert_item(HWND hwnd, ListBox& lb, MPARAM mp1, MPARAM mp2)
{
    const char* text = static_cast<const char*>(PVOIDFROMMP(mp2));
    const int where = signed_low(mp1);
    if (text == nullptr)
        return mr_index(LIT_ERROR);
    if (static_cast<int>(lb.items.size()) >= k_max_items)
        return mr_index(LIT_MEMERROR);
    WipedText item{std::string_view(text)};
    const auto count = static_cast<int>(lb.items.size());
    int index;
    if (where == LIT_END) {
        index = count;
    } else if (where == LIT_SORTASCENDING) {
        // The binary search relies on the items already being in this order; mixing sorted inserts
        // with inserts at a given index breaks that. upper_bound places a new item after its
        // equals, so duplicates keep the order in which they came.
        index =
            static_cast<int>(std::upper_bound(lb.items.begin(), lb.items.end(), item, sorts_before) - lb.items.begin());
    } else if (where == LIT_SORTDESCENDING) {
        // Swapping the arguments reverses the order while keeping it strict, as upper_bound
        // requires.
        const auto after = [](std::string_view a, std::string_view b) { return sorts_before(b, a); };
        index = static_cast<int>(std::upper_bound(lb.items.begin(), lb.items.end(), item, after) - lb.items.begin());
    } else if (where >= 0) {
        // An index past the end appends: 50 in a list of 3 items becomes 3.
        index = std::min(where, count);
    } else {
        return mr_index(LIT_ERROR);
    }
    // top needs no clamp here, since one more item can only raise its limit.
    lb.items.insert(lb.items.begin() + index, std::move(item));
    // The selection stays with its item, not its number: with item 2 selected, an insert at 2
    // moves it to 3. The value -1 is below every index and stays.
    if (lb.selected >= index)
        ++lb.selected;
    redraw(hwnd);
    tell_accessibility({AccessibleChange::Kind::ItemsInserted, {hwnd, index}, 0, 1});
    return mr_index(index);
}

MRESULT delete_item(HWND hwnd, ListBox& lb, MPARAM mp1)
{
    const int index = signed_low(mp1);
    if (index < 0 || index >= static_cast<int>(lb.items.size()))
        return mr_index(LIT_ERROR);
    lb.items.erase(lb.items.begin() + index);
    // A deleted selection is not handed to a neighbour. The index is changed directly and not
    // through select(), so the owner gets no LN_SELECT for it.
    if (lb.selected == index)
        lb.selected = -1;
    else if (lb.selected > index)
        --lb.selected;
    // The limit is taken after the erase. With 10 items, 5 rows and top 5, one deletion lowers the
    // limit to 4 and top follows, so no blank row opens at the bottom.
    lb.top = std::clamp(lb.top, 0, max_top(lb, geometry(hwnd, lb)));
    redraw(hwnd);
    tell_accessibility({AccessibleChange::Kind::ItemsRemoved, {hwnd, index}, 0, 1});
    // Success returns the number of items left, which is 0 after the last one.
    return mr_index(static_cast<int>(lb.items.size()));
}

MRESULT delete_all(HWND hwnd, ListBox& lb)
{
    lb.items.clear();
    // As in delete_item(), the selection goes without an LN_SELECT to the owner.
    lb.selected = -1;
    lb.top = 0;
    redraw(hwnd);
    tell_accessibility({AccessibleChange::Kind::ItemsRemoved, {hwnd, 0}, 0, -1});
    return MRFROMLONG(TRUE);
}

MRESULT select_item(HWND hwnd, ListBox& lb, MPARAM mp1, MPARAM mp2)
{
    const int index = signed_low(mp1);
    const bool on = LONGFROMMP(mp2) != FALSE;
    // LIT_NONE clears the selection whatever mp2 says, and has to be tested before the range
    // check, which would refuse it as negative.
    if (index == LIT_NONE) {
        select(hwnd, lb, -1);
        return MRFROMLONG(TRUE);
    }
    if (index < 0 || index >= static_cast<int>(lb.items.size()))
        return MRFROMLONG(FALSE);
    // Switching off an item that is not selected changes nothing and still reports success.
    if (on)
        select(hwnd, lb, index);
    else if (lb.selected == index)
        select(hwnd, lb, -1);
    return MRFROMLONG(TRUE);
}

MRESULT query_selection(const ListBox& lb, MPARAM mp1)
{
    // LIT_FIRST asks for the first selected item, an index for the next one after it.
    const int after = signed_low(mp1);
    // With item 4 selected, LIT_FIRST or 2 returns 4, while 4 itself returns LIT_NONE. That ends a
    // caller's loop through the selection after one round.
    if (after == LIT_FIRST || lb.selected > after)
        return mr_index(lb.selected);
    return mr_index(LIT_NONE);
}

MRESULT query_item_text(const ListBox& lb, MPARAM mp1, MPARAM mp2)
{
    // mp1 carries two numbers: the index in its low half and the size of the buffer, terminator
    // included, in its high half.
    const int index = signed_low(mp1);
    const int size = SHORT2FROMMP(mp1);
    char* buffer = static_cast<char*>(PVOIDFROMMP(mp2));
    if (buffer == nullptr || size <= 0)
        return MRFROMLONG(0);
    if (index < 0 || index >= static_cast<int>(lb.items.size())) {
        // A bad index still leaves a terminated, empty string, so the caller does not read stale
        // bytes.
        buffer[0] = '\0';
        return MRFROMLONG(0);
    }
    const std::string_view item = lb.items[index];
    // One byte is kept for the terminator: a 10-byte item and a size of 5 copy 4 bytes and return
    // 4.
    const std::size_t n = std::min(item.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, item.data(), n);
    buffer[n] = '\0';
    return MRFROMLONG(static_cast<ULONG>(n));
}

MRESULT query_item_text_length(const ListBox& lb, MPARAM mp1)
{
    const int index = signed_low(mp1);
    if (index < 0 || index >= static_cast<int>(lb.items.size()))
        return mr_index(LIT_ERROR);
    // The length is in bytes and without the terminator, so a buffer for query_item_text() needs
    // one more.
    return MRFROMLONG(static_cast<ULONG>(lb.items[index].size()));
}

MRESULT set_item_text(HWND hwnd, ListBox& lb, MPARAM mp1, MPARAM mp2)
{
    const int index = signed_low(mp1);
    const char* text = static_cast<const char*>(PVOIDFROMMP(mp2));
    if (text == nullptr || index < 0 || index >= static_cast<int>(lb.items.size()))
        return MRFROMLONG(FALSE);
    // The item keeps its place even in a sorted list, and the selection stays on it.
    lb.items[index] = text;
    redraw(hwnd);
    tell_accessibility({AccessibleChange::Kind::NameChanged, {hwnd, index}});
    return MRFROMLONG(TRUE);
}

MRESULT set_top_index(HWND hwnd, ListBox& lb, MPARAM mp1)
{
    const int index = signed_low(mp1);
    // The max lets index 0 pass on an empty list, where it is a harmless request.
    if (index < 0 || index >= std::max(1, static_cast<int>(lb.items.size())))
        return MRFROMLONG(FALSE);
    // TRUE does not mean that the item became the first row: with 12 items and 5 rows, index 10 is
    // accepted but top stops at 7.
    scroll_to(hwnd, lb, index);
    return MRFROMLONG(TRUE);
}

MRESULT query_top_index(const ListBox& lb) { return mr_index(lb.items.empty() ? LIT_NONE : lb.top); }

// --- Keyboard ---------------------------------------------------------------------------------

// The row a navigation key leads to from the selection (-1 when nothing is selected).
int row_for_key(const ListBox& lb, const Geometry& g, USHORT vk)
{
    // This is -1 for an empty list and would make several cases below return nonsense; on_char()
    // asks only when there are items.
    const int last = static_cast<int>(lb.items.size()) - 1;
    // A page is one row less than fits, so a row of context remains. With 5 rows, Page Down goes
    // from row 0 to 4 and then to 8.
    const int page = std::max(1, g.rows - 1);
    const int from = lb.selected;
    switch (vk) {
    // With nothing selected, Up, Down and Page Up all start at the first visible row, so the view
    // does not jump.
    case VK_UP: return from < 0 ? lb.top : std::max(0, from - 1);
    case VK_DOWN: return from < 0 ? lb.top : std::min(last, from + 1);
    case VK_PAGEUP: return from < 0 ? lb.top : std::max(0, from - page);
    // Page Down moves a full page even without a selection, counted from the first visible row.
    case VK_PAGEDOWN: return std::min(last, (from < 0 ? lb.top : from) + page);
    case VK_HOME: return 0;
    case VK_END: return last;
    default: return -1;
    }
}

// The first code point of an item, lower case; 0 when it does not start with valid UTF-8.
gunichar first_letter(std::string_view item)
{
    const Utf8Char c = utf8_decode(item, 0);
    // The 0 cannot match a typed letter, since select_by_letter() turns away everything up to the
    // space.
    return c.length ? g_unichar_tolower(c.code_point) : 0;
}

// A typed letter selects the next item that starts with it, after the selection, wrapping
// round, as desktop lists do. False when no item starts with it.
bool select_by_letter(HWND hwnd, ListBox& lb, USHORT ch)
{
    // Control characters and the space select nothing, and a lone surrogate half is no character
    // to compare with.
    if (ch <= ' ' || (ch >= 0xD800 && ch <= 0xDFFF))
        return false;
    const gunichar wanted = g_unichar_tolower(ch);
    const auto count = static_cast<int>(lb.items.size());
    for (int step = 1; step <= count; ++step) {
        // With item 2 of 5 selected the steps visit 3, 4, 0, 1 and finally 2 itself, so a sole
        // match counts as found. With no selection the first step gives 0. An empty list never
        // enters the loop, so there is no division by zero.
        const int i = (std::max(lb.selected, -1) + step) % count;
        if (first_letter(lb.items[i]) == wanted) {
            select(hwnd, lb, i);
            return true;
        }
    }
    return false;
}

MRESULT on_char(HWND hwnd, ListBox& lb, MPARAM mp1, MPARAM mp2)
{
    const USHORT flags = SHORT1FROMMP(mp1);
    const USHORT vk = SHORT2FROMMP(mp2);
    // Key releases and Ctrl and Alt combinations belong to the owner (and the frame's menu bar).
    if ((flags & KC_KEYUP) || (flags & KC_ALT))
        return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
    if (!(flags & KC_VIRTUALKEY)) {
        // A letter that matches no item is not swallowed but goes on to the default procedure.
        if ((flags & KC_CHAR) && !(flags & KC_CTRL) && select_by_letter(hwnd, lb, SHORT1FROMMP(mp2)))
            return MRFROMLONG(TRUE);
        return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
    }
    switch (vk) {
    case VK_NEWLINE:
    case VK_ENTER:
        // Shift+Enter is a command of its own for the owner, not a plain Enter.
        if ((flags & KC_SHIFT) && !(flags & KC_CTRL))
            return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
        // This is sent even when nothing is selected, so the owner has to query the selection
        // before acting on it.
        notify_owner(hwnd, LN_ENTER);
        return MRFROMLONG(TRUE);
    case VK_UP:
    case VK_DOWN:
    case VK_PAGEUP:
    case VK_PAGEDOWN:
    case VK_HOME:
    case VK_END:
        // On an empty list the navigation keys are still taken as handled, but there is no row to
        // go to.
        if (!lb.items.empty())
            select(hwnd, lb, row_for_key(lb, geometry(hwnd, lb), vk));
        return MRFROMLONG(TRUE);
    default: return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
    }
}

// --- Mouse ------------------------------------------------------------------------------------

// The row under a top-down y, clamped to the existing rows (dragging above or below the box
// reaches the neighbours); -1 for an empty list.
int row_at(const ListBox& lb, const Geometry& g, int y)
{
    if (lb.items.empty())
        return -1;
    const int offset = y - k_border;
    // With top 3 and rows of 20 pixels, y 45 gives offset 44 and row 3 + 2 = 5. Negative offsets
    // need their own case because division rounds towards zero: just above the box would otherwise
    // still be the top row, and dragging up would never scroll.
    const int row = offset < 0 ? lb.top - 1 : lb.top + offset / g.row_height;
    return std::clamp(row, 0, static_cast<int>(lb.items.size()) - 1);
}

bool over_rows(const ListBox& lb, const Geometry& g, TopDownPoint p)
{
    // The rows end where the items do: 2 items of 20 pixels from top 0 end at 41. A click in the
    // blank space below must not select, though row_at() would clamp it to the last item.
    const int rows_bottom = k_border + (static_cast<int>(lb.items.size()) - lb.top) * g.row_height;
    return p.x >= 0 && p.x < g.rows_right && p.y >= 0 && p.y < std::min(rows_bottom, g.cy);
}

MRESULT on_button1_down(HWND hwnd, ListBox& lb, MPARAM mp1, bool double_click)
{
    // Taking the focus can send messages that reach the owner, so the layout is measured only
    // afterwards.
    if (WinQueryFocus(HWND_DESKTOP) != hwnd)
        WinSetFocus(HWND_DESKTOP, hwnd);
    const Geometry g = geometry(hwnd, lb);
    const TopDownPoint p = top_down_mouse_point(hwnd, mp1);
    sync_bar(lb, g);
    switch (lb.bar.hit_test(p.x, p.y)) {
    // A click on the track moves by all the visible rows and leaves the selection alone;
    // scroll_to() stops it at either end.
    case VerticalScrollBar::Part::TrackAbove: scroll_to(hwnd, lb, lb.top - g.rows); return MRFROMLONG(TRUE);
    case VerticalScrollBar::Part::TrackBelow: scroll_to(hwnd, lb, lb.top + g.rows); return MRFROMLONG(TRUE);
    case VerticalScrollBar::Part::Thumb:
        lb.bar.begin_drag(p.y);
        lb.drag = ListBox::Drag::Thumb;
        // The capture keeps mouse moves coming while the pointer is outside the window.
        WinSetCapture(HWND_DESKTOP, hwnd);
        redraw(hwnd);
        return MRFROMLONG(TRUE);
    case VerticalScrollBar::Part::None: break;
    }
    if (!over_rows(lb, g, p))
        return MRFROMLONG(TRUE);
    const int row = row_at(lb, g, p.y);
    // A double click selects and then acts like Enter. It starts no drag, so the button release
    // that follows finds nothing to end.
    if (double_click) {
        select(hwnd, lb, row);
        notify_owner(hwnd, LN_ENTER);
        return MRFROMLONG(TRUE);
    }
    // Drag and capture are in place before select(), because that calls the owner and nothing in
    // the list may be relied on afterwards.
    lb.drag = ListBox::Drag::Select;
    WinSetCapture(HWND_DESKTOP, hwnd);
    select(hwnd, lb, row);
    return MRFROMLONG(TRUE);
}

void end_drag(HWND hwnd, ListBox& lb)
{
    // Button release, focus loss, destruction and a lost capture all lead here, often with no drag
    // under way.
    if (lb.drag == ListBox::Drag::None)
        return;
    lb.drag = ListBox::Drag::None;
    lb.bar.end_drag();
    // Releasing is right only while the capture is still ours; otherwise another window would lose
    // the mouse.
    if (WinQueryCapture(HWND_DESKTOP) == hwnd)
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    redraw(hwnd);
}

MRESULT on_mouse_move(HWND hwnd, ListBox& lb, MPARAM mp1, MPARAM mp2)
{
    if (lb.drag != ListBox::Drag::None && WinQueryCapture(HWND_DESKTOP) != hwnd)
        end_drag(hwnd, lb);  // someone took the mouse away mid-drag
    if (lb.drag == ListBox::Drag::None)
        return WinDefWindowProc(hwnd, WM_MOUSEMOVE, mp1, mp2);
    const Geometry g = geometry(hwnd, lb);
    const TopDownPoint p = top_down_mouse_point(hwnd, mp1);
    if (lb.drag == ListBox::Drag::Thumb) {
        // Items may have come or gone since the last move, so the bar is updated before it turns
        // the pointer position into a top index.
        sync_bar(lb, g);
        scroll_to(hwnd, lb, lb.bar.drag_to(p.y));
    } else {
        // Moves within one row cost nothing, since select() returns when the index is unchanged;
        // each new row sends its own LN_SELECT.
        select(hwnd, lb, row_at(lb, g, p.y));
    }
    return MRFROMLONG(TRUE);
}

MRESULT on_wheel(HWND hwnd, ListBox& lb, MPARAM mp2)
{
    const int notches = signed_low(mp2);
    // Positive notches scroll towards the start: from top 10, one notch gives 7 and minus two give
    // 16, within the limits of scroll_to().
    scroll_to(hwnd, lb, lb.top - notches * k_wheel_rows);
    return MRFROMLONG(TRUE);
}

// --- Painting ---------------------------------------------------------------------------------

void paint_rows(cairo_t* cr, const ListBox& lb, const Geometry& g, bool enabled)
{
    const Theme& t = theme();
    const int text_width = std::max(1, g.rows_right - k_border - 2 * k_text_indent);
    cairo_save(cr);
    // The clip keeps a partly visible last row, and any long text, off the border and the scroll
    // bar.
    cairo_rectangle(cr, k_border, k_border, g.rows_right - k_border, g.cy - 2 * k_border);
    cairo_clip(cr);
    const auto count = static_cast<int>(lb.items.size());
    // The loop runs to the window's edge and not to g.rows, so the row that fits only in part is
    // drawn too.
    for (int row = lb.top, y = k_border; row < count && y < g.cy; ++row, y += g.row_height) {
        const bool selected = row == lb.selected;
        if (selected) {
            set_source(cr, lb.focused && enabled ? t.selection : t.selection_unfocused);
            cairo_rectangle(cr, k_border, y, g.rows_right - k_border, g.row_height);
            cairo_fill(cr);
        }
        // Disabled wins over selected, and the selection's text colour is used only together with
        // its focused background.
        const Rgb& ink = !enabled ? t.disabled_text : selected && lb.focused ? t.selection_text : t.text;
        LayoutPtr layout = make_layout(cr, displayable_text(lb.items[row]));
        if (!layout)
            continue;
        // Line breaks within an item would otherwise make it taller than its row.
        pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
        pango_layout_set_width(layout.get(), text_width * PANGO_SCALE);
        pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
        int text_h = 0;
        pango_layout_get_pixel_size(layout.get(), nullptr, &text_h);
        set_source(cr, ink);
        // Centres the text in its row: 14 pixels of text in a row of 20 start 3 below its top.
        cairo_move_to(cr, k_border + k_text_indent, y + (g.row_height - text_h) / 2);
        pango_cairo_show_layout(cr, layout.get());
    }
    cairo_restore(cr);
}

// Focused with nothing selected: a dotted ring inside the border shows where the keys go.
void paint_focus_ring(cairo_t* cr, const Geometry& g)
{
    const double dash[] = {1.0, 1.0};
    cairo_save(cr);
    set_source(cr, theme().focus_ring);
    cairo_set_line_width(cr, 1.0);
    cairo_set_dash(cr, dash, 2, 0);
    // The half pixels put the one-pixel line in the middle of a pixel, so cairo draws it sharp and
    // not smeared over two.
    cairo_rectangle(cr, k_border + 1.5, k_border + 1.5, g.rows_right - k_border - 3, g.cy - 2 * k_border - 3);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void paint(HWND hwnd, ListBox& lb)
{
    RECTL update{};
    // WinBeginPaint and WinEndPaint stay paired even without a cairo context, since an update
    // region left invalid would bring WM_PAINT back again and again.
    const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &update);
    cairo_t* cr = paint_context(hps);
    if (cr != nullptr) {
        const Theme& t = theme();
        const Geometry g = geometry(hwnd, lb);
        const bool enabled = !is_disabled(hwnd);
        cairo_save(cr);
        set_source(cr, t.field);
        cairo_paint(cr);
        paint_rows(cr, lb, g, enabled);
        // The size test keeps the ring's sides positive: a box of 7 by 7 without a bar leaves 2 by
        // 2.
        if (lb.focused && enabled && lb.selected < 0 && g.cx > 6 && g.cy > 6)
            paint_focus_ring(cr, g);
        if (g.bar) {
            sync_bar(lb, g);
            lb.bar.paint(cr, enabled);
        }
        set_source(cr, t.border);
        cairo_set_line_width(cr, 1.0);
        cairo_rectangle(cr, 0.5, 0.5, g.cx - 1, g.cy - 1);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    WinEndPaint(hps);
}

// --- Window ---------------------------------------------------------------------------------

MRESULT on_create(HWND hwnd)
{
    // A TRUE answer to WM_CREATE abandons the window, so a list whose data could not be attached
    // never comes into being.
    return MRFROMLONG(attach_control_data(hwnd, std::make_unique<ListBox>()) ? FALSE : TRUE);
}

MRESULT on_size(HWND hwnd, ListBox& lb)
{
    // A taller box shows more rows and lowers the limit of top: with 12 items, going from 5 to 8
    // rows lowers it from 7 to 4. The next call handles the other direction, where a shrinking box
    // would hide the selection.
    lb.top = std::clamp(lb.top, 0, max_top(lb, geometry(hwnd, lb)));
    keep_in_view(hwnd, lb, lb.selected);
    redraw(hwnd);
    return MRFROMLONG(0);
}

MRESULT on_set_focus(HWND hwnd, ListBox& lb, MPARAM mp2)
{
    lb.focused = SHORT1FROMMP(mp2) != 0;
    // Losing the focus ends a drag, so the mouse does not stay captured for a list that is no
    // longer in use.
    if (!lb.focused)
        end_drag(hwnd, lb);
    redraw(hwnd);
    notify_owner(hwnd, lb.focused ? LN_SETFOCUS : LN_KILLFOCUS);
    return MRFROMLONG(0);
}

bool is_input(ULONG msg)
{
    // WM_MOUSEMOVE is left out, so a disabled list still handles moves as usual.
    return msg == WM_CHAR || msg == WM_MOUSEWHEEL || (msg >= WM_BUTTON1DOWN && msg <= WM_BUTTON3DBLCLK);
}

}  // namespace

MRESULT listbox_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE)
        return on_create(hwnd);
    // Messages can arrive before the data is attached; they get the default treatment.
    ListBox* lb = control_data<ListBox>(hwnd);
    if (lb == nullptr)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    // A disabled list reports keys as unhandled but swallows clicks and the wheel.
    if (is_input(msg) && is_disabled(hwnd))
        return MRFROMLONG(msg == WM_CHAR ? FALSE : TRUE);

    switch (msg) {
    case WM_PAINT: paint(hwnd, *lb); return MRFROMLONG(0);
    case WM_SIZE: return on_size(hwnd, *lb);
    case WM_SETFOCUS: return on_set_focus(hwnd, *lb, mp2);
    case WM_ENABLE: redraw(hwnd); return MRFROMLONG(0);
    case WM_CHAR: return on_char(hwnd, *lb, mp1, mp2);
    case WM_BUTTON1DOWN: return on_button1_down(hwnd, *lb, mp1, false);
    case WM_BUTTON1DBLCLK: return on_button1_down(hwnd, *lb, mp1, true);
    case WM_BUTTON1UP: end_drag(hwnd, *lb); return MRFROMLONG(TRUE);
    case WM_MOUSEMOVE: return on_mouse_move(hwnd, *lb, mp1, mp2);
    case WM_MOUSEWHEEL: return on_wheel(hwnd, *lb, mp2);
    // Destruction in the middle of a drag must give the mouse capture back.
    case WM_DESTROY: end_drag(hwnd, *lb); return MRFROMLONG(0);

    case LM_INSERTITEM: return insert_item(hwnd, *lb, mp1, mp2);
    case LM_DELETEITEM: return delete_item(hwnd, *lb, mp1);
    case LM_DELETEALL: return delete_all(hwnd, *lb);
    case LM_SELECTITEM: return select_item(hwnd, *lb, mp1, mp2);
    case LM_QUERYSELECTION: return query_selection(*lb, mp1);
    case LM_QUERYITEMCOUNT: return MRFROMLONG(static_cast<ULONG>(lb->items.size()));
    case LM_QUERYITEMTEXT: return query_item_text(*lb, mp1, mp2);
    case LM_QUERYITEMTEXTLENGTH: return query_item_text_length(*lb, mp1);
    case LM_SETITEMTEXT: return set_item_text(hwnd, *lb, mp1, mp2);
    case LM_SETTOPINDEX: return set_top_index(hwnd, *lb, mp1);
    case LM_QUERYTOPINDEX: return query_top_index(*lb);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm
