// The main window: its client procedure, its list of entries and the list view operations.
#pragma once

#include "platform/pm.h"

inline constexpr ULONG ID_LIST_BOX = 20;

// The list box showing one summary line per history entry shown; 0 until created.
extern HWND g_list_box;

// Window procedure of the class "Ravlet.Client".
MRESULT main_client_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Empties the list and refills it from the history (the entries the filter lets through), then
// selects row `select_index` (clamped to the rows; nothing is selected when none is shown).
void list_refresh(int select_index);

// Refills the list as list_refresh does, then selects the row that shows `entry` (an entry's
// text, compared by address), or the top row when none does.
void list_refresh_keeping(const char* entry);

// The history index of the entry the selected row shows, or -1 when none is selected.
int list_selection();

// The selected row, or -1 when none is selected.
int list_selected_row();

// The text of the entry the selected row shows, or null when none is selected.
const char* list_selected_entry();

// Gives the main frame its accelerators (Ctrl+C and Ctrl+Ins: Copy); silently none when the
// table cannot be made.
void attach_copy_keys(HWND frame);
// Takes the main frame's accelerators away and destroys them.
void detach_copy_keys(HWND frame);
