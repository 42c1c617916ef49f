// The list of entries: one summary line per history entry, newest on top.
#include "mainwin/main_window.h"

#include "history/entry_summary.h"
#include "history/history_store.h"

HWND g_list_box = NULLHANDLE;

void list_refresh(int select_index)
{
    WinSendMsg(g_list_box, LM_DELETEALL, MPVOID, MPVOID);

    char summary[SUMMARY_BUFFER_SIZE];
    for (int i = 0; i < g_history.count; ++i) {
        make_summary(g_history.entries[i], summary, sizeof summary);
        WinSendMsg(g_list_box, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(summary));
    }
    // The summaries are parts of the texts: the stack keeps none of them.
    wipe_bytes(summary, sizeof summary);

    if (select_index >= g_history.count)
        select_index = g_history.count - 1;
    if (select_index < 0)
        select_index = 0;
    if (g_history.count > 0)
        WinSendMsg(g_list_box, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(select_index)), MPFROMLONG(TRUE));
}

int list_selection()
{
    MRESULT result = WinSendMsg(g_list_box, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), MPVOID);
    return static_cast<SHORT>(SHORT1FROMMR(result));
}
