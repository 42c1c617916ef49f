// The menu (WC_MENU): a menu bar (MS_ACTIONBAR) or one of its pull-downs, keeping its items and
// answering the MM_* messages; painting and menu mode live in menu_paint.cpp and menu_mode.cpp.
#include "platform/controls/control_kit.h"
#include "platform/controls/menu_window.h"
#include "platform/controls/standard_controls.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace pm {

namespace {

// Moves are tested on their own because WM_MOUSEMOVE lies outside the range of button messages.
bool is_mouse_message(ULONG msg) { return msg == WM_MOUSEMOVE || (msg >= WM_BUTTON1DOWN && msg <= WM_BUTTON3DBLCLK); }

// --- MM_* messages ------------------------------------------------------------------------

struct Found {
    // The window that holds the item, which may be a pull-down and not the menu that was asked;
    // redraws and accessibility reports have to use this one.
    HWND hwnd = NULLHANDLE;
    MenuWindow* menu = nullptr;
    int index = -1;
    explicit operator bool() const { return menu != nullptr; }
};

// The item `id` in this menu, or with `deep` in its pull-downs too.
Found find_item(HWND hwnd, USHORT id, bool deep, int depth = 0)
{
    MenuWindow* m = menu_window(hwnd);
    // The depth limit ends the search if pull-downs refer to each other in a circle.
    if (m == nullptr || depth > 8)
        return {};
    // The menu's own items win over those in pull-downs, so with a repeated id the outer one is
    // found.
    if (const int i = m->items.index_of(id); i >= 0)
        return {hwnd, m, i};
    if (!deep)
        return {};
    for (int i = 0; i < m->items.size(); ++i) {
        const MenuEntry& e = m->items.at(i);
        // An entry that names its own menu as pull-down is skipped. The others are searched depth
        // first, each to its end before the next.
        if (e.submenu != NULLHANDLE && e.submenu != hwnd)
            if (Found f = find_item(e.submenu, id, true, depth + 1))
                return f;
    }
    return {};
}

MRESULT insert_item(HWND hwnd, MenuWindow& m, MPARAM mp1, MPARAM mp2)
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
    // A separator drops its text even when the caller passes one.
    if (const char* text = static_cast<const char*>(PVOIDFROMMP(mp2)); text != nullptr && !e.separator())
        e.text = text;
    const int at = m.items.insert(rec->iPosition, std::move(e));
    // The highlight stays with its item: with item 2 hot, an insert at 1 makes it 3. A refused
    // insert gives a negative position and moves nothing.
    if (at >= 0 && m.hot >= at)
        ++m.hot;
    redraw(hwnd);
    return MRFROMLONG(static_cast<ULONG>(static_cast<LONG>(at < 0 ? MIT_ERROR : at)));
}

