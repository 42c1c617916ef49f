// The push button (WC_BUTTON): a labelled button that posts WM_COMMAND with its id to its owner
// when clicked, or pressed with Space or Enter while it has the focus.
#include "platform/controls/control_kit.h"
#include "platform/controls/mnemonic_label.h"
#include "platform/controls/standard_controls.h"

#include "platform/core/control_support.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace pm {

namespace {

// Turns window messages into clicks on behalf of an owner window. button_proc refuses input while
// the window is disabled, fetches the per-window ButtonData and passes the message to a handler.
// The handlers change the press flags and ask for a redraw, and paint reads the same flags through
// looks_pressed, so the picture follows the state. Mouse, Space, Enter and BM_CLICK all end in
// click. A mouse press holds the capture from on_button1_down until on_button1_up or cancel_press
// gives it back.
constexpr double k_corner_radius = 3.0;

// mouse_inside has a meaning only while tracking is set; it keeps its last value when the press
// ends.
struct ButtonData : ControlData {
    bool tracking = false;  // button 1 went down on us; we hold the mouse capture
    bool mouse_inside = false;
    bool space_down = false;  // Space went down on us; its release clicks
};

// The data is attached on first use and then looked up again, so the result can still be null and
// callers test for it.
ButtonData* button_data(HWND hwnd)
{
    if (auto* data = control_data<ButtonData>(hwnd))
        return data;
    attach_control_data(hwnd, std::make_unique<ButtonData>());
    return control_data<ButtonData>(hwnd);
}

ULONG style_of(HWND hwnd) { return WinQueryWindowULong(hwnd, QWL_STYLE); }

// Dragging out of the button lifts it without ending the press, and dragging back pushes it in
// again; a Space press ignores the pointer.
bool looks_pressed(const ButtonData& data) { return (data.tracking && data.mouse_inside) || data.space_down; }

std::string label_of(HWND hwnd)
{
    const LONG length = WinQueryWindowTextLength(hwnd);
    // One byte more than the length leaves room for the terminating zero: a 5-byte label gets a
    // 6-byte buffer. The max keeps a negative length from turning into a huge size.
    std::string text(static_cast<std::size_t>(std::max<LONG>(length, 0)) + 1, '\0');
    // Cuts the buffer to the bytes really copied, which drops the terminator.
    text.resize(static_cast<std::size_t>(WinQueryWindowText(hwnd, static_cast<LONG>(text.size()), text.data())));
    return text;
}

// The one action of a button, whatever pressed it.
void click(HWND hwnd)
{
    const USHORT id = WinQueryWindowUShort(hwnd, QWS_ID);
    WinPostMsg(WinQueryWindow(hwnd, QW_OWNER), WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
}

Rgb shade(const Rgb& c, double f) { return {c.r * f, c.g * f, c.b * f}; }

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // Without a new sub-path, cairo would draw a line from the current point to the first arc. The
    // straight sides need no calls, because cairo_arc joins each arc to the end of the one before.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void paint(HWND hwnd, cairo_t* cr, const ButtonData& data)
{
    const Theme& t = theme();
    const WindowSize size = window_size(hwnd);
    const double w = size.cx;
    const double h = size.cy;
    const bool enabled = WinIsWindowEnabled(hwnd);
    const bool pressed = enabled && looks_pressed(data);
    const bool is_default = (style_of(hwnd) & BS_DEFAULT) != 0;
    const bool focused = enabled && WinQueryFocus(HWND_DESKTOP) == hwnd;

    // 1. The parent's background.
    set_source(cr, t.window);
    cairo_paint(cr);

    // 2. The face.
    rounded_rect(cr, 1, 1, w - 2, h - 2, k_corner_radius);
    set_source(cr, pressed ? shade(t.button, 0.86) : t.button);
    cairo_fill_preserve(cr);

    // 3. The border, thicker and in the accent colour for the default button.
    const bool accent = is_default && enabled;
    cairo_set_line_width(cr, accent ? 2.0 : 1.0);
    // The fill above kept the face's outline as the current path; it must go, or it would be
    // stroked along with the border.
    cairo_new_path(cr);
    if (accent)
        rounded_rect(cr, 1, 1, w - 2, h - 2, k_corner_radius);
    else
        rounded_rect(cr, 0.5, 0.5, w - 1, h - 1, k_corner_radius);
    // A 2-pixel line centred on 1 covers pixels 0 to 2, and a 1-pixel line centred on 0.5 covers 0
    // to 1, so both borders start sharp at the window's edge.
    set_source(cr, accent ? t.button_default_border : (enabled ? t.border : shade(t.button, 0.8)));
    cairo_stroke(cr);

    // 4. The label, its mnemonic underlined.
    const MnemonicLabel label = parse_mnemonic(displayable_text(label_of(hwnd)));
    LayoutPtr layout = make_layout(cr, label.text);
    if (layout) {
        underline_mnemonic(layout.get(), label);
        int tw = 0;
        int th = 0;
        pango_layout_get_pixel_size(layout.get(), &tw, &th);
        const double shift = pressed ? 1.0 : 0.0;
        // Rounding down keeps the text on whole pixels: with w 80 and tw 33 it starts at 23 rather
        // than 23.5, and at 24 while pressed.
        cairo_move_to(cr, std::floor((w - tw) / 2) + shift, std::floor((h - th) / 2) + shift);
        set_source(cr, enabled ? t.text : t.disabled_text);
        pango_cairo_show_layout(cr, layout.get());
    }

    // 5. The focus ring.
    if (focused && w > 8 && h > 8) {
        const double dash = 1.0;
        cairo_set_dash(cr, &dash, 1, 0);
        cairo_set_line_width(cr, 1.0);
        cairo_rectangle(cr, 3.5, 3.5, w - 7, h - 7);
        set_source(cr, t.focus_ring);
        cairo_stroke(cr);
        // Back to solid lines, so the dashes don't carry over to later strokes on this context.
        cairo_set_dash(cr, nullptr, 0, 0);
    }
}

MRESULT on_paint(HWND hwnd)
{
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    cairo_t* cr = paint_context(hps);
    ButtonData* data = button_data(hwnd);
    if (cr && data)
        paint(hwnd, cr, *data);
    // Runs even when nothing could be drawn, since every WinBeginPaint needs its WinEndPaint.
    WinEndPaint(hps);
    return MRFROMLONG(0);
}

// Double clicks arrive here too, so the second press of a fast pair counts as a press of its own.
MRESULT on_button1_down(HWND hwnd, ButtonData& data)
{
    if (!(style_of(hwnd) & BS_NOPOINTERFOCUS))
        WinSetFocus(HWND_DESKTOP, hwnd);
    // With the capture, moves and the release reach this window even when the pointer has left it;
    // otherwise a release outside would leave tracking set.
    WinSetCapture(HWND_DESKTOP, hwnd);
    data.tracking = true;
    data.mouse_inside = true;
    redraw(hwnd);
    return MRFROMLONG(TRUE);
}

MRESULT on_mouse_move(HWND hwnd, ButtonData& data, MPARAM mp1, MPARAM mp2)
{
    if (!data.tracking)
        return WinDefWindowProc(hwnd, WM_MOUSEMOVE, mp1, mp2);
    const bool now_inside = window_contains(hwnd, mouse_position(mp1));
    // Redraws only when the pointer crosses the edge, not on each move.
    if (now_inside != data.mouse_inside) {
        data.mouse_inside = now_inside;
        redraw(hwnd);
    }
    return MRFROMLONG(TRUE);
}

// A click is a press and a release both inside the button.
MRESULT on_button1_up(HWND hwnd, ButtonData& data, MPARAM mp1)
{
    if (!data.tracking)
        return MRFROMLONG(TRUE);
    data.tracking = false;
    if (WinQueryCapture(HWND_DESKTOP) == hwnd)
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    redraw(hwnd);
    // Tests the release's own position, as mouse_inside only knows the last move.
    if (window_contains(hwnd, mouse_position(mp1)))
        click(hwnd);
    return MRFROMLONG(TRUE);
}

bool is_space(USHORT flags, MPARAM mp2)
{
    if (flags & (KC_CTRL | KC_ALT))
        return false;
    // When a virtual key is given it alone decides; the character in the low half of mp2 counts
    // only without one.
    if (flags & KC_VIRTUALKEY)
        return SHORT2FROMMP(mp2) == VK_SPACE;
    return (flags & KC_CHAR) && SHORT1FROMMP(mp2) == ' ';
}

bool is_enter(USHORT flags, MPARAM mp2)
{
    const USHORT vkey = SHORT2FROMMP(mp2);
    return (flags & KC_VIRTUALKEY) && !(flags & (KC_CTRL | KC_ALT)) && (vkey == VK_NEWLINE || vkey == VK_ENTER);
}

// Space clicks on its release, as desktop buttons do, so a held Space clicks once; Enter clicks
// on its press. Other keys go on to the owner (a dialog moves the focus with them).
MRESULT on_char(HWND hwnd, ButtonData& data, MPARAM mp1, MPARAM mp2)
{
    const USHORT flags = SHORT1FROMMP(mp1);
    const bool up = (flags & KC_KEYUP) != 0;
    if (is_space(flags, mp2)) {
        // Repeated downs of a held key fall through both branches, and so does a release whose
        // press went elsewhere; all are still consumed.
        if (!up && !data.space_down) {
            data.space_down = true;
            redraw(hwnd);
        } else if (up && data.space_down) {
            data.space_down = false;
            redraw(hwnd);
            click(hwnd);
        }
        return MRFROMLONG(TRUE);
    }
    if (is_enter(flags, mp2)) {
        if (!up)
            click(hwnd);
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
}

// Ends a press without clicking. The capture is released only if this window still holds it, and
// redrawing is left to the caller.
void cancel_press(HWND hwnd, ButtonData& data)
{
    if (data.tracking && WinQueryCapture(HWND_DESKTOP) == hwnd)
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    data.tracking = false;
    data.space_down = false;
}

MRESULT on_set_focus(HWND hwnd, ButtonData& data, MPARAM mp2)
{
    if (!SHORT1FROMMP(mp2))
        data.space_down = false;  // a Space released elsewhere must not click us
    redraw(hwnd);
    return MRFROMLONG(0);
}

MRESULT on_enable(HWND hwnd, ButtonData& data, MPARAM mp1)
{
    // Once disabled, the button no longer gets the release through button_proc, so a pending press
    // has to end here.
    if (!SHORT1FROMMP(mp1))
        cancel_press(hwnd, data);
    redraw(hwnd);
    return MRFROMLONG(0);
}

MRESULT on_set_default(HWND hwnd, MPARAM mp1)
{
    // The last argument is the mask: only BS_DEFAULT changes and the other style bits stay.
    WinSetWindowBits(hwnd, QWL_STYLE, SHORT1FROMMP(mp1) ? BS_DEFAULT : 0, BS_DEFAULT);
    redraw(hwnd);
    return MRFROMLONG(TRUE);
}

MRESULT on_click_message(HWND hwnd)
{
    if (!WinIsWindowEnabled(hwnd))
        return MRFROMLONG(FALSE);
    click(hwnd);
    return MRFROMLONG(TRUE);
}

MRESULT on_set_window_params(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    // The default procedure goes first, so that the redraw shows the new parameters.
    MRESULT result = WinDefWindowProc(hwnd, WM_SETWINDOWPARAMS, mp1, mp2);
    redraw(hwnd);
    return result;
}

// The mouse messages are tested as one numeric range, from WM_MOUSEMOVE to WM_BUTTON3DBLCLK.
bool is_input(ULONG msg)
{
    return msg == WM_CHAR || msg == BM_CLICK || (msg >= WM_MOUSEMOVE && msg <= WM_BUTTON3DBLCLK);
}

}  // namespace

MRESULT button_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (is_input(msg) && !WinIsWindowEnabled(hwnd))
        return MRFROMLONG(FALSE);
    ButtonData* data = button_data(hwnd);
    if (!data)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_PAINT: return on_paint(hwnd);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: return on_button1_down(hwnd, *data);
    case WM_MOUSEMOVE: return on_mouse_move(hwnd, *data, mp1, mp2);
    case WM_BUTTON1UP: return on_button1_up(hwnd, *data, mp1);
    case WM_CHAR: return on_char(hwnd, *data, mp1, mp2);
    case WM_SETFOCUS: return on_set_focus(hwnd, *data, mp2);
    case WM_ENABLE: return on_enable(hwnd, *data, mp1);
    case BM_CLICK: return on_click_message(hwnd);
    case BM_SETDEFAULT: return on_set_default(hwnd, mp1);
    case WM_SETWINDOWPARAMS: return on_set_window_params(hwnd, mp1, mp2);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm
