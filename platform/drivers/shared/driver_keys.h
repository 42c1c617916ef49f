// The keys both display drivers translate alike: keysyms (X11's and xkbcommon's share their
// values) to the window system's virtual keys and to the characters they stand for.
#pragma once

#include <cstdint>

namespace pm {

// The virtual key of a keysym (0 when it has none) and the character it carries (0 for none).
struct VirtualKey {
    std::uint16_t vkey;
    char32_t ch;
};
VirtualKey keysym_virtual_key(std::uint32_t keysym);

// The Unicode code point a keysym stands for (Latin-1, Unicode and legacy keysyms such as
// Cyrillic and Greek), 0 for none (function keys, control characters).
char32_t keysym_code_point(std::uint32_t keysym);

// True for a code point that is a control character (C0, DEL, C1).
bool is_control_code_point(char32_t cp);

// True for a keysym of a printable ASCII character: what shortcuts and mnemonics name.
bool is_latin_keysym(std::uint32_t keysym);

}  // namespace pm
