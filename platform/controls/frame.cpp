// The frame window (WC_FRAME): lays out its menu bar and client, passes commands and closing on
// to the client, and turns the keys that reach it unhandled into menu and close actions.
//
// The frame's rectangle is its content area: on a desktop the window manager draws the title
// bar and borders around it from the frame-creation flags, so the frame draws neither.
#include "platform/controls/control_kit.h"
#include "platform/controls/standard_controls.h"

#include "platform/core/control_support.h"

#include <algorithm>

namespace pm {

namespace {

// Room around the text of the menu bar, above and below together.
constexpr int k_menu_bar_padding = 8;

struct FrameData : ControlData {
    // A key handed to the menu bar that comes back unused (its default processing gives it to
    // its owner, this frame) must not be handed to it again.
    bool passing_key_to_menu = false;
};

FrameData* frame_data(HWND frame)
{
    if (auto* data = control_data<FrameData>(frame))
        return data;
    attach_control_data(frame, std::make_unique<FrameData>());
    return control_data<FrameData>(frame);
}

bool has_visible_style(HWND hwnd) { return (WinQueryWindowULong(hwnd, QWL_STYLE) & WS_VISIBLE) != 0; }

int menu_bar_height()
{
    const LONG system = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    return system > 0 ? static_cast<int>(system) : line_height() + k_menu_bar_padding;
}

// Menu bar across the top, the client in all that is left below it.
void layout_children(HWND frame)
{
    const WindowSize size = window_size(frame);
    const LONG cx = size.cx;
    const LONG cy = size.cy;
    LONG client_top = cy;
    if (HWND menu = WinWindowFromID(frame, FID_MENU); menu && has_visible_style(menu)) {
        const LONG height = std::min<LONG>(menu_bar_height(), cy);
        WinSetWindowPos(menu, NULLHANDLE, 0, cy - height, cx, height, SWP_MOVE | SWP_SIZE);
        client_top = cy - height;
    }
    if (HWND client = WinWindowFromID(frame, FID_CLIENT))
        WinSetWindowPos(client, NULLHANDLE, 0, 0, cx, std::max<LONG>(client_top, 0), SWP_MOVE | SWP_SIZE);
}

MRESULT pass_to_client(HWND frame, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (HWND client = WinWindowFromID(frame, FID_CLIENT))
        return WinSendMsg(client, msg, mp1, mp2);
    // Without a client, closing the frame ends the program as the default processing does.
    return msg == WM_CLOSE ? WinDefWindowProc(frame, msg, mp1, mp2) : MRFROMLONG(0);
}

MRESULT on_size(HWND frame)
{
    layout_children(frame);
    return MRFROMLONG(0);
}

MRESULT on_update_frame(HWND frame)
{
    layout_children(frame);
    WinInvalidateRect(frame, nullptr, TRUE);
    return MRFROMLONG(TRUE);
}

MRESULT on_paint(HWND frame)
{
    HPS hps = WinBeginPaint(frame, NULLHANDLE, nullptr);
    if (cairo_t* cr = paint_context(hps)) {
        set_source(cr, theme().window);
        cairo_paint(cr);
    }
    WinEndPaint(hps);
    return MRFROMLONG(0);
}

MRESULT on_set_focus(HWND frame, MPARAM mp2)
{
    if (SHORT1FROMMP(mp2)) {
        if (HWND client = WinWindowFromID(frame, FID_CLIENT))
            WinSetFocus(HWND_DESKTOP, client);
    }
    return MRFROMLONG(0);
}

// Keys no window inside the frame used: Alt+F4 closes, F10 and Alt+letter go to the menu bar.
// They stop here: a frame does not hand keys on to its own owner.
MRESULT on_char(HWND frame, MPARAM mp1, MPARAM mp2)
{
    const USHORT flags = SHORT1FROMMP(mp1);
    if (flags & KC_KEYUP)
        return MRFROMLONG(FALSE);
    const USHORT vkey = (flags & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
    const bool alt = (flags & KC_ALT) && !(flags & KC_CTRL);
    if (alt && vkey == VK_F4) {
        WinPostMsg(frame, WM_CLOSE, MPVOID, MPVOID);
        return MRFROMLONG(TRUE);
    }
    const bool menu_key =
        (vkey == VK_F10 && !(flags & (KC_ALT | KC_CTRL))) || (alt && (flags & KC_CHAR) && SHORT1FROMMP(mp2) > ' ');
    if (!menu_key)
        return MRFROMLONG(FALSE);
    HWND menu = WinWindowFromID(frame, FID_MENU);
    FrameData* data = frame_data(frame);
    if (!menu || !WinIsWindowEnabled(menu) || !data || data->passing_key_to_menu)
        return MRFROMLONG(FALSE);
    data->passing_key_to_menu = true;
    MRESULT used = WinSendMsg(menu, WM_CHAR, mp1, mp2);
    if (auto* still = control_data<FrameData>(frame))  // the menu's command may have closed us
        still->passing_key_to_menu = false;
    return used;
}

MRESULT on_syscommand(HWND frame, MPARAM mp1, MPARAM mp2)
{
    if (SHORT1FROMMP(mp1) == SC_CLOSE) {
        WinPostMsg(frame, WM_CLOSE, MPVOID, MPVOID);
        return MRFROMLONG(0);
    }
    return WinDefWindowProc(frame, WM_SYSCOMMAND, mp1, mp2);
}

}  // namespace

MRESULT frame_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_SIZE: return on_size(hwnd);
    case WM_UPDATEFRAME: return on_update_frame(hwnd);
    case WM_PAINT: return on_paint(hwnd);
    case WM_SETFOCUS: return on_set_focus(hwnd, mp2);
    case WM_CHAR: return on_char(hwnd, mp1, mp2);
    case WM_SYSCOMMAND: return on_syscommand(hwnd, mp1, mp2);
    case WM_COMMAND:
    case WM_INITMENU:
    case WM_CONTROL:
    case WM_CLOSE: return pass_to_client(hwnd, msg, mp1, mp2);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm
