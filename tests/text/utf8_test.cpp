// The one definition of valid UTF-8: decoding, validation, the Latin-1 test and encoding.
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pm::Utf8Char;

// One row gives the bytes of a text and what decoding at position 0 must yield. A length of 0
// marks a refusal, and refused rows pair it with code point 0. A NUL byte is refused too, so a row
// for it looks the same as one for a malformed sequence.
struct DecodeCase {
    const char* name;
    std::string bytes;
    char32_t code_point;  // of the character at the start; 0 when there is none
    std::size_t length;   // 0: the first byte starts no valid character
};

// clang-format off
const DecodeCase k_decode_cases[] = {
    {"ascii",                          "A",                            U'A',     1},
    {"two_bytes",                      "\xC3\xA9",                     0xE9,     2},
    {"three_bytes",                    "\xE2\x82\xAC",                 0x20AC,   3},
    {"four_bytes",                     "\xF0\x9F\x98\x80",             0x1F600,  4},
    {"smallest_two_byte_form",         "\xC2\x80",                     0x80,     2},
    {"smallest_three_byte_form",       "\xE0\xA0\x80",                 0x800,    3},
    {"smallest_four_byte_form",        "\xF0\x90\x80\x80",             0x10000,  4},
    {"last_before_the_surrogates",     "\xED\x9F\xBF",                 0xD7FF,   3},
    {"first_after_the_surrogates",     "\xEE\x80\x80",                 0xE000,   3},
    {"highest_code_point",             "\xF4\x8F\xBF\xBF",             0x10FFFF, 4},
    {"followed_by_more",               "\xC3\xA9z",                    0xE9,     2},
    {"nul",                            std::string(1, '\0'),           0,        0},
    {"overlong_two_bytes_c0",          "\xC0\xAF",                     0,        0},
    {"overlong_two_bytes_c1",          "\xC1\xBF",                     0,        0},
    {"overlong_three_bytes",           "\xE0\x81\x81",                 0,        0},
    {"overlong_four_bytes",            "\xF0\x80\x81\x81",             0,        0},
    {"overlong_nul",                   "\xC0\x80",                     0,        0},
    {"high_surrogate",                 "\xED\xA0\x80",                 0,        0},
    {"low_surrogate",                  "\xED\xBF\xBF",                 0,        0},
    {"above_u10ffff",                  "\xF4\x90\x80\x80",             0,        0},
    {"lead_f5",                        "\xF5\x80\x80\x80",             0,        0},
    {"five_byte_form",                 "\xF8\x88\x80\x80\x80",         0,        0},
    {"lead_ff",                        "\xFF",                         0,        0},
    {"stray_continuation",             "\x80",                         0,        0},
    {"truncated_two_bytes",            "\xC3",                         0,        0},
    {"truncated_three_bytes",          "\xE2\x82",                     0,        0},
    {"truncated_four_bytes",           "\xF0\x9F\x98",                 0,        0},
    {"cut_by_ascii",                   "\xE2\x82z",                    0,        0},
    {"cut_by_nul",                     std::string("\xE2\x82\0", 3),   0,        0},
    {"cut_by_a_new_lead",              "\xF0\x9F\xC3\xA9",             0,        0},
};
// clang-format on

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Decode : public testing::TestWithParam<DecodeCase> {};

