// Moving text between the system clipboard and the history: capture, publish, viewer role.
#pragma once

#include "platform/pm.h"

// True only while clipboard_publish is changing the clipboard: a change notification delivered
// then is the program's own and is not captured.
extern bool g_publishing;

// Offers the clipboard's plain text to the history. Returns 1 when the history changed, 0 when
// it did not (clipboard busy, no text, text too long or refused).
int clipboard_capture(HAB hab);

// Empties the clipboard and hands it a shared-memory copy of `text`. Returns true when the
// clipboard accepted it, false otherwise (the clipboard may then be empty).
bool clipboard_publish(HAB hab, const char* text);

// The history dropped `text`: the clipboard never serves it again from this program (it is
// emptied when this program serves it now). Returns true when the clipboard was emptied.
bool clipboard_withdraw(HAB hab, const char* text);

// Takes the viewer role back for `client` when another window, or none, holds it, and captures
// the clipboard once. Returns the capture's result, 0 when the role was already held.
int clipboard_reclaim_viewer(HAB hab, HWND client);
