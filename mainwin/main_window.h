// The main window: its client procedure, its list of entries and the list view operations.
#pragma once

#include "platform/pm.h"

inline constexpr ULONG ID_LIST_BOX = 20;

// The list box showing one summary line per history entry; 0 until created.
extern HWND g_list_box;

// Window procedure of the class "Ravlet.Client".
MRESULT main_client_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Empties the list and refills it from the history, then selects `select_index` (clamped to
// the entries; nothing is selected when the history is empty).
void list_refresh(int select_index);

// The selected item's index, or -1 when none is selected.
int list_selection();

// Gives the main frame its accelerators (Ctrl+C and Ctrl+Ins: Copy); silently none when the
// table cannot be made.
void attach_copy_keys(HWND frame);
// Takes the main frame's accelerators away and destroys them.
void detach_copy_keys(HWND frame);
