// Tests of summary lines: whitespace folding, the character limit, "...", and UTF-8 cuts.
#include "history/entry_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/history_store.h"

namespace {

// Runs make_summary over two tables of cases and compares the bytes it writes with the expected
// line. The first table uses a buffer of the size meant for the list, where the 80-byte limit
// decides the cut. The second uses chosen buffer sizes and also checks that nothing beyond the
// line is touched. These filler strings place the next character exactly: after 79 bytes a
// two-byte character would end at byte 81, so it is dropped whole and "..." follows the 79.
const std::string k_a79(79, 'a');
const std::string k_a78(78, 'a');
// With 78 bytes before it, a two-byte character ends exactly at byte 80 and fits, while a
// three-byte one would end at 81 and is cut.
const std::string k_a77(77, 'a');
// Fills the limit exactly, so that one further byte is enough to bring in the "...".
const std::string k_x80(80, 'x');

struct SummaryCase {
    // Becomes part of the test's name through the generator at the end of the suite, so it must be
    // unique there and hold only characters GoogleTest accepts in names.
    const char* name;
    std::string text;
    std::string line;
};

class EntrySummaryTest : public testing::TestWithParam<SummaryCase> {};

// The text goes in as a C string, so a case cannot hold a NUL byte inside it.
TEST_P(EntrySummaryTest, WritesTheLineForTheListBuffer)
{
    const SummaryCase& c = GetParam();
    char out[SUMMARY_BUFFER_SIZE];
    make_summary(c.text.c_str(), out, sizeof out);
    // Reading the buffer back as a string relies on the terminator that make_summary writes, and
    // compares contents, not addresses.
    EXPECT_EQ(std::string(out), c.line);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lines, EntrySummaryTest,
    testing::Values(
        SummaryCase{"EmptyText", "", ""},
        SummaryCase{"WhitespaceRunsFoldToOneSpaceAndEdgesVanish", "  word \r\n\t second  ", "word second"},
        SummaryCase{"OtherBytesAreCopied", "a\vb\x01" "c\x7f", "a\vb\x01" "c\x7f"},
        SummaryCase{"ExactlyTheLimitFits", k_x80, k_x80},
        SummaryCase{"OneMoreIsCut", k_x80 + "y", k_x80 + "..."},
        SummaryCase{"TrailingLineBreakAfterTheLimitStillCuts", k_x80 + "\r\n", k_x80 + "..."},
        SummaryCase{"CutLineMayEndInASpace", k_a79 + " b", k_a79 + " ..."},
        SummaryCase{"FoldedWhitespaceFreesRoom", "a" + std::string(200, ' ') + k_a79, "a " + std::string(78, 'a') + "..."},
        SummaryCase{"LeadingWhitespaceNeverShows", std::string(200, ' ') + "z", "z"},
        // A character that would straddle the limit is left out whole.
        SummaryCase{"TwoByteCharacterAtTheLimitFits", k_a78 + "\xC3\xA9", k_a78 + "\xC3\xA9"},
        SummaryCase{"TwoByteCharacterAcrossTheLimitIsCutWhole", k_a79 + "\xC3\xA9", k_a79 + "..."},
        SummaryCase{"ThreeByteCharacterAtTheLimitFitsThenCuts", k_a77 + "\xE2\x82\xAC" "b", k_a77 + "\xE2\x82\xAC..."},
        SummaryCase{"ThreeByteCharacterOneByteOverIsCutWhole", k_a78 + "\xE2\x82\xAC", k_a78 + "..."},
        SummaryCase{"ThreeByteCharacterTwoBytesOverIsCutWhole", k_a79 + "\xE2\x82\xAC", k_a79 + "..."},
        SummaryCase{"FourByteCharacterAcrossTheLimitIsCutWhole", k_a77 + "\xF0\x9F\x98\x80", k_a77 + "..."},
        SummaryCase{"FourByteCharacterThreeBytesOverIsCutWhole", k_a79 + "\xF0\x9F\x98\x80", k_a79 + "..."},
        SummaryCase{"CharactersBeforeTheLimitAreKept", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
        // Bytes that start no well-formed sequence count as single characters, even at the limit.
        SummaryCase{"InvalidBytesAreCopiedUnchanged", "\xFF\xC3(\x80\xE2\x82", "\xFF\xC3(\x80\xE2\x82"},
        SummaryCase{"StrayLeadByteAtTheLimitIsCopied", k_a79 + "\xC3" "b", k_a79 + "\xC3..."},
        SummaryCase{"OverlongFormIsSingleBytes", k_a79 + "\xC0\x80", k_a79 + "\xC0..."},
        SummaryCase{"SurrogateIsSingleBytes", k_a78 + "\xED\xA0\x80", k_a78 + "\xED\xA0..."},
        SummaryCase{"AboveTheLastCodePointIsSingleBytes", k_a77 + "\xF4\x90\x80\x80", k_a77 + "\xF4\x90\x80..."},
        SummaryCase{"TruncatedSequenceAtTheEndIsCopied", k_a78 + "\xE2\x82", k_a78 + "\xE2\x82"}),
    [](const testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.name); });
// clang-format on

// Small buffers: the line never runs past out_size, checked against guard bytes behind it.
struct SmallBufferCase {
    const char* name;
    // The size make_summary is told, not the size of the memory behind it. The mark and the
    // terminator take four bytes, so a size of 6 leaves two for text: "abcdef" becomes "ab...".
    std::size_t out_size;
    std::string text;
    std::string line;  // what is written, terminator included; empty when nothing may be written
};

class EntrySummarySmallBufferTest : public testing::TestWithParam<SmallBufferCase> {};

TEST_P(EntrySummarySmallBufferTest, StaysWithinTheBuffer)
{
    const SmallBufferCase& c = GetParam();
    // No case has this character in its text, so a guard byte that was overwritten cannot pass for
    // an untouched one.
    constexpr char guard = '#';
    // The extra 16 bytes make a small overrun visible as a changed guard, and give the case of
    // size 0 a real buffer to point to.
    std::vector<char> buffer(c.out_size + 16, guard);

    make_summary(c.text.c_str(), buffer.data(), c.out_size);

    // Built with an explicit length, so that the terminator is compared too.
    EXPECT_EQ(std::string(buffer.data(), c.line.size()), c.line);
    // Starts right behind the expected bytes, not at out_size, so unused room inside the buffer
    // must stay untouched as well. With size 200 and 84 bytes written, bytes 84 to 215 are
    // checked.
    for (std::size_t i = c.line.size(); i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], guard) << "byte " << i << " written";
}

