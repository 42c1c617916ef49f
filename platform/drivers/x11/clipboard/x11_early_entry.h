// How the program's front reaches the X11 early start without linking anything of X: the library
// that holds the X11 connection and clipboard bridge, loaded by hand only for a start on X11 (a
// Wayland start never loads Xlib and the libraries behind it), and its one entry, found by name.
#pragma once

#include "platform/drivers/start_hand_over.h"

namespace pm::x11 {

// The library's file, beside the program, and the entry's name in its symbol table.
constexpr const char* k_early_library = "libravlet-x11.so";
constexpr const char* k_early_start_name = "ravlet_x11_early_start";

// Opens $DISPLAY, starts the clipboard bridge and makes its first read (none when `paused`);
// returns the start for the display half to take over (owned by the caller), nullptr when the
// display cannot be opened.
using EarlyStartEntry = EarlyRead* (*)(bool paused);

}  // namespace pm::x11