// Runs once per row and holds decoding, sequence length and validation to the same verdict, so
// that a rule changed in one of them alone shows up here.
TEST_P(Decode, FirstCharacterAndValidityAgree)
{
    const DecodeCase& c = GetParam();
    const Utf8Char got = pm::utf8_decode(c.bytes, 0);
    // Compared for refused rows as well: a failed decode must report 0, not the bits gathered
    // before it gave up.
    EXPECT_EQ(got.code_point, c.code_point);
    EXPECT_EQ(got.length, c.length);
    EXPECT_EQ(pm::utf8_sequence_length(c.bytes, 0), c.length);
    // The same bytes after a valid character decode the same.
    const std::string shifted = "x" + c.bytes;
    EXPECT_EQ(pm::utf8_decode(shifted, 1).length, c.length);
    // The whole is valid exactly when its characters cover it.
    bool covered = true;
    // Steps from character to character and stops at the first length of 0, which would otherwise
    // leave pos in place and loop without end. For C3 A9 'z' the steps are 2 and 1, pos reaches
    // the size 3 and covered stays true; for E2 82 'z' the first step is already 0.
    for (std::size_t pos = 0; pos < c.bytes.size() && covered;) {
        const std::size_t n = pm::utf8_sequence_length(c.bytes, pos);
        covered = n > 0;
        pos += n;
    }
    EXPECT_EQ(pm::utf8_is_valid(c.bytes), covered);
}