MRESULT delete_item(HWND hwnd, MPARAM mp1)
{
    // Here, as in the query and attribute messages, the low half of mp1 is the id and a nonzero
    // high half extends the search to pull-downs.
    const Found f = find_item(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0);
    if (!f)
        return MRFROMLONG(static_cast<ULONG>(static_cast<LONG>(MIT_ERROR)));
    // The handle is copied first, because the entry that holds it is gone after the erase.
    const HWND sub = f.menu->items.at(f.index).submenu;
    f.menu->items.erase(f.index);
    if (f.menu->hot == f.index)
        f.menu->hot = -1;
    else if (f.menu->hot > f.index)
        --f.menu->hot;
    // The count is taken now, so f.menu is not touched once menu mode has ended and a window has
    // been destroyed.
    const int left = f.menu->items.size();
    redraw(f.hwnd);
    // The pull-down of a deleted item goes with it.
    if (sub != NULLHANDLE && WinIsWindow(WinQueryAnchorBlock(sub), sub)) {
        // If the doomed pull-down is the open one, menu mode ends while that window still exists,
        // so it does not go on with a dead handle.
        if (MenuWindow* m = menu_window(hwnd); m != nullptr && m->open_sub == sub)
            menu_mode_end(hwnd);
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
    // The record has no room for the text; callers fetch that with MM_QUERYITEMTEXT.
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
    // The id in the record is the search key, so this message cannot change an id. The position in
    // the record is ignored and the text stays as it was.
    const Found f = find_item(hwnd, rec->id, SHORT2FROMMP(mp1) != 0);
    if (!f)
        return MRFROMLONG(FALSE);
    MenuEntry& e = f.menu->items.at(f.index);
    e.style = rec->afStyle;
    e.attribute = rec->afAttribute;
    e.submenu = rec->hwndSubMenu;
    e.handle = rec->hItem;
    redraw(f.hwnd);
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
    const USHORT before = e.attribute;
    // Only bits in the mask change: attribute 5 with mask 3 and value 2 keeps the 4 and becomes 6.
    e.attribute = static_cast<USHORT>((e.attribute & ~mask) | (value & mask));
    redraw(f.hwnd);
    // Setting an attribute to what it already was is not reported.
    if (e.attribute != before)
        tell_accessibility({AccessibleChange::Kind::StatesChanged, {f.hwnd, f.index}});
    return MRFROMLONG(TRUE);
}

MRESULT query_item_attr(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    const Found f = find_item(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0);
    if (!f)
        return MRFROMLONG(0);
    USHORT attributes = f.menu->items.at(f.index).attribute;
    // The highlight lives in the menu's state and not in the entry, so its bit is added to a copy
    // here; the caller's mask then decides whether it is seen.
    if (f.index == highlighted(*f.menu))
        attributes |= MIA_HILITED;
    return MRFROMLONG(attributes & SHORT1FROMMP(mp2));
}

MRESULT set_item_text(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    const char* text = static_cast<const char*>(PVOIDFROMMP(mp2));
    // Changing a text always searches the pull-downs too, whatever the high half of mp1 holds.
    const Found f = find_item(hwnd, SHORT1FROMMP(mp1), true);
    if (!f || text == nullptr)
        return MRFROMLONG(FALSE);
    f.menu->items.at(f.index).text = text;
    redraw(f.hwnd);
    return MRFROMLONG(TRUE);
}

MRESULT query_item_text(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    char* buffer = static_cast<char*>(PVOIDFROMMP(mp2));
    // The high half of mp1 is the buffer size here, which leaves no place for a search flag, so
    // this query always looks in pull-downs as well.
    const int size = SHORT2FROMMP(mp1);
    const Found f = find_item(hwnd, SHORT1FROMMP(mp1), true);
    if (buffer == nullptr || size <= 0)
        return MRFROMLONG(0);
    // An unknown id leaves an empty string in the buffer and returns the same 0 as an item without
    // text.
    if (!f) {
        buffer[0] = '\0';
        return MRFROMLONG(0);
    }
    const std::string& text = f.menu->items.at(f.index).text;
    // Room for the terminator is set aside: a size of 5 takes at most 4 bytes.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return MRFROMLONG(static_cast<ULONG>(n));
}

MRESULT item_id_from_position(const MenuWindow& m, MPARAM mp1)
{
    const int i = signed_low(mp1);
    if (!m.items.valid(i))
        return MRFROMLONG(static_cast<ULONG>(static_cast<LONG>(MIT_ERROR)));
    return MRFROMLONG(m.items.at(i).id);
}

// --- Window ---------------------------------------------------------------------------------

MRESULT on_create(HWND hwnd)
{
    // TRUE stops the creation of the window, so a menu does not exist without its data.
    return MRFROMLONG(attach_control_data(hwnd, std::make_unique<MenuWindow>()) ? FALSE : TRUE);
}

// The accessibility bridge hears of the item highlighted in menu mode, of a bar and of the
// pull-down it has open, once the message that moved it is done.
void tell_accessibility_of_highlight(HWND hwnd)
{
    MenuWindow* m = menu_window(hwnd);
    if (!m)
        return;
    // An open pull-down is checked from its bar as well, since a message to the bar can move the
    // highlight in either. A handle without menu data is skipped.
    for (HWND menu : {hwnd, m->open_sub}) {
        MenuWindow* w = menu_window(menu);
        if (!w)
            continue;
        const int now = highlighted(*w);
        if (now == w->told_hot)
            continue;
        // The value is stored even when it is -1. Otherwise an item that loses the highlight and
        // then gets it back would not be announced the second time.
        w->told_hot = now;
        if (now >= 0)
            tell_accessibility({AccessibleChange::Kind::Focus, {menu, now}});
    }
}

MRESULT handle(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE)
        return on_create(hwnd);
    MenuWindow* m = menu_window(hwnd);
    if (m == nullptr)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    // Mouse messages all belong to menu mode and never reach the switch below.
    if (is_mouse_message(msg))
        return menu_mode_mouse(hwnd, *m, msg, mp1, mp2);

    switch (msg) {
    case WM_PAINT: paint_menu(hwnd, *m); return MRFROMLONG(0);
    case WM_SIZE: redraw(hwnd); return MRFROMLONG(0);
    case WM_ENABLE: redraw(hwnd); return MRFROMLONG(0);
    case WM_CHAR: return menu_mode_char(hwnd, *m, mp1, mp2);
    case WM_SETFOCUS:
        // Only losing the focus matters; mp1 then names the window that receives it.
        if (SHORT1FROMMP(mp2) == 0)
            menu_mode_focus_lost(hwnd, HWNDFROMMP(mp1));
        return MRFROMLONG(0);
    case WM_DESTROY: menu_mode_bar_destroyed(hwnd, *m); return MRFROMLONG(0);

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
    case MM_STARTMENUMODE: return menu_mode_start(hwnd, *m, mp1);
    case MM_ENDMENUMODE: return menu_mode_end(hwnd);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace

MRESULT menu_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // The message is handled first, and the menu's data is looked up afresh afterwards, because
    // handling may have destroyed the window. The result is kept aside so that the report cannot
    // alter it.
    const MRESULT result = handle(hwnd, msg, mp1, mp2);
    if (accessibility_listening())
        tell_accessibility_of_highlight(hwnd);
    return result;
}

}  // namespace pm
