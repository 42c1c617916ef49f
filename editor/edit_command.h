// The Edit command and its modal editor window.
#pragma once

#include "platform/pm.h"

// Editor state, set by the Edit command before the editor runs.
extern const char* g_edit_start;  // the entry being edited; read only while the editor is created
extern char* g_edit_result;       // the text taken on OK, owned, or null
extern bool g_edit_ok;            // OK produced a text
extern bool g_edit_done;          // ends the editor's message loop

// Opens the selected entry in the editor over the main window; on OK the edited text goes to
// the clipboard and becomes the newest entry. Does nothing without a valid selection.
void edit_command(HWND client);

// Runs a modal editor frame of `window_class`, centred on the client's frame, until it is done.
void run_editor(HWND client, const char* window_class, const char* title, LONG width, LONG height);

// Window procedure of the class "Ravlet.Edit".
MRESULT editor_client_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
