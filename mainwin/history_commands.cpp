// The commands on the history from the main window: Copy, Paste into previous window, Delete,
// Clear all, About, minimise, and the error box that Copy and Edit share.
#include "mainwin/history_commands.h"

#include "history/history_store.h"
#include "mainwin/main_window.h"
#include "mainwin/ui_language.h"
#include "platform/clipboard_exchange.h"

#include <cstdio>

namespace {

// The lines of the about box, separated by single line feeds.
const char k_about_text[] = N_("Ravlet6 - clipboard history\n"
                               "for OS/2 Presentation Manager\n"
                               "\n"
                               "Keeps the last 64 plain texts you copied, in memory only.\n"
                               "Nothing is written to disk; every text is wiped when it leaves.");

// The question of Clear all, in English the same text for every count (the ngettext call below
// names it for the catalogs); its translations hold the count as their one %d.
const char k_clear_all_question[] = "Delete all %d entries of the history?";

// Whether `format` holds exactly one %d and no other conversion: a catalog's translation is used
// only then, so that a broken one cannot make snprintf read what it was not given.
bool takes_one_count(const char* format)
{
    int counts = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        if (p[1] != 'd')
            return false;
        ++counts;
        ++p;
    }
    return counts == 1;
}

bool valid_index(int index) { return index >= 0 && index < g_history.count; }

HWND frame_of(HWND client) { return WinQueryWindow(client, QW_PARENT); }

}  // namespace

void show_error(HWND owner, const char* text)
{
    WinMessageBox(HWND_DESKTOP, owner, gettext(text), "Ravlet", 0, MB_OK | MB_ERROR | MB_MOVEABLE);
}

bool copy_command(HWND client)
{
    const int index = list_selection();
    if (!valid_index(index))
        return false;
    if (!clipboard_publish(WinQueryAnchorBlock(client), g_history.entries[index])) {
        show_error(client, PUBLISH_FAILED_TEXT);
        return false;
    }
    if (history_add(g_history.entries[index]) == 1)
        list_refresh(0);
    return true;
}

void paste_previous_command(HWND client)
{
    if (!copy_command(client))
        return;
    if (WinPasteToPrevious(frame_of(client), client) != PASTE_PENDING)
        show_error(frame_of(client), PASTE_FAILED_TEXT);
}

void paste_ended(HWND client, ULONG result)
{
    if (result != PASTE_DONE)
        show_error(frame_of(client), PASTE_FAILED_TEXT);
}

void delete_command()
{
    const int row = list_selected_row();
    const int index = list_selection();
    if (!valid_index(index))
        return;
    // A deleted text is never served again, by us or by a takeover when its program ends.
    clipboard_withdraw(WinQueryAnchorBlock(g_list_box), g_history.entries[index]);
    history_delete(index);
    // The selection stays at the same row, among the entries the filter shows.
    list_refresh(row);
}

void clear_all_command(HWND client)
{
    if (g_history.count == 0)
        return;
    // Room for the longest translation at 64 entries.
    char question[256];
    const char* format = ngettext("Delete all %d entries of the history?", "Delete all %d entries of the history?",
                                  static_cast<unsigned long>(g_history.count));
    std::snprintf(question, sizeof question, takes_one_count(format) ? format : k_clear_all_question, g_history.count);
    const ULONG answer =
        WinMessageBox(HWND_DESKTOP, frame_of(client), question, "Ravlet", 0, MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE);
    if (answer == MBID_YES) {
        for (int i = 0; i < g_history.count; ++i)
            clipboard_withdraw(WinQueryAnchorBlock(client), g_history.entries[i]);
        history_clear();
        list_refresh(0);
    }
}

void about_command(HWND client)
{
    WinMessageBox(HWND_DESKTOP, frame_of(client), gettext(k_about_text), gettext("About Ravlet"), 0,
                  MB_OK | MB_INFORMATION | MB_MOVEABLE);
}

void minimize_main_window(HWND client) { WinSetWindowPos(frame_of(client), NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE); }
