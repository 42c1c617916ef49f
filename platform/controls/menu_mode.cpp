// Menu mode: the bar highlights a title, opens its pull-down as a pop-up window that holds the
// focus and the mouse capture, follows the arrows, mnemonics and the pointer, and posts the
// chosen item's WM_COMMAND to the bar's owner.
//
// The bar runs menu mode. A pull-down is created hidden as a child of the bar; while it is open
// it is a top-level window (so it can pass the frame's edges); when it closes it goes back under
// the bar, so the application's handle stays valid. The bar's owner (the frame) gets
// WM_INITMENU before a pull-down shows, so the application can grey items first.
#include "platform/controls/control_kit.h"
#include "platform/controls/menu_window.h"

#include <algorithm>

namespace pm {

namespace {

HWND owner_of(HWND bar) { return WinQueryWindow(bar, QW_OWNER); }

// The bar a pull-down belongs to: the one that opened it, else its owner.
HWND bar_of(HWND sub)
{
    const MenuWindow* s = menu_window(sub);
    return (s != nullptr && s->bar != NULLHANDLE) ? s->bar : owner_of(sub);
}

bool open_sub_valid(const MenuWindow& bar)
{
    return bar.open_sub != NULLHANDLE && WinIsWindow(WinQueryAnchorBlock(bar.open_sub), bar.open_sub) &&
           menu_window(bar.open_sub) != nullptr;
}

// Hides the open pull-down and puts it back under the bar. The caller decides the focus.
void close_pulldown(HWND bar, MenuWindow& m)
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
    if (MenuWindow* s = menu_window(sub)) {
        s->hot = -1;
        s->bar = NULLHANDLE;
    }
}

void enter_menu_mode(MenuWindow& m)
{
    if (m.mode != MenuWindow::Mode::Idle)
        return;
    m.focus_before = WinQueryFocus(HWND_DESKTOP);
    m.mode = MenuWindow::Mode::Bar;
}

// Leaves menu mode; with `restore_focus` the window that had the focus before gets it back
// (the focus moved elsewhere by itself otherwise).
void end_menu_mode(HWND bar, MenuWindow& m, bool restore_focus)
{
    if (m.mode == MenuWindow::Mode::Idle)
        return;
    const HWND back = m.focus_before;
    m.mode = MenuWindow::Mode::Idle;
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
    redraw(bar);
}

// Where a pull-down goes on the screen: just below its bar item, kept on the screen.
POINTL pulldown_origin(HWND bar, const MenuWindow& m, int index, MenuSize size)
{
    const std::vector<MenuSpan> spans = menu_bar_spans(m);
    const LONG x = index < static_cast<int>(spans.size()) ? spans[index].start : 0;
    POINTL corners[2] = {{x, 0}, {x, window_size(bar).cy}};  // below and above the title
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
    MenuWindow* m = menu_window(bar);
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
    m->mode = MenuWindow::Mode::Bar;
    m->hot = index;
    redraw(bar);
    const USHORT id = m->items.at(index).id;
    const HWND sub = m->items.at(index).submenu;

    // 2. Let the owner prepare it. It may do anything, so everything is looked up again.
    WinSendMsg(owner_of(bar), WM_INITMENU, MPFROMSHORT(id), MPFROMHWND(sub));
    m = menu_window(bar);
    MenuWindow* s = menu_window(sub);
    if (m == nullptr || m->mode == MenuWindow::Mode::Idle)
        return false;
    if (s == nullptr || !WinIsWindow(WinQueryAnchorBlock(sub), sub)) {
        end_menu_mode(bar, *m, true);
        return false;
    }

    // 3. Show it as a top-level pop-up below the item, sized to its items.
    const MenuSize size = pulldown_size(*s);
    const POINTL at = pulldown_origin(bar, *m, index, size);
    s->bar = bar;
    s->hot = by_keyboard ? s->items.next_selectable(-1, 1) : -1;
    m->mode = MenuWindow::Mode::Open;
    m->open_sub = sub;
    m->open_index = index;
    m->moving_focus = true;
    WinSetParent(sub, HWND_DESKTOP, FALSE);
    WinSetWindowPos(sub, HWND_TOP, at.x, at.y, size.cx, size.cy, SWP_MOVE | SWP_SIZE | SWP_ZORDER | SWP_SHOW);
    redraw(sub);

    // 4. Keys and the mouse go to it until it closes.
    WinSetFocus(HWND_DESKTOP, sub);
    WinSetCapture(HWND_DESKTOP, sub);
    m->moving_focus = false;
    return true;
}

// Back from a pull-down to the bar, its item highlighted and the focus on the bar.
void return_to_bar(HWND bar, MenuWindow& m)
{
    m.moving_focus = true;
    WinSetFocus(HWND_DESKTOP, bar);
    m.moving_focus = false;
    close_pulldown(bar, m);
    m.mode = MenuWindow::Mode::Bar;
    redraw(bar);
}

// Chooses an item: menu mode ends and the owner gets WM_COMMAND. Greyed items, separators
// and pull-down titles are not chosen (false).
bool choose(HWND bar, const MenuEntry& e, bool by_mouse)
{
    if (e.disabled() || e.separator() || (e.style & MIS_SUBMENU))
        return false;
    const USHORT id = e.id;
    MenuWindow* m = menu_window(bar);
    if (m != nullptr)
        end_menu_mode(bar, *m, true);
    WinPostMsg(owner_of(bar), WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, by_mouse ? TRUE : FALSE));
    return true;
}

