// The characters keysyms stand for, against xkbcommon's, which follows the same definition of
// keysyms: every keysym below the function keys, the function keys, and the Unicode range.
#include "platform/drivers/shared/keysym_unicode.h"

#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Checks keysym_to_unicode in two ways. The first test walks the ranges of the table and takes
// xkbcommon's answer as the right one; the second names the expected characters outright. Both
// ends of a range are included.
struct KeysymRange {
    const char* name;
    std::uint32_t first;
    std::uint32_t last;
};

// The edge ranges cross a border: 0x01000000 plus a code point is the Unicode form, so the last
// one passes 0x0110FFFF, which is U+10FFFF.
const KeysymRange k_ranges[] = {
    {"LegacyAndLatin1", 0x0000, 0x20FF},
    {"FunctionAndKeypadKeys", 0xFE00, 0xFFFF},
    {"UnicodeRangeEdges", 0x00FFFF00, 0x01000200},
    {"UnicodeRangeTop", 0x0110FF00, 0x01110100},
};

TEST(KeysymUnicode, AgreesWithXkbcommonOnEveryKeysymOfARange)
{
    for (const KeysymRange& range : k_ranges) {
        int differences = 0;
        for (std::uint32_t keysym = range.first; keysym <= range.last; ++keysym) {
            const char32_t ours = pm::keysym_to_unicode(keysym);
            const char32_t theirs = xkb_keysym_to_utf32(keysym);
            // Differences are all counted but only five are printed: with 300 wrong keysyms, five
            // messages appear and the check below reports 300.
            if (ours != theirs && ++differences <= 5)
                ADD_FAILURE() << range.name << ": keysym 0x" << std::hex << keysym << " gives U+" << std::uint32_t(ours)
                              << ", xkbcommon U+" << std::uint32_t(theirs);
        }
        EXPECT_EQ(differences, 0) << range.name;
    }
}

TEST(KeysymUnicode, LayoutLettersAreTheirCharacters)
{
    EXPECT_EQ(pm::keysym_to_unicode(XKB_KEY_Cyrillic_a), U'а');
    EXPECT_EQ(pm::keysym_to_unicode(XKB_KEY_Greek_ALPHA), U'Α');
    EXPECT_EQ(pm::keysym_to_unicode(XKB_KEY_hebrew_aleph), U'א');
    EXPECT_EQ(pm::keysym_to_unicode(XKB_KEY_EuroSign), U'€');
    EXPECT_EQ(pm::keysym_to_unicode(XKB_KEY_KP_7), U'7');
    // Zero means that the key stands for no character.
    EXPECT_EQ(pm::keysym_to_unicode(XKB_KEY_F1), 0u);
}

}  // namespace
