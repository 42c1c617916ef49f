// The main window's client: the list box with its filter, the clipboard viewer role, and the
// routes into the commands.
#include "mainwin/main_window.h"

#include "editor/edit_command.h"
#include "history/history_store.h"
#include "mainwin/history_commands.h"
#include "mainwin/history_pause.h"
#include "mainwin/list_filter.h"
#include "mainwin/menu_bar.h"
#include "platform/clipboard_exchange.h"

namespace {

MRESULT client_create(HWND hwnd)
{
    g_list_box = WinCreateWindow(hwnd, WC_LISTBOX, "", WS_VISIBLE | LS_NOADJUSTPOS, 0, 0, 0, 0, hwnd, HWND_TOP,
                                 ID_LIST_BOX, nullptr, nullptr);
    filter_setup(hwnd);
    WinSetFocus(HWND_DESKTOP, g_list_box);
    return MRFROMLONG(0);
}

// The list, and the filter field below it while a filter is typed, fill the client.
MRESULT client_size(HWND hwnd)
{
    layout_client(hwnd);
    return MRFROMLONG(0);
}

// A capture is shown and selected when the filter shows it, as without a filter; one the filter
// hides leaves the entry that was selected selected.
void show_capture(const char* selected)
{
    char filter[FILTER_TEXT_LIMIT + 1];
    filter_text(filter, sizeof filter);
    const bool shown = g_history.count > 0 && filter_matches(g_history.entries[0], filter);
    wipe_bytes(filter, sizeof filter);
    list_refresh_keeping(shown ? g_history.entries[0] : selected);
}

MRESULT client_setfocus(HWND hwnd, MPARAM mp2)
{
    if (SHORT1FROMMP(mp2) != 0) {
        const char* selected = list_selected_entry();
        if (clipboard_reclaim_viewer(WinQueryAnchorBlock(hwnd), hwnd) == 1)
            show_capture(selected);
        WinSetFocus(HWND_DESKTOP, g_list_box);
    }
    return MRFROMLONG(0);
}

MRESULT client_drawclipboard(HWND hwnd)
{
    if (g_publishing)
        return MRFROMLONG(0);
    const char* selected = list_selected_entry();
    if (clipboard_capture(WinQueryAnchorBlock(hwnd)) == 1)
        show_capture(selected);
    return MRFROMLONG(0);
}

MRESULT client_initmenu(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Brings the File menu up to date before the default handling; other menus go straight there.
    if (SHORT1FROMMP(mp1) == ID_FILE_MENU)
        update_file_menu();
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT client_command(HWND hwnd, USHORT id)
{
    switch (id) {
    case ID_FILE_EDIT: edit_command(hwnd); break;
    case ID_FILE_COPY: copy_command(hwnd); break;
    case ID_FILE_PASTE: paste_previous_command(hwnd); break;
    case ID_FILE_DELETE: delete_command(); break;
    case ID_FILE_CLEAR: clear_all_command(hwnd); break;
    case ID_FILE_PAUSE: set_history_paused(hwnd, !g_paused); break;
    case ID_FILE_QUIT: WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID); break;
    case ID_HELP_ABOUT: about_command(hwnd); break;
    default: break;
    }
    return MRFROMLONG(0);
}

MRESULT client_control(HWND hwnd, MPARAM mp1)
{
    if (SHORT1FROMMP(mp1) == ID_LIST_BOX && SHORT2FROMMP(mp1) == LN_ENTER)
        edit_command(hwnd);
    else if (SHORT1FROMMP(mp1) == ID_FILTER_FIELD && SHORT2FROMMP(mp1) == MLN_CHANGE)
        filter_changed(hwnd);
    return MRFROMLONG(0);
}

// Esc clears a filter; without one it minimises the main window.
void escape(HWND hwnd)
{
    if (filter_active())
        filter_clear(hwnd);
    else
        minimize_main_window(hwnd);
}

// Del, Esc, F2 and Shift+Enter reach the client from the list box, which does not use them.
MRESULT client_char(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    const USHORT flags = SHORT1FROMMP(mp1);
    if ((flags & KC_VIRTUALKEY) && !(flags & KC_KEYUP)) {
        switch (SHORT2FROMMP(mp2)) {
        case VK_DELETE: delete_command(); return MRFROMLONG(1);
        case VK_ESC: escape(hwnd); return MRFROMLONG(1);
        case VK_F2: edit_command(hwnd); return MRFROMLONG(1);
        case VK_NEWLINE:
        case VK_ENTER:
            if ((flags & KC_SHIFT) && !(flags & KC_CTRL)) {
                paste_previous_command(hwnd);
                return MRFROMLONG(1);
            }
            break;
        default: break;
        }
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

MRESULT main_client_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE: return client_create(hwnd);
    case WM_SIZE: return client_size(hwnd);
    case WM_SETFOCUS: return client_setfocus(hwnd, mp2);
    case WM_DRAWCLIPBOARD: return client_drawclipboard(hwnd);
    case WM_PAUSECLIPBOARD: set_history_paused(hwnd, LONGFROMMP(mp1) != FALSE); return MRFROMLONG(0);
    case WM_INITMENU: return client_initmenu(hwnd, msg, mp1, mp2);
    case WM_COMMAND: return client_command(hwnd, SHORT1FROMMP(mp1));
    case WM_CONTROL: return client_control(hwnd, mp1);
    case WM_CHAR: return client_char(hwnd, msg, mp1, mp2);
    case WM_PASTED: paste_ended(hwnd, LONGFROMMP(mp1)); return MRFROMLONG(0);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}