// Built by count, because a string made from the literal "\0" would stop at the NUL and be empty.
const std::string k_terminator(1, '\0');

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sizes, EntrySummarySmallBufferTest,
    testing::Values(
        SmallBufferCase{"NoRoomWritesNothing", 0, "abc", ""},
        SmallBufferCase{"OneByteGetsAnEmptyLine", 1, "abc", k_terminator},
        SmallBufferCase{"ThreeBytesGetAnEmptyLine", 3, "abc", k_terminator},
        SmallBufferCase{"FourBytesHoldOnlyTheMark", 4, "abc", "..." + k_terminator},
        SmallBufferCase{"FourBytesMarkEvenBlankRest", 4, "  ", "..." + k_terminator},
        SmallBufferCase{"SixBytesHoldTwoCharacters", 6, "abcdef", "ab..." + k_terminator},
        SmallBufferCase{"ShortTextFitsASmallBuffer", 6, "ab", "ab" + k_terminator},
        SmallBufferCase{"SmallLimitCutsBeforeASequence", 6, "a\xC3\xA9", "a..." + k_terminator},
        SmallBufferCase{"SequenceLongerThanTheLimit", 6, "\xE2\x82\xAC", "..." + k_terminator},
        SmallBufferCase{"LargeBufferStillStopsAtEighty", 200, std::string(100, 'q'),
                        std::string(80, 'q') + "..." + k_terminator}),
    [](const testing::TestParamInfo<SmallBufferCase>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