// A bar item taken by mouse or keyboard: opens its pull-down, or chooses it when it has none.
void activate_bar_item(HWND bar, MenuWindow& m, int index, bool by_keyboard)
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
    bool mnemonic_key() const
    {
        return (flags & KC_CHAR) && !(flags & KC_VIRTUALKEY) && !(flags & KC_CTRL) && ch > ' ';
    }
};

Key read_key(MPARAM mp1, MPARAM mp2) { return {SHORT1FROMMP(mp1), SHORT2FROMMP(mp2), SHORT1FROMMP(mp2)}; }

// The item whose mnemonic the key names: its character in the active keyboard group, else the
// first of its characters in the other groups that an item uses (the key of C with a Cyrillic
// group active still chooses "~Copy"); -1 for none.
int item_of_key(const MenuItemList& items, const Key& k)
{
    int i = items.find_mnemonic(k.ch);
    for (char32_t other : key_other_groups())
        if (i < 0 && other)
            i = items.find_mnemonic(other);
    return i;
}

bool plain_f10(const Key& k) { return k.virtual_key(VK_F10) && !(k.flags & (KC_SHIFT | KC_CTRL | KC_ALT)); }

// Keys at the bar: sent by the frame (F10, Alt+letter) while idle, or typed while the bar
// holds the focus in menu mode. TRUE when the key was used.
MRESULT bar_char(HWND bar, MenuWindow& m, const Key& k)
{
    if (m.mode == MenuWindow::Mode::Idle) {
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
            redraw(bar);
            return MRFROMLONG(TRUE);
        }
        if (k.alt() && k.mnemonic_key()) {
            const int i = item_of_key(m.items, k);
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
        redraw(bar);
    } else if (k.virtual_key(VK_DOWN) || k.virtual_key(VK_UP) || k.enter()) {
        activate_bar_item(bar, m, m.hot, true);
    } else if (k.virtual_key(VK_ESC) || k.virtual_key(VK_F10)) {
        end_menu_mode(bar, m, true);
    } else if (k.mnemonic_key()) {
        const int i = item_of_key(m.items, k);
        if (i >= 0)
            activate_bar_item(bar, m, i, true);
    }
    return MRFROMLONG(TRUE);
}

// Keys in an open pull-down (it holds the focus).
MRESULT drop_char(HWND sub, MenuWindow& s, const Key& k)
{
    const HWND bar = bar_of(sub);
    MenuWindow* m = menu_window(bar);
    if (m == nullptr)
        return MRFROMLONG(FALSE);
    if (k.up())
        return MRFROMLONG(TRUE);
    if (k.virtual_key(VK_UP) || k.virtual_key(VK_DOWN)) {
        s.hot = s.items.next_selectable(s.hot, k.vk == VK_UP ? -1 : 1);
        redraw(sub);
    } else if (k.virtual_key(VK_HOME) || k.virtual_key(VK_END)) {
        s.hot = s.items.next_selectable(-1, k.vk == VK_HOME ? 1 : -1);
        redraw(sub);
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
        if (const int i = item_of_key(s.items, k); i >= 0) {
            s.hot = i;
            redraw(sub);
            choose(bar, MenuEntry(s.items.at(i)), false);
        } else if (k.alt()) {
            if (const int j = item_of_key(m->items, k); j >= 0)
                activate_bar_item(bar, *m, j, true);
        }
    }
    return MRFROMLONG(TRUE);
}

// --- Mouse --------------------------------------------------------------------------------

MRESULT bar_button_down(HWND bar, MenuWindow& m, MPARAM mp1)
{
    const int i = bar_item_at(bar, m, mouse_position(mp1));
    if (i < 0) {
        end_menu_mode(bar, m, true);
        return MRFROMLONG(TRUE);
    }
    if (m.mode == MenuWindow::Mode::Open && i == m.open_index) {
        end_menu_mode(bar, m, true);  // a second click on the title closes it
        return MRFROMLONG(TRUE);
    }
    activate_bar_item(bar, m, i, false);
    return MRFROMLONG(TRUE);
}

// The bar item under a pull-down's mouse position (which may lie outside the pull-down).
int bar_item_from_drop(HWND sub, HWND bar, const MenuWindow& m, POINTL p)
{
    WinMapWindowPoints(sub, bar, &p, 1);
    return bar_item_at(bar, m, p);
}

