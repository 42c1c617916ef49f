// The Edit command: the selected entry through the editor onto the clipboard and the history.
#include "editor/edit_command.h"

#include "history/history_store.h"
#include "mainwin/history_commands.h"
#include "mainwin/main_window.h"
#include "platform/clipboard_exchange.h"

const char* g_edit_start = nullptr;
char* g_edit_result = nullptr;
bool g_edit_ok = false;

void edit_command(HWND client)
{
    // 1.
    const int index = list_selection();
    if (index < 0 || index >= g_history.count)
        return;

    // 2.-3.
    g_edit_start = g_history.entries[index];
    g_edit_result = nullptr;
    g_edit_ok = false;
    run_editor(client, "Ravlet.Edit", "Edit entry", 460, 300);

    // 4. The edited text goes to the clipboard first, then to the history.
    if (g_edit_ok && g_edit_result != nullptr) {
        if (!clipboard_publish(WinQueryAnchorBlock(client), g_edit_result))
            show_error(client, PUBLISH_FAILED_TEXT);
        else if (history_add(g_edit_result) == 1)
            list_refresh(0);
    }

    // 5.
    wipe_and_free(g_edit_result);
    g_edit_result = nullptr;
}
