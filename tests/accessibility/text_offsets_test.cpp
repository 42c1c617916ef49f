// A control's bytes as readers count them: characters, a stray byte one U+FFFD each, and the
// byte offsets the controls speak in.
#include "platform/accessibility/text_offsets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pm {
namespace {

struct Case {
    const char* what;
    std::string bytes;
    std::string valid;                // the whole text as readers get it
    std::vector<std::size_t> starts;  // the byte offset of each character
    std::vector<char32_t> points;
};

class TextOffsetsTest : public ::testing::TestWithParam<Case> {};

TEST_P(TextOffsetsTest, CountsAndMapsEveryCharacter)
{
    const Case& c = GetParam();
    const TextOffsets t(c.bytes);
    ASSERT_EQ(t.characters(), c.starts.size());
    EXPECT_EQ(t.valid_text(0, -1).view(), c.valid);
    for (std::size_t i = 0; i < c.starts.size(); ++i) {
        EXPECT_EQ(t.byte_of(i), c.starts[i]) << i;
        EXPECT_EQ(t.character_of(c.starts[i]), i) << i;
        EXPECT_EQ(t.code_point(i), c.points[i]) << i;
    }
    // The end maps both ways, and a byte inside a character belongs to it.
    EXPECT_EQ(t.byte_of(t.characters()), c.bytes.size());
    EXPECT_EQ(t.character_of(c.bytes.size()), t.characters());
    for (std::size_t b = 0; b < c.bytes.size(); ++b)
        EXPECT_LE(t.byte_of(t.character_of(b)), b);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextOffsetsTest,
    ::testing::Values(
        Case{"empty", "", "", {}, {}}, Case{"ascii", "ab", "ab", {0, 1}, {'a', 'b'}},
        Case{"two and three bytes", "\xC3\xA9\xE2\x82\xAC!", "\xC3\xA9\xE2\x82\xAC!", {0, 2, 5}, {0xE9, 0x20AC, '!'}},
        Case{"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", {0}, {0x1F600}},
        Case{"a stray byte",
             "a\xFF"
             "b",
             "a\xEF\xBF\xBD"
             "b",
             {0, 1, 2},
             {'a', 0xFFFD, 'b'}},
        Case{"a cut character at the end", "a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD", {0, 1, 2}, {'a', 0xFFFD, 0xFFFD}},
        Case{"an overlong form and a surrogate",
             "\xC0\xAF\xED\xA0\x80",
             "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
             {0, 1, 2, 3, 4},
             {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(TextOffsets, PartsAreClampedToTheText)
{
    const TextOffsets t("h\xC3\xA9llo");
    EXPECT_EQ(t.valid_text(1, 3).view(), "\xC3\xA9l");
    EXPECT_EQ(t.valid_text(3, 99).view(), "lo");
    EXPECT_EQ(t.valid_text(-4, 1).view(), "h");
    EXPECT_EQ(t.valid_text(4, 2).view(), "");
    EXPECT_EQ(t.code_point(99), 0u);
}

}  // namespace
}  // namespace pm
