// A key's characters in the keyboard's groups, for mnemonics named in another layout: the key of C
// under ru,us (Cyrillic "с" in the first group, "c" in the second).
#include "platform/drivers/shared/driver_keys.h"

#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

namespace {

std::uint32_t key_of_c(int group) { return group == 0 ? XKB_KEY_Cyrillic_es : group == 1 ? XKB_KEY_c : 0; }

TEST(OtherGroupChars, TheKeysOtherCharactersComeActiveGroupFirstWithoutWhatItTyped)
{
    // clang-format off
    const struct { const char* what; int active; char32_t typed; pm::OtherGroupChars expected; } cases[] = {
        {"Cyrillic active, typed its own",        0, U'\u0441', {U'c', 0, 0}},
        {"Cyrillic active, Alt made it Latin",    0, U'c',      {U'\u0441', 0, 0}},
        {"Latin active",                          1, U'c',      {U'\u0441', 0, 0}},
        {"nothing typed (a dead key)",            0, 0,         {U'\u0441', U'c', 0}},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(pm::other_group_chars(4, c.active, c.typed, key_of_c), c.expected) << c.what;
}

TEST(OtherGroupChars, AKeyOfOneGroupOrOfTheSameLetterEverywhereHasNoOthers)
{
    const auto same_everywhere = [](int) -> std::uint32_t { return XKB_KEY_a; };
    EXPECT_EQ(pm::other_group_chars(4, 0, U'a', same_everywhere), (pm::OtherGroupChars{}));
    EXPECT_EQ(pm::other_group_chars(1, 0, U'\u0441', key_of_c), (pm::OtherGroupChars{}));
}

}  // namespace
