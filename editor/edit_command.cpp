// The Edit command: the selected entry through the editor onto the clipboard and the history.
#include "editor/edit_command.h"

#include "history/history_store.h"
#include "mainwin/history_commands.h"
#include "mainwin/main_window.h"
#include "mainwin/ui_language.h"
#include "platform/clipboard_exchange.h"

const char* g_edit_start = nullptr;
char* g_edit_result = nullptr;
bool g_edit_ok = false;

void edit_command(HWND client)
{
    // 1. Only a selected entry can be edited.
    const int index = list_selection();
    if (index < 0 || index >= g_history.count)
        return;

    // 2.-3. The editor starts on the entry. When the clipboard refuses the result, the editor
    // opens again on the text as the user left it, so nothing typed is lost; Cancel or Esc then
    // ends the command, so a clipboard that keeps refusing cannot hold the user in the editor.
    g_edit_start = g_history.entries[index];
    char* refused = nullptr;  // the result the clipboard refused, the next editor's start text
    for (;;) {
        g_edit_result = nullptr;
        g_edit_ok = false;
        run_editor(client, "Ravlet.Edit", gettext("Edit entry"), 460, 300);
        // The editor has taken its own copy of the start text by now.
        wipe_and_free(refused);
        refused = nullptr;
        if (!g_edit_ok || g_edit_result == nullptr)
            break;

        // 4. The edited text goes to the clipboard first, then to the history.
        if (clipboard_publish(WinQueryAnchorBlock(client), g_edit_result)) {
            if (history_add(g_edit_result) == 1)
                list_refresh(0);
            break;
        }
        show_error(client, PUBLISH_FAILED_TEXT);
        refused = g_edit_result;
        g_edit_result = nullptr;
        g_edit_start = refused;
    }

    // 5. The result is wiped whatever became of it.
    wipe_and_free(g_edit_result);
    g_edit_result = nullptr;
    g_edit_start = nullptr;
}
