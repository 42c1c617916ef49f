// How the program's front reaches the Wayland early start without linking anything of Wayland:
// the library that holds the Wayland connection and clipboard, loaded by hand only for a start
// on Wayland (an X11 start never loads libwayland-client), and its one entry, found by name.
#pragma once

#include "platform/drivers/start_hand_over.h"

namespace pm::wayland {

// The library's file, beside the program, and the entry's name in its symbol table.
constexpr const char* k_early_library = "libravlet-wayland.so";
constexpr const char* k_early_start_name = "ravlet_wayland_early_start";

// Connects, asks for the clipboard's text and returns the start for the display half to take
// over (owned by the caller); nullptr when the compositor cannot be used.
using EarlyStartEntry = EarlyRead* (*)();

}  // namespace pm::wayland
