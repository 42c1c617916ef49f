// The paste key of an X window (the shared table, by WM_CLASS) and its sending through XTest,
// found through the keyboard's current map, never as a fixed keycode.
#pragma once

#include <X11/Xlib.h>

namespace pm::x11 {

struct PasteKey {
    unsigned int modifiers = ShiftMask;  // ShiftMask and ControlMask only
    KeySym keysym = 0;                   // the key itself, as its level-one symbol
};

// The key that pastes in `target`, by the class of its WM_CLASS (see paste_key_table.h).
PasteKey paste_key_for(Display* display, Window target);

// True while a modifier that the key does not use is held (Ctrl, Alt, Super, AltGr, or Shift for
// a key without it): the target would take the key for another one.
bool paste_key_blocked(Display* display, const PasteKey& key);

// Sends the key (press and release, with its modifiers) as the keyboard would, to whatever window
// has the focus. When the key's symbol is only in another group of the layout (V under ru,us with
// the Cyrillic group active), that group is locked for the moment of the key and restored after.
// False, and nothing sent, when the keyboard has no key for it or XTest is missing.
bool paste_send_key(Display* display, const PasteKey& key);

}  // namespace pm::x11
