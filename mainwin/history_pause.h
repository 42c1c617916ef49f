// Pausing the history: while paused nothing of the clipboard is read, and the main window's title
// and the File menu's check mark say so.
#pragma once

#include "platform/pm.h"

// True while the history is paused; false at every start unless it is started with --pause.
extern bool g_paused;

// Pauses or resumes the history: the window system reads the clipboard no more (or again, from
// the next change), the title becomes "Ravlet6 (paused)" (or "Ravlet6"), and the Pause item is
// checked (or not).
void set_history_paused(HWND client, bool paused);
