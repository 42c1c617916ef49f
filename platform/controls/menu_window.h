// The menu control's shared parts: the state of one menu window (action bar or pull-down) and
// the functions its files offer each other: layout and painting (menu_paint.cpp), menu mode run
// by mouse and keyboard (menu_mode.cpp), the window procedure and MM_* messages (menu.cpp).
#pragma once

#include "platform/controls/menu_items.h"
#include "platform/core/control_support.h"

#include <vector>

namespace pm {

struct MenuWindow final : ControlData {
    MenuItemList items;
    int hot = -1;  // the highlighted item, -1: none

    // The bar: menu mode.
    enum class Mode { Idle, Bar, Open } mode = Mode::Idle;
    HWND open_sub = NULLHANDLE;      // the pull-down shown now
    int open_index = -1;             // its item on the bar
    HWND focus_before = NULLHANDLE;  // gets the focus back when menu mode ends
    bool moving_focus = false;       // our own focus and capture changes are under way

    // A pull-down: the bar that opened it, while it is open.
    HWND bar = NULLHANDLE;

    int told_hot = -1;  // the highlighted item the accessibility bridge last heard of
};

// The item highlighted in menu mode, -1 when none: a bar's while menu mode runs, a pull-down's
// while it is open.
inline int highlighted(const MenuWindow& m)
{
    const bool in_menu_mode = m.bar != NULLHANDLE || m.mode != MenuWindow::Mode::Idle;
    return in_menu_mode ? m.hot : -1;
}

// The menu state of a window, nullptr when it is not a menu.
inline MenuWindow* menu_window(HWND hwnd) { return control_data<MenuWindow>(hwnd); }
// True for a menu bar (MS_ACTIONBAR), false for a pull-down.
inline bool is_action_bar(HWND hwnd) { return (WinQueryWindowULong(hwnd, QWL_STYLE) & MS_ACTIONBAR) != 0; }

// --- Layout and painting (menu_paint.cpp) ---------------------------------------------------

// A stretch along one axis: the x of a bar item, the top-down y of a pull-down item.
struct MenuSpan {
    int start = 0;
    int size = 0;
    bool contains(int v) const { return v >= start && v < start + size; }
};

struct MenuSize {
    int cx = 0;
    int cy = 0;
};

// The x spans of a bar's items, one per item.
std::vector<MenuSpan> menu_bar_spans(const MenuWindow& bar);
// The size a pull-down needs to show all its items.
MenuSize pulldown_size(const MenuWindow& menu);
// The bar item under a point (window coordinates), -1 when none or a separator.
int bar_item_at(HWND bar, const MenuWindow& m, POINTL p);
// The pull-down item under a point (window coordinates), -1 when none or a separator.
int pulldown_item_at(HWND sub, const MenuWindow& m, POINTL p);
// Handles WM_PAINT for a bar or a pull-down.
void paint_menu(HWND hwnd, const MenuWindow& m);

// --- Menu mode (menu_mode.cpp) ----------------------------------------------------------------

// WM_CHAR at a bar or an open pull-down; TRUE when the menu used the key.
MRESULT menu_mode_char(HWND hwnd, MenuWindow& m, MPARAM mp1, MPARAM mp2);
// Mouse messages at a bar or a pull-down.
MRESULT menu_mode_mouse(HWND hwnd, MenuWindow& m, ULONG msg, MPARAM mp1, MPARAM mp2);
// A bar or pull-down lost the focus to `gaining`: menu mode ends when that is outside the menu.
void menu_mode_focus_lost(HWND hwnd, HWND gaining);
// MM_STARTMENUMODE at a bar; FALSE when it has nothing to highlight.
MRESULT menu_mode_start(HWND bar, MenuWindow& m, MPARAM mp1);
// Ends menu mode (from the bar or one of its pull-downs), the focus going back; always TRUE.
MRESULT menu_mode_end(HWND hwnd);
// The bar is being destroyed: an open pull-down, a top-level window now, goes with it.
void menu_mode_bar_destroyed(HWND bar, MenuWindow& m);

}  // namespace pm
