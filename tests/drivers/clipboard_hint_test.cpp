// The password manager's hint as both display drivers read it: which values mark a text secret.
#include "platform/drivers/shared/clipboard_text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace pm {
namespace {

struct HintCase {
    std::string_view value;
    bool secret;
};

// clang-format off
const HintCase k_hint_cases[] = {
    // value as the owner wrote it, marks the text secret (or cannot tell)
    {"secret", true},
    {std::string_view("secret\0", 7), true},
    {std::string_view("secret\0\0\0", 9), true},
    {"secret\n", true},
    {"secret\r\n", true},
    {" secret\t", true},
    {std::string_view("\0secret", 7), true},
    {"SECRET", true},
    {"", true},
    {std::string_view("\0", 1), true},
    {" \n", true},
    {"public", false},
    {"not secret", false},
    {"secrets", false},
    {"secret word", false},
    {std::string_view("secret\0x", 8), false},
};
// clang-format on

TEST(ClipboardHint, SecretOnlyForTheWordAloneOrNothing)
{
    for (const HintCase& c : k_hint_cases)
        EXPECT_EQ(clipboard_hint_is_secret(c.value), c.secret)
            << "value \"" << testing::PrintToString(std::string(c.value)) << "\"";
}

}  // namespace
}  // namespace pm
