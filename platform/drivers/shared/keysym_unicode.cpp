// Keysyms to code points: rules for the ranges X defines by number, a table for the rest.
#include "platform/drivers/shared/keysym_unicode.h"

#include <algorithm>
#include <iterator>

namespace pm {

namespace {

struct LegacyKeysym {
    std::uint32_t keysym;
    char32_t code_point;
};

// Every legacy keysym with its code point, by keysym (made at build time from keysymdef.h).
constexpr LegacyKeysym k_legacy[] = {
#include "keysym_table.inc"
};

// Where keysymdef.h names a character Unicode has since deprecated, or none, the one desktop
// toolkits type.
constexpr LegacyKeysym k_amended[] = {
    {0x0ABC, 0x27E8},  // leftanglebracket: not U+2329
    {0x0ABE, 0x27E9},  // rightanglebracket: not U+232A
    {0x0DDE, 0x0E3E},  // Thai_maihanakat_maitho: none given
};

// The function keys that type a character carry it in their low seven bits: BackSpace (FF08)
// to Clear (FF0B), Return (FF0D), Escape (FF1B), Delete (FFFF), and on the keypad Tab (FF89),
// Enter (FF8D), * + , - . / and the digits (FFAA to FFB9) and = (FFBD).
bool carries_its_character(std::uint32_t keysym)
{
    return (keysym >= 0xFF08 && keysym <= 0xFF0B) || keysym == 0xFF0D || keysym == 0xFF1B || keysym == 0xFFFF ||
           keysym == 0xFF89 || keysym == 0xFF8D || (keysym >= 0xFFAA && keysym <= 0xFFB9) || keysym == 0xFFBD;
}

}  // namespace

char32_t keysym_to_unicode(std::uint32_t keysym)
{
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return keysym;
    if (keysym >= 0x01000000 && keysym <= 0x0110FFFF)
        return keysym - 0x01000000;
    if (keysym == 0xFF80)  // KP_Space
        return U' ';
    if (carries_its_character(keysym))
        return keysym & 0x7F;
    for (const LegacyKeysym& amended : k_amended)
        if (amended.keysym == keysym)
            return amended.code_point;
    const auto row = std::lower_bound(std::begin(k_legacy), std::end(k_legacy), keysym,
                                      [](const LegacyKeysym& r, std::uint32_t k) { return r.keysym < k; });
    return row != std::end(k_legacy) && row->keysym == keysym ? row->code_point : 0;
}

}  // namespace pm
