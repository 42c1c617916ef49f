// The list of entries: one summary line per history entry shown, newest on top. While a filter is
// typed only the entries that contain it are shown, and each row maps to its entry.
#include "history/entry_summary.h"
#include "history/history_store.h"
#include "mainwin/list_filter.h"
#include "mainwin/main_window.h"

HWND g_list_box = NULLHANDLE;

namespace {

// The entry each row shows, for the g_list_row_count rows: all entries, or while a filter is
// typed the ones that contain it.
int g_list_rows[HISTORY_CAPACITY] = {};
int g_list_row_count = 0;

// Empties the list and refills it with the entries the filter lets through, in the history's
// order, noting the entry of each row.
void fill_rows()
{
    WinSendMsg(g_list_box, LM_DELETEALL, MPVOID, MPVOID);
    g_list_row_count = 0;

    char filter[FILTER_TEXT_LIMIT + 1];
    filter_text(filter, sizeof filter);
    char summary[SUMMARY_BUFFER_SIZE];
    for (int i = 0; i < g_history.count; ++i) {
        if (!filter_matches(g_history.entries[i], filter))
            continue;
        make_summary(g_history.entries[i], summary, sizeof summary);
        WinSendMsg(g_list_box, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(summary));
        g_list_rows[g_list_row_count++] = i;
    }
    // The summaries are parts of the texts, and the filter may be one: the stack keeps neither.
    wipe_bytes(summary, sizeof summary);
    wipe_bytes(filter, sizeof filter);
}

// Selects `row`, clamped to the rows; nothing when none is shown.
void select_row(int row)
{
    if (row >= g_list_row_count)
        row = g_list_row_count - 1;
    if (row < 0)
        row = 0;
    if (g_list_row_count > 0)
        WinSendMsg(g_list_box, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(row)), MPFROMLONG(TRUE));
}

}  // namespace

void list_refresh(int select_index)
{
    fill_rows();
    select_row(select_index);
}

void list_refresh_keeping(const char* entry)
{
    fill_rows();
    int row = 0;
    for (int r = 0; entry != nullptr && r < g_list_row_count; ++r)
        if (g_history.entries[g_list_rows[r]] == entry)
            row = r;
    select_row(row);
}

int list_selected_row()
{
    MRESULT result = WinSendMsg(g_list_box, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), MPVOID);
    const int row = static_cast<SHORT>(SHORT1FROMMR(result));
    return row >= 0 && row < g_list_row_count ? row : -1;
}

int list_selection()
{
    const int row = list_selected_row();
    return row < 0 ? -1 : g_list_rows[row];
}

const char* list_selected_entry()
{
    const int index = list_selection();
    return index >= 0 && index < g_history.count ? g_history.entries[index] : nullptr;
}
