// The multi-line edit (WC_MLE): maps its messages, keys and mouse input onto a TextDocument and
// shows it through an MleView; cut, copy and paste go through the system clipboard.
#include "platform/controls/control_kit.h"
#include "platform/controls/mle_view.h"
#include "platform/controls/standard_controls.h"
#include "platform/controls/text_document.h"

#include "platform/core/control_support.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace pm {

namespace {

constexpr ULONG k_blink_timer = 1;
constexpr ULONG k_blink_ms = 500;
// The caret rests (stays on, no timer) after this many blinks without input, so an idle
// program is not woken twice a second for ever.
constexpr int k_blinks_before_rest = 10;
constexpr int k_wheel_lines = 3;
// While a drag selection holds the pointer above or below the text, the view keeps scrolling.
constexpr ULONG k_drag_timer = 2;
constexpr ULONG k_drag_ms = 50;

struct MleData : ControlData {
    TextDocument doc;
    MleView view;
    bool read_only = false;

    // MLM_SETIMPORTEXPORT: the caller's buffer, used in place.
    char* io_buffer = nullptr;
    ULONG io_size = 0;

    int goal_x = -1;          // layout x that Up/Down/Page keep (pango units), -1 for none
    bool selecting = false;   // button 1 is down in the text: moves extend the selection
    TopDownPoint drag_point;  // where the pointer was last seen while selecting
    bool autoscrolling = false;
    USHORT high_surrogate = 0;

    bool blinking = false;  // the blink timer runs
    bool caret_on = true;
    int idle_blinks = 0;

