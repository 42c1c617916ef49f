// The character a keysym stands for, by X's own definition of keysyms: what a key types in a
// layout's own letters (Cyrillic, Greek, Hebrew, ...), without a keyboard library loaded.
#pragma once

#include <cstdint>

namespace pm {

// The code point of `keysym`: Latin-1 keysyms are their code points, 0x01000000 + n stands for
// U+n, the legacy ones follow keysymdef.h, and the keys that type a control character
// (BackSpace, Tab, Return, Escape, Delete and their keypad twins) give it; the keypad's
// printable keys give their characters. 0 for a keysym that stands for none.
char32_t keysym_to_unicode(std::uint32_t keysym);

}  // namespace pm
