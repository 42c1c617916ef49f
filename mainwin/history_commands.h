// The commands on the history from the main window: Copy, Delete, Clear all, About, minimise,
// and the error box that Copy and Edit share.
#pragma once

#include "mainwin/ui_language.h"
#include "platform/pm.h"

// Puts the selected entry on the clipboard and moves it to the top; shows an error box when
// the clipboard does not take it. Does nothing without a valid selection. True when the text
// is on the clipboard.
bool copy_command(HWND client);

// Copies the selected entry as copy_command does, then has the window system paste it into the
// window the user came from; when that cannot be done, one error box says so (the text stays
// on the clipboard). The outcome of a paste that started comes to paste_ended.
void paste_previous_command(HWND client);

// The end of a paste into the previous window (WM_PASTED, PASTE_* in `result`): the error box
// when it failed.
void paste_ended(HWND client, ULONG result);

// Deletes the selected entry, keeping the selection at the same row.
void delete_command();

// Asks, then deletes every entry. Does nothing when the history is empty.
void clear_all_command(HWND client);

// Shows what the program is.
void about_command(HWND client);

// Minimises the main window (the client's frame).
void minimize_main_window(HWND client);

// An error message box owned by `owner`.
void show_error(HWND owner, const char* text);

// The error the user is shown when the clipboard refuses a text.
inline constexpr const char* PUBLISH_FAILED_TEXT = N_("The text could not be put on the clipboard.");
// The error of a paste into the previous window that could not be done.
inline constexpr const char* PASTE_FAILED_TEXT =
    N_("The text is on the clipboard, but it could not be pasted into the previous window.");