    // Notifications to the owner, sent when the message is done with this data (the owner may
    // destroy the control while it handles them).
    bool notify_change = false;
    bool notify_overflow = false;
    // The document's version and caret the accessibility bridge last heard of.
    std::uint64_t told_version = 0;
    std::size_t told_caret = 0;
};

MleData* mle_data(HWND hwnd)
{
    if (auto* data = control_data<MleData>(hwnd))
        return data;
    auto fresh = std::make_unique<MleData>();
    fresh->read_only = (WinQueryWindowULong(hwnd, QWL_STYLE) & MLS_READONLY) != 0;
    attach_control_data(hwnd, std::move(fresh));
    return control_data<MleData>(hwnd);
}

ULONG style_of(HWND hwnd) { return WinQueryWindowULong(hwnd, QWL_STYLE); }
bool has_focus(HWND hwnd) { return WinQueryFocus(HWND_DESKTOP) == hwnd; }
HAB hab_of(HWND hwnd) { return WinQueryAnchorBlock(hwnd); }

// The view's box follows the window's size and styles at every use.
MleView& view_of(HWND hwnd, MleData& d)
{
    const WindowSize size = window_size(hwnd);
    const ULONG style = style_of(hwnd);
    d.view.set_box(
        {size.cx, size.cy, (style & MLS_BORDER) != 0, (style & MLS_VSCROLL) != 0, (style & MLS_WORDWRAP) != 0});
    return d.view;
}

// Only the caret's few pixels, for a blink.
void redraw_caret(HWND hwnd, MleData& d)
{
    const MleView::Rect c = view_of(hwnd, d).caret_rect(d.doc, d.doc.caret());
    const LONG height = window_size(hwnd).cy;
    RECTL dirty{c.x - 1, height - (c.y + c.height) - 1, c.x + c.width + 1, height - c.y + 1};
    WinInvalidateRect(hwnd, &dirty, FALSE);
}

// --- Caret blinking ----------------------------------------------------------------------------

void start_blinking(HWND hwnd, MleData& d)
{
    d.caret_on = true;
    d.idle_blinks = 0;
    if (!d.blinking && has_focus(hwnd))
        d.blinking = WinStartTimer(hab_of(hwnd), hwnd, k_blink_timer, k_blink_ms) != 0;
}

void stop_blinking(HWND hwnd, MleData& d)
{
    if (d.blinking)
        WinStopTimer(hab_of(hwnd), hwnd, k_blink_timer);
    d.blinking = false;
    d.caret_on = true;
}

void stop_autoscroll(HWND hwnd, MleData& d)
{
    if (d.autoscrolling)
        WinStopTimer(hab_of(hwnd), hwnd, k_drag_timer);
    d.autoscrolling = false;
}

// --- After a change ---------------------------------------------------------------------------

// The caret moved or the text changed: show the caret steadily, keep it in view, repaint.
void caret_moved(HWND hwnd, MleData& d, bool keep_goal = false)
{
    if (!keep_goal)
        d.goal_x = -1;
    view_of(hwnd, d).ensure_visible(d.doc, d.doc.caret());
    start_blinking(hwnd, d);
    redraw(hwnd);
}

void move_to(HWND hwnd, MleData& d, std::size_t pos, bool extend, bool keep_goal = false)
{
    d.doc.move_caret(pos, extend);
    caret_moved(hwnd, d, keep_goal);
}

// The text limit refused (part of) what the user typed or pasted.
void refuse(MleData& d)
{
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    d.notify_overflow = true;
}

// A user edit: nothing in a read-only control; notifies the owner when the text changed.
template <class Edit> void user_edit(HWND hwnd, MleData& d, Edit edit)
{
    if (d.read_only)
        return;
    const auto version = d.doc.version();
    edit();
    if (d.doc.version() != version)
        d.notify_change = true;
    caret_moved(hwnd, d);
}

// Replaces the selection as the user does; returns the bytes inserted.
std::size_t user_insert(HWND hwnd, MleData& d, std::string_view bytes, TextDocument::EditKind kind)
{
    if (d.read_only)
        return 0;
    TextDocument::InsertResult result;
    user_edit(hwnd, d, [&] { result = d.doc.replace_selection(bytes, kind); });
    if (result.limited)
        refuse(d);
    return result.inserted;
}

// --- Clipboard --------------------------------------------------------------------------------

// Puts the selection on the clipboard as CF_TEXT; false when there is none or it failed.
bool copy_selection(HWND hwnd, MleData& d)
{
    const std::string_view text = d.doc.selected_text();
    return !text.empty() && put_clipboard_text(hab_of(hwnd), text);
}

// The clipboard's text, empty when it holds none or cannot be opened.
WipedText clipboard_text(HWND hwnd)
{
    const HAB hab = hab_of(hwnd);
    if (!WinOpenClipbrd(hab))
        return {};
    WipedText text;
    if (const ULONG_PTR data = WinQueryClipbrdData(hab, CF_TEXT))
        text = std::string_view(reinterpret_cast<const char*>(data));  // copied before the clipboard is closed
    WinCloseClipbrd(hab);
    return text;
}

ULONG cut(HWND hwnd, MleData& d)
{
    if (d.read_only || !copy_selection(hwnd, d))
        return 0;
    const auto length = static_cast<ULONG>(d.doc.selected_text().size());
    user_edit(hwnd, d, [&] { d.doc.replace_selection({}); });
    return length;
}

ULONG paste(HWND hwnd, MleData& d)
{
    if (d.read_only)
        return 0;
    const WipedText text = clipboard_text(hwnd);
    if (text.empty())
        return 0;
    return static_cast<ULONG>(user_insert(hwnd, d, text, TextDocument::EditKind::Other));
}

// --- Keyboard ---------------------------------------------------------------------------------

// What a virtual key does, with Shift held or not (the moves extend the selection with it);
// true when the key was used, false to leave it to the owner.
using KeyAction = bool (*)(HWND hwnd, MleData& d, bool shift);

bool leave_to_owner(HWND, MleData&, bool) { return false; }
// Plain Insert: there is no overwrite mode to switch.
bool do_nothing(HWND, MleData&, bool) { return true; }

// With a selection, a plain Left/Right goes to its edge.
bool char_left(HWND hwnd, MleData& d, bool shift)
{
    const TextDocument& doc = d.doc;
    move_to(hwnd, d, doc.has_selection() && !shift ? doc.selection_start() : doc.prev_char(doc.caret()), shift);
    return true;
}

bool char_right(HWND hwnd, MleData& d, bool shift)
{
    const TextDocument& doc = d.doc;
    move_to(hwnd, d, doc.has_selection() && !shift ? doc.selection_end() : doc.next_char(doc.caret()), shift);
    return true;
}

bool word_left(HWND hwnd, MleData& d, bool shift)
{
    move_to(hwnd, d, d.doc.prev_word(d.doc.caret()), shift);
    return true;
}

bool word_right(HWND hwnd, MleData& d, bool shift)
{
    move_to(hwnd, d, d.doc.next_word(d.doc.caret()), shift);
    return true;
}

// Up/Down and Page Up/Down keep the caret's x (goal_x) across lines of other lengths.
bool vertical_move(HWND hwnd, MleData& d, bool shift, int lines, bool page)
{
    MleView& view = view_of(hwnd, d);
    const std::size_t caret = d.doc.caret();
    move_to(hwnd, d,
            page ? view.page_step(d.doc, caret, lines, d.goal_x) : view.line_step(d.doc, caret, lines, d.goal_x), shift,
            true);
    return true;
}

bool line_up(HWND hwnd, MleData& d, bool shift) { return vertical_move(hwnd, d, shift, -1, false); }
bool line_down(HWND hwnd, MleData& d, bool shift) { return vertical_move(hwnd, d, shift, 1, false); }
bool page_up(HWND hwnd, MleData& d, bool shift) { return vertical_move(hwnd, d, shift, -1, true); }
bool page_down(HWND hwnd, MleData& d, bool shift) { return vertical_move(hwnd, d, shift, 1, true); }

bool line_start(HWND hwnd, MleData& d, bool shift)
{
    move_to(hwnd, d, view_of(hwnd, d).visual_line_start(d.doc, d.doc.caret()), shift);
    return true;
}

bool line_end(HWND hwnd, MleData& d, bool shift)
{
    move_to(hwnd, d, view_of(hwnd, d).visual_line_end(d.doc, d.doc.caret()), shift);
    return true;
}

bool text_start(HWND hwnd, MleData& d, bool shift)
{
    move_to(hwnd, d, 0, shift);
    return true;
}

bool text_end(HWND hwnd, MleData& d, bool shift)
{
    move_to(hwnd, d, d.doc.size(), shift);
    return true;
}

bool delete_back(HWND hwnd, MleData& d, bool)
{
    user_edit(hwnd, d, [&] { d.doc.backspace(); });
    return true;
}

bool delete_forward(HWND hwnd, MleData& d, bool)
{
    user_edit(hwnd, d, [&] { d.doc.delete_forward(); });
    return true;
}

bool delete_word_back(HWND hwnd, MleData& d, bool)
{
    user_edit(hwnd, d, [&] { d.doc.delete_to(d.doc.prev_word(d.doc.caret())); });
    return true;
}

bool delete_word_forward(HWND hwnd, MleData& d, bool)
{
    user_edit(hwnd, d, [&] { d.doc.delete_to(d.doc.next_word(d.doc.caret())); });
    return true;
}

bool undo_key(HWND hwnd, MleData& d, bool)
{
    user_edit(hwnd, d, [&] { d.doc.undo(); });
    return true;
}

bool cut_key(HWND hwnd, MleData& d, bool)
{
    cut(hwnd, d);
    return true;
}

bool copy_key(HWND hwnd, MleData& d, bool)
{
    copy_selection(hwnd, d);
    return true;
}

bool paste_key(HWND hwnd, MleData& d, bool)
{
    paste(hwnd, d);
    return true;
}

bool insert_line_end(HWND hwnd, MleData& d, bool)
{
    user_insert(hwnd, d, "\n", TextDocument::EditKind::Typing);
    return true;
}

// MLS_IGNORETAB leaves Tab to the owner, which moves the focus with it.
bool insert_tab(HWND hwnd, MleData& d, bool)
{
    if (style_of(hwnd) & MLS_IGNORETAB)
        return false;
    user_insert(hwnd, d, "\t", TextDocument::EditKind::Typing);
    return true;
}

// A virtual key's action when all of `modifiers` are held: the first row of its key whose
// modifiers are all held wins, so a key's rows go from the most to the least specific, and a
// row with 0 takes the key with whatever else is held. A key with no row is the owner's.
struct KeyBinding {
    USHORT vk;
    USHORT modifiers;  // KC_SHIFT, KC_CTRL, KC_ALT that must be held
    KeyAction action;
};

// clang-format off
// virtual key    modifiers  action
const KeyBinding k_key_bindings[] = {
    {VK_LEFT,      KC_ALT,    leave_to_owner},
    {VK_LEFT,      KC_CTRL,   word_left},
    {VK_LEFT,      0,         char_left},
    {VK_RIGHT,     KC_ALT,    leave_to_owner},
    {VK_RIGHT,     KC_CTRL,   word_right},
    {VK_RIGHT,     0,         char_right},
    {VK_UP,        KC_ALT,    leave_to_owner},
    {VK_UP,        0,         line_up},
    {VK_DOWN,      KC_ALT,    leave_to_owner},
    {VK_DOWN,      0,         line_down},
    {VK_PAGEUP,    KC_ALT,    leave_to_owner},
    {VK_PAGEUP,    0,         page_up},
    {VK_PAGEDOWN,  KC_ALT,    leave_to_owner},
    {VK_PAGEDOWN,  0,         page_down},
    {VK_HOME,      KC_ALT,    leave_to_owner},
    {VK_HOME,      KC_CTRL,   text_start},
    {VK_HOME,      0,         line_start},
    {VK_END,       KC_ALT,    leave_to_owner},
    {VK_END,       KC_CTRL,   text_end},
    {VK_END,       0,         line_end},
    {VK_BACKSPACE, KC_ALT,    undo_key},
    {VK_BACKSPACE, KC_CTRL,   delete_word_back},
    {VK_BACKSPACE, 0,         delete_back},
    {VK_DELETE,    KC_ALT,    leave_to_owner},
    {VK_DELETE,    KC_SHIFT,  cut_key},
    {VK_DELETE,    KC_CTRL,   delete_word_forward},
    {VK_DELETE,    0,         delete_forward},
    {VK_INSERT,    KC_ALT,    leave_to_owner},
    {VK_INSERT,    KC_CTRL,   copy_key},
    {VK_INSERT,    KC_SHIFT,  paste_key},
    {VK_INSERT,    0,         do_nothing},
    {VK_NEWLINE,   KC_ALT,    leave_to_owner},
    {VK_NEWLINE,   0,         insert_line_end},
    {VK_ENTER,     KC_ALT,    leave_to_owner},
    {VK_ENTER,     0,         insert_line_end},
    {VK_TAB,       KC_ALT,    leave_to_owner},
    {VK_TAB,       KC_CTRL,   leave_to_owner},
    {VK_TAB,       KC_SHIFT,  leave_to_owner},
    {VK_TAB,       0,         insert_tab},
};
// clang-format on

// The action of a virtual key with the modifiers in `flags`; leave_to_owner when no row has it.
KeyAction key_action(USHORT vk, USHORT flags)
{
    const USHORT held = flags & (KC_SHIFT | KC_CTRL | KC_ALT);
    for (const KeyBinding& binding : k_key_bindings)
        if (binding.vk == vk && (held & binding.modifiers) == binding.modifiers)
            return binding.action;
    return leave_to_owner;
}

// The keys with a virtual key code; false for those left to the owner.
bool on_virtual_key(HWND hwnd, MleData& d, USHORT vk, USHORT flags)
{
    return key_action(vk, flags)(hwnd, d, (flags & KC_SHIFT) != 0);
}

// Ctrl with a letter; false for those left to the owner.
bool on_control_char(HWND hwnd, MleData& d, USHORT ch, bool shift)
{
    if (shift)
        return false;  // Ctrl+Shift+letter is the owner's (there is no redo to give it)
    if (ch >= 1 && ch <= 26)
        ch = static_cast<USHORT>(ch + 'a' - 1);  // some keyboards report Ctrl+A as 0x01
    switch (ch | 0x20) {
    case 'a':
        d.doc.select_all();
        caret_moved(hwnd, d);
        return true;
    case 'c': copy_selection(hwnd, d); return true;
    case 'x': cut(hwnd, d); return true;
    case 'v': paste(hwnd, d); return true;
    case 'z': user_edit(hwnd, d, [&] { d.doc.undo(); }); return true;
    default: return false;
    }
}

// A typed character; UTF-16 surrogate halves arrive one message each, high half first.
bool on_typed_char(HWND hwnd, MleData& d, USHORT unit)
{
    char32_t cp = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        d.high_surrogate = unit;
        return true;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        const USHORT high = std::exchange(d.high_surrogate, USHORT{0});
        if (!high)
            return true;  // a low half alone is no character
        cp = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00);
    } else {
        d.high_surrogate = 0;
    }
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
        return false;  // control characters are keys, not text
    char bytes[k_utf8_max_length];
    const std::size_t length = utf8_encode(cp, bytes);
    if (length == 0)
        return false;
    user_insert(hwnd, d, std::string_view(bytes, length), TextDocument::EditKind::Typing);
    return true;
}