// A press while a pull-down holds the capture: inside it highlights; on another bar title it
// switches; on its own title or anywhere else it closes menu mode.
MRESULT drop_button_down(HWND sub, MenuWindow& s, MPARAM mp1)
{
    const HWND bar = bar_of(sub);
    MenuWindow* m = menu_window(bar);
    if (m == nullptr || s.bar == NULLHANDLE)
        return MRFROMLONG(TRUE);
    const POINTL p = mouse_position(mp1);
    if (window_contains(sub, p)) {
        s.hot = pulldown_item_at(sub, s, p);
        redraw(sub);
        return MRFROMLONG(TRUE);
    }
    const int i = bar_item_from_drop(sub, bar, *m, p);
    if (i >= 0 && i != m->open_index && !m->items.at(i).disabled())
        activate_bar_item(bar, *m, i, false);
    else
        end_menu_mode(bar, *m, true);
    return MRFROMLONG(TRUE);
}

MRESULT drop_button_up(HWND sub, MenuWindow& s, MPARAM mp1)
{
    if (s.bar == NULLHANDLE)
        return MRFROMLONG(TRUE);
    const int i = pulldown_item_at(sub, s, mouse_position(mp1));
    if (i >= 0)
        choose(s.bar, MenuEntry(s.items.at(i)), true);
    return MRFROMLONG(TRUE);
}

// Pointer tracking: highlight follows the pointer, and moving onto another bar title opens
// its pull-down, as desktop menus do.
MRESULT drop_mouse_move(HWND sub, MenuWindow& s, MPARAM mp1)
{
    if (s.bar == NULLHANDLE)
        return MRFROMLONG(TRUE);
    const POINTL p = mouse_position(mp1);
    if (window_contains(sub, p)) {
        const int i = pulldown_item_at(sub, s, p);
        if (i != s.hot) {
            s.hot = i;
            redraw(sub);
        }
        return MRFROMLONG(TRUE);
    }
    const HWND bar = s.bar;
    MenuWindow* m = menu_window(bar);
    if (m == nullptr)
        return MRFROMLONG(TRUE);
    const int i = bar_item_from_drop(sub, bar, *m, p);
    if (i >= 0 && i != m->open_index && m->items.at(i).has_submenu() && !m->items.at(i).disabled()) {
        open_pulldown(bar, i, false);
    } else if (s.hot >= 0) {
        s.hot = -1;
        redraw(sub);
    }
    return MRFROMLONG(TRUE);
}

bool is_press(ULONG msg)
{
    return msg == WM_BUTTON1DOWN || msg == WM_BUTTON1DBLCLK || msg == WM_BUTTON2DOWN || msg == WM_BUTTON2DBLCLK ||
           msg == WM_BUTTON3DOWN || msg == WM_BUTTON3DBLCLK;
}

}  // namespace

// --- Entry points from the window procedure ---------------------------------------------------

MRESULT menu_mode_char(HWND hwnd, MenuWindow& m, MPARAM mp1, MPARAM mp2)
{
    const Key k = read_key(mp1, mp2);
    if (is_action_bar(hwnd))
        return bar_char(hwnd, m, k);
    if (m.bar == NULLHANDLE)
        return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);  // not open: nothing to do with keys
    return drop_char(hwnd, m, k);
}

MRESULT menu_mode_mouse(HWND hwnd, MenuWindow& m, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (is_action_bar(hwnd)) {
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

// Our windows lost the focus: menu mode ends when it went to a window outside the menu.
void menu_mode_focus_lost(HWND hwnd, HWND gaining)
{
    const HWND bar = is_action_bar(hwnd) ? hwnd : bar_of(hwnd);
    MenuWindow* m = menu_window(bar);
    if (m == nullptr || m->moving_focus || m->mode == MenuWindow::Mode::Idle)
        return;
    if (gaining == bar || (gaining != NULLHANDLE && gaining == m->open_sub))
        return;
    end_menu_mode(bar, *m, false);
}

MRESULT menu_mode_start(HWND hwnd, MenuWindow& m, MPARAM mp1)
{
    if (!is_action_bar(hwnd))
        return MRFROMLONG(FALSE);
    const int first = m.items.next_selectable(-1, 1);
    if (first < 0)
        return MRFROMLONG(FALSE);
    if (LONGFROMMP(mp1) != FALSE && m.items.at(first).has_submenu())
        return MRFROMLONG(open_pulldown(hwnd, first, true) ? TRUE : FALSE);
    return bar_char(hwnd, m, Key{KC_VIRTUALKEY, VK_F10, 0});
}

MRESULT menu_mode_end(HWND hwnd)
{
    const HWND bar = is_action_bar(hwnd) ? hwnd : bar_of(hwnd);
    if (MenuWindow* m = menu_window(bar))
        end_menu_mode(bar, *m, true);
    return MRFROMLONG(TRUE);
}

// The bar goes away: an open pull-down is a top-level window now, so it would outlive it.
void menu_mode_bar_destroyed(HWND hwnd, MenuWindow& m)
{
    if (m.mode == MenuWindow::Mode::Idle || !open_sub_valid(m))
        return;
    const HWND sub = m.open_sub;
    m.mode = MenuWindow::Mode::Idle;
    m.open_sub = NULLHANDLE;
    m.moving_focus = true;
    if (WinQueryCapture(HWND_DESKTOP) == sub)
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    if (WinQueryWindow(sub, QW_PARENT) != hwnd)
        WinDestroyWindow(sub);
}

}  // namespace pm
