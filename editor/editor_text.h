// The editor's text control: set up with an entry's text, Enter and Esc turned into OK and
// Cancel, and the edited text read back.
#pragma once

#include "platform/pm.h"

inline constexpr ULONG ID_EDITOR_TEXT = 101;
inline constexpr ULONG ID_EDITOR_OK = 1;
inline constexpr ULONG ID_EDITOR_CANCEL = 2;

// The control's own window procedure, saved when it is subclassed (one editor at a time).
extern PFNWP g_mle_default_proc;

// Subclasses the new control `mle` and loads `start_text` (borrowed, only read here).
void mle_setup(HWND mle, const char* start_text);

// The subclass procedure: plain Enter confirms, Ctrl+Enter reaches the control as Enter, Esc
// cancels; everything else goes to the control.
MRESULT mle_key_filter(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// A new heap copy of the control's text, owned by the caller (wipe_and_free); null when the
// control reports no text or memory runs out.
char* read_editor_text(HWND mle);
