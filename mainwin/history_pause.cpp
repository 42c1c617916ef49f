// Pausing the history: the clipboard left unread, the title and the menu's check mark.
#include "mainwin/history_pause.h"

#include "mainwin/menu_bar.h"
#include "mainwin/ui_language.h"

bool g_paused = false;

void set_history_paused(HWND client, bool paused)
{
    g_paused = paused;
    WinSetClipbrdPaused(WinQueryAnchorBlock(client), paused ? TRUE : FALSE);
    WinSetWindowText(WinQueryWindow(client, QW_PARENT), paused ? gettext("Ravlet6 (paused)") : "Ravlet6");
    update_pause_item();
}
