// A global hotkey: a key with modifiers, grabbed on the root window, that summons the program.
#pragma once

#include "platform/drivers/x11/connection/x11_connection.h"

#include <X11/Xlib.h>

#include <optional>
#include <string_view>

namespace pm::x11 {

struct Hotkey {
    KeyCode keycode = 0;
    unsigned int modifiers = 0;  // ShiftMask, ControlMask, Mod1Mask (Alt), Mod4Mask (Super)
    unsigned int num_lock = 0;   // the modifier bit that Num Lock sets on this server
};

// Reads "Super+V", "Ctrl+Alt+H", "F12": modifiers and one key name, joined by '+', names of any
// case. Nothing when a part names no modifier or no key of this keyboard.
std::optional<Hotkey> hotkey_parse(Display* display, std::string_view text);

// Grabs the key on the root window for every state of Caps Lock and Num Lock. False, with every
// grab undone, when another program holds it already (the server's BadAccess).
bool hotkey_grab(Connection& c, const Hotkey& key);

// True when a key press is the hotkey, whatever the lock modifiers.
bool hotkey_matches(const Hotkey& key, const XKeyEvent& e);

}  // namespace pm::x11
