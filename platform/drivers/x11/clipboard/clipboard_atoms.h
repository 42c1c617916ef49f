// The atoms of the clipboard protocols, interned once up front: a peer's atom is only ever
// compared with these, never looked up by name.
#pragma once

#include <X11/Xlib.h>

#include <array>

namespace pm::x11 {

struct ClipboardAtoms {
    Atom clipboard = None;
    Atom targets = None;
    Atom timestamp = None;
    Atom multiple = None;
    Atom atom_pair = None;
    Atom incr = None;
    Atom utf8_string = None;
    Atom text_plain_utf8 = None;  // text/plain;charset=utf-8
    Atom compound_text = None;
    Atom string = None;  // STRING (Latin-1), predefined
    Atom text = None;
    Atom clipboard_manager = None;
    Atom save_targets = None;
    Atom manager = None;        // MANAGER, the announcement of a new manager selection owner
    Atom null = None;           // NULL, the type of a side-effect target's reply
    Atom password_hint = None;  // x-kde-passwordManagerHint
    Atom time_probe = None;     // zero-length appends on our window give us a server timestamp
    Atom save_request = None;   // the property of our SAVE_TARGETS request
    Atom wm_check = None;       // _NET_SUPPORTING_WM_CHECK, naming a window of the window manager
    // Properties on our window that replies are written to: each request takes the next one, so a
    // late reply to an abandoned request never lands where the current one is expected.
    std::array<Atom, 16> read_properties{};

    // Interns every atom in one round trip; false when the server refused.
    bool intern(Display* display);
    // True when `atom` is one of read_properties.
    bool is_read_property(Atom atom) const;
};

}  // namespace pm::x11
