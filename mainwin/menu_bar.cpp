// The main window's menu bar, built at run time, and the File menu's item states.
#include "mainwin/menu_bar.h"

#include "history/history_store.h"
#include "mainwin/history_pause.h"
#include "mainwin/main_window.h"
#include "mainwin/ui_language.h"

// Builds a frame's menu bar at run time and keeps the File menu's items in step with the history,
// the list's selection and the pause flag. build_menu leaves the File pull-down's handle in
// g_file_menu, and the update functions send their changes to that handle, returning at once while
// it is null. The item texts are translated as they are inserted, so the language has to be chosen
// before build_menu runs.
HWND g_file_menu = NULLHANDLE;

namespace {

// id, style, text: the File menu in its order on screen.
struct MenuEntry {
    USHORT id;
    USHORT style;
    const char* text;
};

// clang-format off
const MenuEntry k_file_items[] = {
    {ID_FILE_EDIT, MIS_TEXT, N_("~Edit...\tEnter")},
    {ID_FILE_COPY, MIS_TEXT, N_("~Copy\tCtrl+C")},
    {ID_FILE_PASTE, MIS_TEXT, N_("~Paste into previous window\tShift+Enter")},
    {ID_FILE_DELETE, MIS_TEXT, N_("~Delete\tDel")},
    {ID_FILE_SEPARATOR, MIS_SEPARATOR, nullptr},
    {ID_FILE_PAUSE, MIS_TEXT, N_("Pa~use history")},
    {ID_FILE_CLEAR, MIS_TEXT, N_("C~lear all")},
    {ID_FILE_QUIT, MIS_TEXT, N_("~Quit")},
};
// clang-format on

void insert_submenu(HWND menu_bar, USHORT id, HWND submenu, const char* text)
{
    // MIT_END appends, so the pull-downs stand on the bar in the order of the calls: File, then
    // Help.
    MENUITEM item{MIT_END, MIS_SUBMENU, 0, id, submenu, 0};
    WinSendMsg(menu_bar, MM_INSERTITEM, MPFROMP(&item), MPFROMP(text));
}

HWND create_pulldown(HWND menu_bar, USHORT id)
{
    return WinCreateWindow(menu_bar, WC_MENU, "", 0, 0, 0, 0, 0, menu_bar, HWND_TOP, id, nullptr, nullptr);
}

void set_item_enabled(USHORT id, bool enabled)
{
    // The second pair is a mask and the new value of the bits in it. Only MIA_DISABLED is in the
    // mask, so an item's check mark is left alone.
    WinSendMsg(g_file_menu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
               MPFROM2SHORT(MIA_DISABLED, enabled ? 0 : MIA_DISABLED));
}

}  // namespace

void insert_menu_item(HWND menu, USHORT id, USHORT style, const char* text)
{
    MENUITEM item{MIT_END, style, 0, id, NULLHANDLE, 0};
    WinSendMsg(menu, MM_INSERTITEM, MPFROMP(&item), MPFROMP(text));
}

void build_menu(HWND frame)
{
    // 1.-3. Both windows are attempted before either is tested.
    HWND menu_bar = WinCreateWindow(frame, WC_MENU, "", WS_VISIBLE | MS_ACTIONBAR, 0, 0, 0, 0, frame, HWND_TOP,
                                    FID_MENU, nullptr, nullptr);
    g_file_menu = create_pulldown(menu_bar, ID_FILE_MENU);
    if (menu_bar == NULLHANDLE || g_file_menu == NULLHANDLE)
        return;

    // 4.-5. The File menu.
    for (const MenuEntry& entry : k_file_items)
        insert_menu_item(g_file_menu, entry.id, entry.style, entry.text ? gettext(entry.text) : nullptr);
    insert_submenu(menu_bar, ID_FILE_MENU, g_file_menu, gettext("~File"));

    // 6. The Help menu, when it can be made.
    HWND help_menu = create_pulldown(menu_bar, ID_HELP_MENU);
    // Without a Help window the bar is still laid out, with File alone.
    if (help_menu != NULLHANDLE) {
        insert_menu_item(help_menu, ID_HELP_ABOUT, MIS_TEXT, gettext("~About..."));
        insert_submenu(menu_bar, ID_HELP_MENU, help_menu, gettext("~Help"));
    }

    // 7. The frame lays out its new menu bar.
    WinSendMsg(frame, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
}

void update_file_menu()
{
    if (g_file_menu == NULLHANDLE)
        return;
    // A filter that hides every entry leaves no selection while the history is not empty: these
    // four are then greyed, and Clear all stays enabled.
    const bool has_selection = g_history.count > 0 && list_selection() >= 0;
    set_item_enabled(ID_FILE_COPY, has_selection);
    set_item_enabled(ID_FILE_PASTE, has_selection);
    set_item_enabled(ID_FILE_EDIT, has_selection);
    set_item_enabled(ID_FILE_DELETE, has_selection);
    set_item_enabled(ID_FILE_CLEAR, g_history.count > 0);
    update_pause_item();
}

void update_pause_item()
{
    // set_history_paused comes here also when the menu could not be built, as on a paused start.
    if (g_file_menu == NULLHANDLE)
        return;
    WinSendMsg(g_file_menu, MM_SETITEMATTR, MPFROM2SHORT(ID_FILE_PAUSE, TRUE),
               MPFROM2SHORT(MIA_CHECKED, g_paused ? MIA_CHECKED : 0));
}
