// The keys both display drivers translate alike: keysyms (X11's and xkbcommon's share their
// values) to the window system's virtual keys and to the characters they stand for.
#pragma once

#include "platform/drivers/driver.h"

#include <cstdint>
#include <functional>
#include <optional>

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

// The modifiers held at a key press, as the shortcut policy below reads them.
struct ShortcutModifiers {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
};

// What a key press types with Ctrl or Alt held. The window system wants the key's Latin character
// then, whatever the active layout: Ctrl turns letters into control characters, and a Cyrillic or
// Greek layout gives letters no shortcut or mnemonic names. Ctrl takes the unshifted letter in
// lower case; Alt the letter as Shift makes it.
//   `typed`: the first character the active layout gives the key (0 for none).
//   `latin_keysym(level)`: the key's Latin keysym at a level (0 unshifted, 1 shifted) from the
//   first layout that has one, 0 when none has.
//   `own_keysym()`: the key's own unshifted keysym in the active layout, 0 for none.
// Returns the character to type instead (0: none at all), or nothing when the layout's own text
// stands (no Ctrl or Alt, a Latin character already, or no keysym found for the key).
std::optional<char32_t> shortcut_character(const ShortcutModifiers& mods, char32_t typed,
                                           const std::function<std::uint32_t(int level)>& latin_keysym,
                                           const std::function<std::uint32_t()>& own_keysym);

// What a key gives unshifted in the keyboard's groups besides what it typed, for menus' and
// message boxes' mnemonics: `keysym_of(group)` is the key's unshifted keysym in a group (0 for
// none), groups 0 .. `count`-1, `active` the one in force, whose character comes first (with Alt
// held, `typed` is the key's Latin character instead), then the others in their order. Each
// character once, none that `typed` is already.
OtherGroupChars other_group_chars(int count, int active, char32_t typed,
                                  const std::function<std::uint32_t(int group)>& keysym_of);

}  // namespace pm