MRESULT on_char(HWND hwnd, MleData& d, MPARAM mp1, MPARAM mp2)
{
    const USHORT flags = SHORT1FROMMP(mp1);
    if (flags & KC_KEYUP)
        return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
    start_blinking(hwnd, d);
    if ((flags & KC_VIRTUALKEY) && on_virtual_key(hwnd, d, SHORT2FROMMP(mp2), flags)) {
        d.high_surrogate = 0;  // a half waiting for its partner is not completed across a key
        return MRFROMLONG(TRUE);
    }
    if (flags & KC_CHAR) {
        const USHORT ch = SHORT1FROMMP(mp2);
        const USHORT mods = flags & (KC_CTRL | KC_ALT);
        bool used = false;
        if (mods == KC_CTRL)
            used = on_control_char(hwnd, d, ch, (flags & KC_SHIFT) != 0);
        else if (mods == 0 || mods == (KC_CTRL | KC_ALT))  // Ctrl+Alt is AltGr on some keyboards
            used = !(flags & KC_DEADKEY) && on_typed_char(hwnd, d, ch);
        if (used)
            return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
}

// --- Mouse ------------------------------------------------------------------------------------

// A press on the scroll bar pages or starts a thumb drag; true when it was on the bar.
bool press_scroll_bar(HWND hwnd, MleData& d, TopDownPoint p)
{
    if (!(style_of(hwnd) & MLS_VSCROLL))
        return false;
    MleView& view = view_of(hwnd, d);
    VerticalScrollBar& bar = view.scroll_bar(d.doc);
    if (!bar.contains(p.x, p.y))
        return false;
    switch (bar.hit_test(p.x, p.y)) {
    case VerticalScrollBar::Part::Thumb:
        bar.begin_drag(p.y);
        WinSetCapture(HWND_DESKTOP, hwnd);
        break;
    case VerticalScrollBar::Part::TrackAbove: view.scroll_by(d.doc, -view.page_height()); break;
    case VerticalScrollBar::Part::TrackBelow: view.scroll_by(d.doc, view.page_height()); break;
    case VerticalScrollBar::Part::None: break;
    }
    redraw(hwnd);
    return true;
}

MRESULT on_button1_down(HWND hwnd, MleData& d, MPARAM mp1, MPARAM mp2)
{
    WinSetFocus(HWND_DESKTOP, hwnd);
    start_blinking(hwnd, d);
    const TopDownPoint p = top_down_mouse_point(hwnd, mp1);
    if (press_scroll_bar(hwnd, d, p))
        return MRFROMLONG(TRUE);
    const bool extend = (SHORT2FROMMP(mp2) & KC_SHIFT) != 0;
    move_to(hwnd, d, view_of(hwnd, d).position_at(d.doc, p.x, p.y), extend);
    d.selecting = true;
    WinSetCapture(HWND_DESKTOP, hwnd);
    return MRFROMLONG(TRUE);
}

MRESULT on_button1_dblclk(HWND hwnd, MleData& d, MPARAM mp1, MPARAM mp2)
{
    const TopDownPoint p = top_down_mouse_point(hwnd, mp1);
    if (press_scroll_bar(hwnd, d, p))
        return MRFROMLONG(TRUE);
    if (SHORT2FROMMP(mp2) & KC_SHIFT)
        return on_button1_down(hwnd, d, mp1, mp2);
    WinSetFocus(HWND_DESKTOP, hwnd);
    const auto [start, end] = d.doc.word_at(view_of(hwnd, d).position_at(d.doc, p.x, p.y));
    d.doc.set_selection(start, end);
    caret_moved(hwnd, d);
    return MRFROMLONG(TRUE);
}

MRESULT on_mouse_move(HWND hwnd, MleData& d, MPARAM mp1, MPARAM mp2)
{
    MleView& view = view_of(hwnd, d);
    VerticalScrollBar& bar = view.scroll_bar(d.doc);
    const TopDownPoint p = top_down_mouse_point(hwnd, mp1);
    if (bar.dragging()) {
        if (view.scroll_to(d.doc, bar.drag_to(p.y)))
            redraw(hwnd);
        return MRFROMLONG(TRUE);
    }
    if (d.selecting) {
        // Dragging past the top or bottom edge scrolls, as the caret is kept in view; held
        // there, the drag timer goes on scrolling.
        d.drag_point = p;
        move_to(hwnd, d, view.position_at(d.doc, p.x, p.y), true);
        const MleView::Rect area = view.text_area();
        const bool outside = p.y < area.y || p.y >= area.y + area.height;
        if (outside && !d.autoscrolling)
            d.autoscrolling = WinStartTimer(hab_of(hwnd), hwnd, k_drag_timer, k_drag_ms) != 0;
        else if (!outside)
            stop_autoscroll(hwnd, d);
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, WM_MOUSEMOVE, mp1, mp2);
}

// Each tick extends the selection to the line beyond the edge the pointer is held past.
void on_drag_timer(HWND hwnd, MleData& d)
{
    if (!d.selecting) {
        stop_autoscroll(hwnd, d);
        return;
    }
    move_to(hwnd, d, view_of(hwnd, d).position_at(d.doc, d.drag_point.x, d.drag_point.y), true);
}

void end_drag(HWND hwnd, MleData& d)
{
    d.selecting = false;
    stop_autoscroll(hwnd, d);
    if (d.view.scroll_bar(d.doc).dragging()) {
        d.view.scroll_bar(d.doc).end_drag();
        redraw(hwnd);
    }
    if (WinQueryCapture(HWND_DESKTOP) == hwnd)
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
}

MRESULT on_button1_up(HWND hwnd, MleData& d)
{
    end_drag(hwnd, d);
    return MRFROMLONG(TRUE);
}

MRESULT on_wheel(HWND hwnd, MleData& d, MPARAM mp2)
{
    const int notches = signed_low(mp2);
    if (view_of(hwnd, d).scroll_by(d.doc, -notches * k_wheel_lines * line_height()))
        redraw(hwnd);
    return MRFROMLONG(TRUE);
}

// --- Timers ----------------------------------------------------------------------------------

MRESULT on_timer(HWND hwnd, MleData& d, MPARAM mp1, MPARAM mp2)
{
    if (SHORT1FROMMP(mp1) == k_drag_timer) {
        on_drag_timer(hwnd, d);
        return MRFROMLONG(0);
    }
    if (SHORT1FROMMP(mp1) != k_blink_timer)
        return WinDefWindowProc(hwnd, WM_TIMER, mp1, mp2);
    if (++d.idle_blinks >= k_blinks_before_rest || !has_focus(hwnd)) {
        stop_blinking(hwnd, d);
    } else {
        d.caret_on = !d.caret_on;
    }
    redraw_caret(hwnd, d);
    return MRFROMLONG(0);
}

// --- Focus, enable, size, paint, lifetime -----------------------------------------------------

MRESULT on_set_focus(HWND hwnd, MleData& d, MPARAM mp2)
{
    if (SHORT1FROMMP(mp2)) {
        start_blinking(hwnd, d);
    } else {
        stop_blinking(hwnd, d);
        end_drag(hwnd, d);
        d.high_surrogate = 0;
    }
    redraw(hwnd);
    return MRFROMLONG(0);
}

MRESULT on_enable(HWND hwnd, MleData& d, MPARAM mp1)
{
    if (!SHORT1FROMMP(mp1))
        end_drag(hwnd, d);
    redraw(hwnd);
    return MRFROMLONG(0);
}

MRESULT on_size(HWND hwnd, MleData& d)
{
    view_of(hwnd, d).scroll_by(d.doc, 0);  // a taller window may show more: clamp the scroll
    redraw(hwnd);
    return MRFROMLONG(0);
}

MRESULT on_paint(HWND hwnd, MleData& d)
{
    const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    if (cairo_t* cr = paint_context(hps)) {
        const bool focused = has_focus(hwnd);
        view_of(hwnd, d).paint(cr, d.doc, {WinIsWindowEnabled(hwnd) != FALSE, focused, focused && d.caret_on});
    }
    WinEndPaint(hps);
    return MRFROMLONG(0);
}

// The text given at creation is the window system's; the control keeps its own from then on.
MRESULT on_create(HWND hwnd, MleData& d, MPARAM mp1, MPARAM mp2)
{
    WNDPARAMS query{WPM_CCHTEXT, 0, nullptr};
    if (WinDefWindowProc(hwnd, WM_QUERYWINDOWPARAMS, MPFROMP(&query), MPVOID) && query.cchText > 0) {
        std::string text(query.cchText + 1, '\0');
        WNDPARAMS read{WPM_TEXT, query.cchText, text.data()};
        if (WinDefWindowProc(hwnd, WM_QUERYWINDOWPARAMS, MPFROMP(&read), MPVOID)) {
            text.resize(std::min<std::size_t>(read.cchText, query.cchText));
            d.doc.set_text(text);
            d.doc.set_changed(false);
        }
    }
    return WinDefWindowProc(hwnd, WM_CREATE, mp1, mp2);
}

MRESULT on_destroy(HWND hwnd, MleData& d, MPARAM mp1, MPARAM mp2)
{
    stop_blinking(hwnd, d);
    end_drag(hwnd, d);
    return WinDefWindowProc(hwnd, WM_DESTROY, mp1, mp2);
}

// --- Window text ------------------------------------------------------------------------------

MRESULT on_query_window_params(HWND hwnd, MleData& d, MPARAM mp1, MPARAM mp2)
{
    auto* params = static_cast<WNDPARAMS*>(PVOIDFROMMP(mp1));
    if (!params || !(params->fsStatus & (WPM_TEXT | WPM_CCHTEXT)))
        return WinDefWindowProc(hwnd, WM_QUERYWINDOWPARAMS, mp1, mp2);
    const std::string_view text = d.doc.text();
    if (params->fsStatus & WPM_TEXT) {
        if (!params->pszText)
            return MRFROMLONG(FALSE);
        const std::size_t n = std::min<std::size_t>(params->cchText, text.size());
        std::memcpy(params->pszText, text.data(), n);
        params->pszText[n] = '\0';
        params->cchText = static_cast<ULONG>(n);
    } else {
        params->cchText = static_cast<ULONG>(text.size());
    }
    return MRFROMLONG(TRUE);
}

MRESULT on_set_window_params(HWND hwnd, MleData& d, MPARAM mp1, MPARAM mp2)
{
    const auto* params = static_cast<const WNDPARAMS*>(PVOIDFROMMP(mp1));
    if (!params || !(params->fsStatus & WPM_TEXT))
        return WinDefWindowProc(hwnd, WM_SETWINDOWPARAMS, mp1, mp2);
    std::string_view text;
    if (params->pszText)
        text = (params->fsStatus & WPM_CCHTEXT) ? std::string_view(params->pszText, params->cchText)
                                                : std::string_view(params->pszText);
    d.doc.set_text(text);
    d.goal_x = -1;
    view_of(hwnd, d).scroll_to(d.doc, 0);
    redraw(hwnd);
    return MRFROMLONG(TRUE);
}

// --- MLM_* messages ---------------------------------------------------------------------------

// Offsets and counts in these messages are unsigned: -1 means "the end".
std::size_t offset_of(MPARAM mp) { return LONGFROMMP(mp); }

MRESULT on_import(HWND hwnd, MleData& d, MPARAM mp1, MPARAM mp2)
{
    auto* ipt = static_cast<IPT*>(PVOIDFROMMP(mp1));
    if (!ipt || !d.io_buffer)
        return MRFROMLONG(0);
    const ULONG length = std::min(LONGFROMMP(mp2), d.io_size);
    std::size_t pos = static_cast<ULONG>(*ipt);
    const auto result = d.doc.import(pos, std::string_view(d.io_buffer, length));
    *ipt = static_cast<IPT>(pos);
    redraw(hwnd);  // the text only grew: the view's place stays valid
    return MRFROMLONG(static_cast<ULONG>(result.inserted));
}

// Copies bytes exactly, with no terminator and never more than the buffer holds; a caller that
// exports in pieces gets the text back byte for byte when it joins them.
MRESULT on_export(MleData& d, MPARAM mp1, MPARAM mp2)
{
    auto* ipt = static_cast<IPT*>(PVOIDFROMMP(mp1));
    auto* count = static_cast<ULONG*>(PVOIDFROMMP(mp2));
    if (!ipt || !count)
        return MRFROMLONG(0);
    if (!d.io_buffer) {
        *count = 0;
        return MRFROMLONG(0);
    }
    const std::size_t start = std::min<std::size_t>(static_cast<ULONG>(*ipt), d.doc.size());
    const std::string_view bytes = d.doc.slice(start, std::min(*count, d.io_size));
    std::memcpy(d.io_buffer, bytes.data(), bytes.size());
    *ipt = static_cast<IPT>(start + bytes.size());
    *count = static_cast<ULONG>(bytes.size());
    return MRFROMLONG(*count);
}

MRESULT on_query_format_text_length(MleData& d, MPARAM mp1, MPARAM mp2)
{
    const std::size_t start = std::min(offset_of(mp1), d.doc.size());
    const std::size_t rest = d.doc.size() - start;
    const auto length = static_cast<LONG>(LONGFROMMP(mp2));
    const std::size_t n = length < 0 ? rest : std::min<std::size_t>(static_cast<ULONG>(length), rest);
    return MRFROMLONG(static_cast<ULONG>(n));
}

MRESULT on_set_sel(HWND hwnd, MleData& d, MPARAM mp1, MPARAM mp2)
{
    d.doc.set_selection(offset_of(mp1), offset_of(mp2));
    caret_moved(hwnd, d);
    return MRFROMLONG(TRUE);
}

MRESULT on_query_sel(MleData& d, MPARAM mp1)
{
    const TextDocument& doc = d.doc;
    switch (LONGFROMMP(mp1)) {
    case MLFQS_MINMAXSEL: {
        auto clip = [](std::size_t v) { return static_cast<USHORT>(std::min<std::size_t>(v, 0xFFFF)); };
        return MRFROM2SHORT(clip(doc.selection_start()), clip(doc.selection_end()));
    }
    case MLFQS_MINSEL: return MRFROMLONG(static_cast<ULONG>(doc.selection_start()));
    case MLFQS_MAXSEL: return MRFROMLONG(static_cast<ULONG>(doc.selection_end()));
    case MLFQS_ANCHORSEL: return MRFROMLONG(static_cast<ULONG>(doc.anchor()));
    case MLFQS_CURSORSEL: return MRFROMLONG(static_cast<ULONG>(doc.caret()));
    default: return MRFROMLONG(0);
    }
}

MRESULT on_insert(HWND hwnd, MleData& d, MPARAM mp1)
{
    const char* text = static_cast<const char*>(PVOIDFROMMP(mp1));
    if (!text)
        return MRFROMLONG(0);
    const auto result = d.doc.replace_selection(text);
    caret_moved(hwnd, d);
    return MRFROMLONG(static_cast<ULONG>(result.inserted));
}

MRESULT on_delete(HWND hwnd, MleData& d, MPARAM mp1, MPARAM mp2)
{
    const std::size_t n = d.doc.erase(std::min(offset_of(mp1), d.doc.size()), offset_of(mp2));
    caret_moved(hwnd, d);
    return MRFROMLONG(static_cast<ULONG>(n));
}

MRESULT on_clear(HWND hwnd, MleData& d)
{
    const auto n = static_cast<ULONG>(d.doc.selected_text().size());
    d.doc.replace_selection({});
    caret_moved(hwnd, d);
    return MRFROMLONG(n);
}

MRESULT on_undo(HWND hwnd, MleData& d)
{
    const bool undone = d.doc.undo();
    caret_moved(hwnd, d);
    return MRFROMLONG(undone);
}

// Every format exchanges the stored bytes unchanged, so there is nothing to remember.
MRESULT on_format(MPARAM mp1)
{
    const ULONG format = LONGFROMMP(mp1);
    return MRFROMLONG(format == MLFIE_CFTEXT || format == MLFIE_NOTRANS || format == MLFIE_WINFMT);
}

// The buffer is remembered, not copied: MLM_IMPORT and MLM_EXPORT use it in place.
MRESULT on_set_import_export(MleData& d, MPARAM mp1, MPARAM mp2)
{
    d.io_buffer = static_cast<char*>(PVOIDFROMMP(mp1));
    d.io_size = d.io_buffer ? LONGFROMMP(mp2) : 0;
    return MRFROMLONG(d.io_buffer != nullptr);
}

MRESULT on_set_text_limit(MleData& d, MPARAM mp1)
{
    d.doc.set_limit(LONGFROMMP(mp1));
    return MRFROMLONG(TRUE);
}

MRESULT on_query_text_limit(const MleData& d)
{
    return MRFROMLONG(static_cast<ULONG>(std::min<std::size_t>(d.doc.limit(), 0x7FFFFFFF)));
}

MRESULT on_copy(HWND hwnd, MleData& d)
{
    return MRFROMLONG(copy_selection(hwnd, d) ? static_cast<ULONG>(d.doc.selected_text().size()) : 0);
}

// Both answer the previous state.
MRESULT on_set_read_only(MleData& d, MPARAM mp1)
{
    return MRFROMLONG(std::exchange(d.read_only, SHORT1FROMMP(mp1) != 0));
}

MRESULT on_set_changed(MleData& d, MPARAM mp1)
{
    const bool was = d.doc.changed();
    d.doc.set_changed(SHORT1FROMMP(mp1) != 0);
    return MRFROMLONG(was);
}

bool is_input(ULONG msg)
{
    return msg == WM_CHAR || msg == WM_MOUSEWHEEL || (msg >= WM_MOUSEMOVE && msg <= WM_BUTTON3DBLCLK);
}

MRESULT dispatch(HWND hwnd, MleData& d, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE: return on_create(hwnd, d, mp1, mp2);
    case WM_DESTROY: return on_destroy(hwnd, d, mp1, mp2);
    case WM_PAINT: return on_paint(hwnd, d);
    case WM_SIZE: return on_size(hwnd, d);
    case WM_SETFOCUS: return on_set_focus(hwnd, d, mp2);
    case WM_ENABLE: return on_enable(hwnd, d, mp1);
    case WM_TIMER: return on_timer(hwnd, d, mp1, mp2);
    case WM_CHAR: return on_char(hwnd, d, mp1, mp2);
    case WM_BUTTON1DOWN: return on_button1_down(hwnd, d, mp1, mp2);
    case WM_BUTTON1DBLCLK: return on_button1_dblclk(hwnd, d, mp1, mp2);
    case WM_BUTTON1UP: return on_button1_up(hwnd, d);
    case WM_MOUSEMOVE: return on_mouse_move(hwnd, d, mp1, mp2);
    case WM_MOUSEWHEEL: return on_wheel(hwnd, d, mp2);
    case WM_QUERYWINDOWPARAMS: return on_query_window_params(hwnd, d, mp1, mp2);
    case WM_SETWINDOWPARAMS: return on_set_window_params(hwnd, d, mp1, mp2);
    case MLM_FORMAT: return on_format(mp1);
    case MLM_SETTEXTLIMIT: return on_set_text_limit(d, mp1);
    case MLM_QUERYTEXTLIMIT: return on_query_text_limit(d);
    case MLM_SETIMPORTEXPORT: return on_set_import_export(d, mp1, mp2);
    case MLM_IMPORT: return on_import(hwnd, d, mp1, mp2);
    case MLM_EXPORT: return on_export(d, mp1, mp2);
    case MLM_QUERYFORMATTEXTLENGTH: return on_query_format_text_length(d, mp1, mp2);
    case MLM_QUERYTEXTLENGTH: return MRFROMLONG(static_cast<ULONG>(d.doc.size()));
    case MLM_SETSEL: return on_set_sel(hwnd, d, mp1, mp2);
    case MLM_QUERYSEL: return on_query_sel(d, mp1);
    case MLM_INSERT: return on_insert(hwnd, d, mp1);
    case MLM_DELETE: return on_delete(hwnd, d, mp1, mp2);
    case MLM_CUT: return MRFROMLONG(cut(hwnd, d));
    case MLM_COPY: return on_copy(hwnd, d);
    case MLM_PASTE: return MRFROMLONG(paste(hwnd, d));
    case MLM_CLEAR: return on_clear(hwnd, d);
    case MLM_UNDO: return on_undo(hwnd, d);
    case MLM_QUERYUNDO: return MRFROMLONG(d.doc.can_undo());
    case MLM_SETREADONLY: return on_set_read_only(d, mp1);
    case MLM_QUERYCHANGED: return MRFROMLONG(d.doc.changed());
    case MLM_SETCHANGED: return on_set_changed(d, mp1);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// The accessibility bridge hears of an edit and of a caret move once the message that made them
// is done (it reads the text itself, and tells readers what differs).
void tell_accessibility_of_edits(HWND hwnd, MleData& d)
{
    if (d.doc.version() != d.told_version) {
        d.told_version = d.doc.version();
        tell_accessibility({AccessibleChange::Kind::TextChanged, {hwnd, -1}});
    }
    if (d.doc.caret() != d.told_caret) {
        d.told_caret = d.doc.caret();
        tell_accessibility({AccessibleChange::Kind::CaretMoved, {hwnd, -1}, d.told_caret});
    }
}

}  // namespace

MRESULT mle_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (is_input(msg) && !WinIsWindowEnabled(hwnd))
        return MRFROMLONG(FALSE);
    MleData* data = mle_data(hwnd);
    if (!data)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    const MRESULT result = dispatch(hwnd, *data, msg, mp1, mp2);

    // Last, as the owner may destroy the control while it handles them. Looked up again: what
    // ran in between (focus changes, say) may have destroyed the window already.
    data = control_data<MleData>(hwnd);
    if (!data)
        return result;
    if (accessibility_listening())
        tell_accessibility_of_edits(hwnd, *data);
    const bool change = std::exchange(data->notify_change, false);
    const bool overflow = std::exchange(data->notify_overflow, false);
    if (change || overflow) {
        const HAB hab = hab_of(hwnd);
        const HWND owner = WinQueryWindow(hwnd, QW_OWNER);
        const USHORT id = WinQueryWindowUShort(hwnd, QWS_ID);
        if (overflow)
            WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(id, MLN_OVERFLOW), MPFROMHWND(hwnd));
        if (change && WinIsWindow(hab, hwnd))
            WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(id, MLN_CHANGE), MPFROMHWND(hwnd));
    }
    return result;
}

}  // namespace pm