// The row's name becomes the test's name, so it must be unique in the table and hold only letters,
// digits and underscores, or googletest rejects it.
INSTANTIATE_TEST_SUITE_P(Utf8, Decode, testing::ValuesIn(k_decode_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, NothingIsReadAtOrPastTheEnd)
{
    // Position 2 is the size of the text, the first one with no byte; 7 in the next check lies
    // well past it. Both must give length 0.
    EXPECT_EQ(pm::utf8_decode("ab", 2).length, 0u);
    EXPECT_EQ(pm::utf8_sequence_length("ab", 7), 0u);
    EXPECT_EQ(pm::utf8_decode({}, 0).length, 0u);
    // Empty text is valid although decoding it gives length 0: there is no byte left uncovered.
    EXPECT_TRUE(pm::utf8_is_valid({}));
    // A four-byte character seen through a view that ends before its last byte is cut short.
    const std::string_view cut = std::string_view("\xF0\x9F\x98\x80", 4).substr(0, 3);
    // The missing fourth byte really follows in memory, so a decoder that ignored the view's size
    // would return 4 here.
    EXPECT_EQ(pm::utf8_decode(cut, 0).length, 0u);
}

// The accepted rows sit mostly at the edges where the encoded length changes: 0x7F takes one byte
// and 0x80 two, 0x7FF two and 0x800 three, 0x10000 four. The refused ones are 0, both ends of the
// surrogate range, and values above 0x10FFFF.
TEST(Utf8, EncodesEveryClassOfCodePointAndRefusesTheInvalidOnes)
{
    struct Case {
        char32_t code_point;
        std::string bytes;  // empty: refused
    };
    // clang-format off
    const Case cases[] = {
        {U'A',     "A"},
        {0x7F,     "\x7F"},
        {0x80,     "\xC2\x80"},
        {0xFF,     "\xC3\xBF"},
        {0x7FF,    "\xDF\xBF"},
        {0x800,    "\xE0\xA0\x80"},
        {0xD7FF,   "\xED\x9F\xBF"},
        {0xFFFD,   "\xEF\xBF\xBD"},
        {0x10000,  "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0,        ""},
        {0xD800,   ""},
        {0xDFFF,   ""},
        {0x110000, ""},
        {0xFFFFFFFF, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned long>(c.code_point));
        // Filled with a known byte, so that a refused code point which still wrote something is
        // noticed.
        char out[pm::k_utf8_max_length] = {'#', '#', '#', '#'};
        const std::size_t n = pm::utf8_encode(c.code_point, out);
        // The length must be passed, since the encoded bytes are followed by the filler and not by
        // a NUL. With n at 0 this gives the empty string of a refused row.
        EXPECT_EQ(std::string(out, n), c.bytes);
        if (n == 0) {
            EXPECT_EQ(std::string(out, 4), "####");  // nothing written
            continue;
        }
        // Round trip: the view ends at n, so the decoder sees just the encoded bytes and must
        // consume them all.
        const Utf8Char back = pm::utf8_decode(std::string_view(out, n), 0);
        EXPECT_EQ(back.code_point, c.code_point);
        EXPECT_EQ(back.length, n);
    }
}

// Both conditions count. C3 BF carries 3 * 64 + 63 = 0xFF and fits, C4 80 carries 4 * 64 = 0x100
// and does not. The overlong rows carry values below 0x100 and fail by their form alone.
TEST(Utf8, FitsLatin1OnlyWhenValidAndUpToU00FF)
{
    struct Case {
        std::string bytes;
        bool fits;
    };
    // clang-format off
    const Case cases[] = {
        {"",                       true},
        {"plain",                  true},
        {"caf\xC3\xA9 \xC3\xBF",   true},   // up to U+00FF
        {"\xC4\x80",               false},  // U+0100
        {"\xE2\x82\xAC",           false},
        {"\xC1\xA9",               false},  // overlong U+0069
        {"\xE0\x83\xA9",           false},  // overlong U+00E9
        {"\xC3",                   false},
        {"\xE9",                   false},  // Latin-1, not UTF-8
        {std::string("a\0b", 3),   false},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(pm::utf8_fits_latin1(c.bytes), c.fits) << testing::PrintToString(c.bytes);
}

// Skipping goes on by one byte, not by the length a lead byte announces: E2 promises three bytes,
// and jumping that far would swallow the 'b' after E2 82. The literal is split before that 'b'
// because it is a hex digit and would be read as part of the escape \x82.
TEST(Utf8, ForEachCharSkipsEachInvalidByteAndKeepsWhatFollows)
{
    std::vector<char32_t> got;
    // An overlong 'A', a surrogate, a cut sequence before 'b', a stray continuation, a NUL.
    constexpr char k_text[] = "a\xE0\x81\x81\xED\xA0\x80\xE2\x82"
                              "b\x80\0\xC3\xA9";
    // The explicit size keeps the NUL inside the text and drops only the literal's terminator; a
    // view made from the pointer alone would end at that NUL and never reach 0xE9.
    pm::utf8_for_each_char(std::string_view(k_text, sizeof k_text - 1), [&](char32_t cp) { got.push_back(cp); });
    EXPECT_EQ(got, (std::vector<char32_t>{U'a', U'b', 0xE9}));
}

// Full case folding, character by character; a byte that is not valid UTF-8 stays itself.
TEST(Utf8, FoldsCaseFullyAndKeepsInvalidBytes)
{
    // Folding may change the byte count either way within one text, so no row may assume equal
    // lengths: the Kelvin sign shrinks from three bytes to one, while the sharp s turns two bytes
    // into two separate letters.
    struct FoldCase {
        const char* name;
        std::string text;
        std::string folded;
    };
    // clang-format off
    const FoldCase cases[] = {
        {"ASCII", "Hello, World 42", "hello, world 42"},
        {"sharp s folds to two letters", "Stra\xc3\x9f" "e", "strasse"},
        {"capital sharp s too", "\xe1\xba\x9e", "ss"},
        {"capital and final sigma fold to one sigma", "\xce\xa3\xcf\x82\xcf\x83", "\xcf\x83\xcf\x83\xcf\x83"},
        {"Cyrillic", "\xd0\x9c\xd0\x98\xd0\xa0", "\xd0\xbc\xd0\xb8\xd1\x80"},
        {"Kelvin sign becomes a shorter k", "\xe2\x84\xaa", "k"},
        {"a character beyond U+FFFF (Deseret)", "\xf0\x90\x90\x80", "\xf0\x90\x90\xa8"},
        {"invalid bytes stay as they are", "A\xff" "B\xc3", "a\xff" "b\xc3"},
    };
    // clang-format on
    for (const FoldCase& c : cases) {
        std::string got;
        // The pieces are joined in the order they arrive, and only the joined text is compared,
        // not how it was divided among the calls.
        pm::utf8_for_each_folded(c.text, [&](std::string_view bytes) { got += bytes; });
        EXPECT_EQ(got, c.folded) << c.name;
    }
}

}  // namespace
