// The commands on the history from the main window: Copy, Delete, Clear all, About, minimise,
// and the error box that Copy and Edit share.
#pragma once

#include "platform/pm.h"

// Puts the selected entry on the clipboard and moves it to the top; shows an error box when
// the clipboard does not take it. Does nothing without a valid selection.
void copy_command(HWND client);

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

// The one error the user is shown.
inline constexpr const char* PUBLISH_FAILED_TEXT = "The text could not be put on the clipboard.";
