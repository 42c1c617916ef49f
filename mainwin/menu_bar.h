// The main window's menu bar, built at run time, and the File menu's item states.
#pragma once

#include "platform/pm.h"

// Menu ids: the menu bar's two pull-downs and their items.
inline constexpr USHORT ID_FILE_MENU = 300;
inline constexpr USHORT ID_FILE_COPY = 301;
inline constexpr USHORT ID_FILE_EDIT = 302;
inline constexpr USHORT ID_FILE_DELETE = 303;
inline constexpr USHORT ID_FILE_CLEAR = 304;
inline constexpr USHORT ID_FILE_SEPARATOR = 305;
inline constexpr USHORT ID_FILE_QUIT = 306;
inline constexpr USHORT ID_HELP_MENU = 307;
inline constexpr USHORT ID_HELP_ABOUT = 308;
inline constexpr USHORT ID_FILE_PAUSE = 310;
inline constexpr USHORT ID_FILE_PASTE = 309;

// The File pull-down; 0 until created.
extern HWND g_file_menu;

// Creates the menu bar with its File and Help menus on `frame`. Stops early, silently, when a
// menu window cannot be created.
void build_menu(HWND frame);

// Enables or greys Copy, Paste into previous window, Edit, Delete and Clear all by the history
// and the list's selection, and checks Pause history while the history is paused.
void update_file_menu();

// Checks Pause history while the history is paused, and unchecks it otherwise.
void update_pause_item();

// Appends one item to `menu` (text null for a separator).
void insert_menu_item(HWND menu, USHORT id, USHORT style, const char* text);
