// Unit tests of the multi-line edit's text: boundaries, movement, editing, undo, limit, display form.
#include "platform/controls/text_document.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using pm::TextDocument;

namespace {

// Exercises pm::TextDocument directly, without a window: text goes in through import, set_text or
// an edit call, and the tests read back bytes, caret, anchor and undo state. Every position is a
// byte offset, and a valid one never lies inside a UTF-8 character or between CR and LF, while an
// invalid byte counts as a character of its own. Tables cover boundaries, word motions and the
// size limit; single tests cover display mapping, editing, undo and import. The last test mixes
// random edits and checks the same rules after each.
TextDocument doc_with(std::string_view bytes)
{
    TextDocument doc;
    std::size_t ipt = 0;
    doc.import(ipt, bytes);
    return doc;
}

// Boundaries found by stepping forward from 0 to the end.
std::vector<std::size_t> forward_boundaries(const TextDocument& doc)
{
    // Starts with 0, so an empty document gives {0} and any other text gives both of its ends.
    std::vector<std::size_t> out{0};
    // The loop ends only because next_char moves forward from every position before the end.
    for (std::size_t p = 0; p < doc.size();) {
        p = doc.next_char(p);
        out.push_back(p);
    }
    return out;
}

// `boundaries` lists every valid caret position, including 0 and the size. Characters of 1, 2, 3
// and 4 bytes in a row give {0, 1, 3, 6, 10}.
struct BoundaryCase {
    const char* name;
    std::string bytes;
    std::vector<std::size_t> boundaries;
};

// clang-format off
const BoundaryCase k_boundary_cases[] = {
    {"ascii", "ab", {0, 1, 2}},
    {"two_three_four_byte_sequences", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0, 1, 3, 6, 10}},
    {"crlf_is_one_step", "a\r\nb", {0, 1, 3, 4}},
    {"lone_cr_and_lf", "\r\r\n\n\r", {0, 1, 3, 4, 5}},
    {"lf_cr_is_two_steps", "\n\r", {0, 1, 2}},
    {"truncated_sequence_bytes_stand_alone", "\xE2\x82" "A", {0, 1, 2, 3}},
    {"bad_lead_before_valid_sequence", "\xF0\xE2\x82\xAC", {0, 1, 4}},
    {"stray_continuations", "\x80\x80\xC3\xA9", {0, 1, 2, 4}},
    {"extra_continuation_after_character", "\xC3\xA9\xA9", {0, 2, 3}},
    {"encoded_surrogate_is_invalid", "\xED\xA0\x80", {0, 1, 2, 3}},
    {"overlong_encodings_are_invalid", "\xC0\xAF\xE0\x80\x80", {0, 1, 2, 3, 4, 5}},
    {"beyond_u10ffff_is_invalid", "\xF4\x90\x80\x80", {0, 1, 2, 3, 4}},
    {"highest_code_point_is_valid", "\xF4\x8F\xBF\xBF" "x", {0, 4, 5}},
    {"sequence_cut_by_the_end", "x\xF0\x9F\x98", {0, 1, 2, 3, 4}},
};
// clang-format on

class Boundaries : public testing::TestWithParam<BoundaryCase> {};

TEST_P(Boundaries, StepForwardBackwardAndSnapAgree)
{
    const BoundaryCase& c = GetParam();
    const TextDocument doc = doc_with(c.bytes);
    ASSERT_EQ(doc.text(), c.bytes);
    EXPECT_EQ(forward_boundaries(doc), c.boundaries);

    std::vector<std::size_t> backward{doc.size()};
    for (std::size_t p = doc.size(); p > 0;) {
        p = doc.prev_char(p);
        // Steps arrive from the end to the start, so each goes in at the front to match the
        // ascending order of the table.
        backward.insert(backward.begin(), p);
    }
    EXPECT_EQ(backward, c.boundaries);

    // Runs two past the end on purpose: such positions are no boundaries, and snap must bring them
    // back to the size.
    for (std::size_t p = 0; p <= doc.size() + 2; ++p) {
        const bool listed = std::find(c.boundaries.begin(), c.boundaries.end(), p) != c.boundaries.end();
        EXPECT_EQ(doc.is_boundary(p), listed) << "at " << p;
        // The expected snap is the last listed boundary at or before p. For "a\r\nb" with {0, 1,
        // 3, 4}, position 2 is between CR and LF and snaps to 1, and position 6 snaps to 4.
        std::size_t floor = 0;
        for (std::size_t b : c.boundaries)
            if (b <= p)
                floor = b;
        EXPECT_EQ(doc.snap(p), floor) << "at " << p;
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which binds the `name` field of every case.
INSTANTIATE_TEST_SUITE_P(TextDocument, Boundaries, testing::ValuesIn(k_boundary_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextDocument, SelectionIsMovedOutOfCharactersOntoBoundaries)
{
    TextDocument doc = doc_with("a\xE2\x82\xAC\r\nb");
    // The euro sign takes bytes 1 to 3, CR is 4 and LF is 5. Both ends move down to the start of
    // what they fall in: 3 to 1 and 5 to 4.
    doc.set_selection(3, 5);  // inside the euro sign, between CR and LF
    EXPECT_EQ(doc.anchor(), 1u);
    EXPECT_EQ(doc.caret(), 4u);
    // Positions beyond the end are clamped to the size, even the largest 32-bit value.
    doc.set_selection(100, 0xFFFFFFFF);
    EXPECT_EQ(doc.anchor(), doc.size());
    EXPECT_EQ(doc.caret(), doc.size());
}

TEST(TextDocument, DisplayFormReplacesEachInvalidByteAndMapsPositionsBothWays)
{
    const TextDocument doc = doc_with("a\xFF\xC3\xA9\x80\x80z");
    // Each invalid byte turns into the three bytes of U+FFFD. Three such bytes add 2 each, so 7
    // bytes of text show as 13.
    EXPECT_EQ(doc.display_text(), "a\xEF\xBF\xBD\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBDz");
    const std::vector<std::size_t> text_pos{0, 1, 2, 4, 5, 6, 7};
    const std::vector<std::size_t> display_pos{0, 1, 4, 6, 9, 12, 13};
    // The two lists pair up the same boundaries, so each pair is checked in both directions. The é
    // at text 2 shows at 4, and the z at text 6 shows at 12.
    for (std::size_t i = 0; i < text_pos.size(); ++i) {
        EXPECT_EQ(doc.to_display(text_pos[i]), display_pos[i]);
        EXPECT_EQ(doc.from_display(display_pos[i]), text_pos[i]);
    }
    // Inside a replacement mark: its byte.
    EXPECT_EQ(doc.from_display(2), 1u);
    EXPECT_EQ(doc.from_display(3), 1u);
    EXPECT_EQ(doc.from_display(11), 5u);
    EXPECT_EQ(doc.from_display(1000), doc.size());
}

TEST(TextDocument, WordMotionsAndWordSelection)
{
    const TextDocument doc = doc_with("hello, w\xC3\xB6rld  foo\r\nbar");
    // h=0 ,=5 w=7 ö=8 blanks=13 foo=15 CR LF=18 bar=20 end=23
    struct Step {
        std::size_t from, next, prev;
    };
    // A forward step passes the current run and then any blanks or line end after it: 0 stops at
    // the comma, 5 goes over the comma and blank to 7, and 15 goes over "foo" and CR LF to 20.
    // Position 9 is inside the ö and acts as part of that word. At the end, 23 stays at 23.
    const Step steps[] = {
        {0, 5, 0}, {5, 7, 0}, {7, 15, 5}, {9, 15, 7}, {15, 20, 7}, {17, 20, 15}, {20, 23, 15}, {23, 23, 20},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(doc.next_word(s.from), s.next) << "from " << s.from;
        EXPECT_EQ(doc.prev_word(s.from), s.prev) << "from " << s.from;
    }
    EXPECT_EQ(doc.word_at(9), std::make_pair(std::size_t{7}, std::size_t{13}));
    EXPECT_EQ(doc.word_at(13), std::make_pair(std::size_t{13}, std::size_t{15}));  // the blanks
    EXPECT_EQ(doc.word_at(18), std::make_pair(std::size_t{15}, std::size_t{18}));  // end of line: the word before
    EXPECT_EQ(doc.word_at(23), std::make_pair(std::size_t{20}, std::size_t{23}));
    EXPECT_EQ(doc.line_start(21), 20u);
    // The end of a line lies before its CR LF, at 18, not at the start of the next line.
    EXPECT_EQ(doc.line_end(2), 18u);
}

// All three positions are byte offsets, and `from` has to be a boundary, which the test asserts
// before it moves.
struct WordCase {
    const char* name;
    std::string text;
    std::size_t from;
    std::size_t next;  // Ctrl+Right from `from`
    std::size_t prev;  // Ctrl+Left (and where Ctrl+Backspace deletes to)
};

// Word classes come from Unicode: letters and digits of every script make words; punctuation and
// symbols of every script (emoji too) do not; marks and joiners go with what they follow.
// clang-format off
const WordCase k_word_cases[] = {
    // a b c =0 emoji=3 d e f =7 end=10
    {"emoji_between_letters_is_no_part_of_the_word",  "abc\xF0\x9F\x98\x80" "def",                          0,  3,  0},
    {"emoji_run_is_a_step_of_its_own",                "abc\xF0\x9F\x98\x80" "def",                          7,  10, 3},
    // 你=0 好=3 fullwidth comma=6 世=9 界=12 end=15
    {"fullwidth_comma_ends_a_cjk_word",               "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C", 0, 6, 0},
    {"cjk_word_after_a_fullwidth_comma",              "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C", 15, 15, 9},
    // τ=0 ι=2 Greek question mark=4 blank=6 ν=7 α=9 ι=11 end=13
    {"greek_question_mark_ends_a_greek_word",         "\xCF\x84\xCE\xB9\xCD\xBE \xCE\xBD\xCE\xB1\xCE\xB9", 0,  4,  0},
    {"greek_question_mark_is_a_step_back",            "\xCF\x84\xCE\xB9\xCD\xBE \xCE\xBD\xCE\xB1\xCE\xB9", 6,  7,  4},
    // д=0 о=2 м=4 numero sign=6 5=9 end=10
    {"numero_sign_ends_a_cyrillic_word",              "\xD0\xB4\xD0\xBE\xD0\xBC\xE2\x84\x96" "5",           0,  6,  0},
    {"digit_after_a_symbol_is_a_word",                "\xD0\xB4\xD0\xBE\xD0\xBC\xE2\x84\x96" "5",           10, 10, 9},
    // Arabic-Indic ١=0 ٢=2 Arabic comma=4 ٣=6 end=8
    {"arabic_comma_ends_arabic_indic_digits",         "\xD9\xA1\xD9\xA2\xD8\x8C\xD9\xA3",                   0,  4,  0},
    {"arabic_indic_digit_is_a_word",                  "\xD9\xA1\xD9\xA2\xD8\x8C\xD9\xA3",                   8,  8,  6},
    // c=0 o=1 soft hyphen=2 o=4 p=5 end=6
    {"soft_hyphen_stays_inside_its_word",             "co\xC2\xAD" "op",                                    0,  6,  0},
    // m=0 superscript two=1 blank=3 x=4 end=5
    {"superscript_digit_is_part_of_the_word",         "m\xC2\xB2 x",                                        0,  4,  0},
    // man=0 ZWJ=4 woman=7 ZWJ=11 girl=14 x=18 end=19
    {"emoji_joined_by_zwj_is_one_step",               "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7" "x", 0, 18, 0},
    // e=0 combining acute=1 t=3 blank=4 x=5 end=6
    {"combining_accent_belongs_to_its_letter",        "e\xCC\x81t x",                                       3,  5,  0},
    {"from_a_combining_accent",                       "e\xCC\x81t x",                                       1,  5,  0},
    // LF=0 combining acute=1 a=3 end=4
    {"combining_accent_at_a_line_start_is_a_letter",  "\n\xCC\x81" "a",                                     1,  4,  0},
    // П=0 р=2 и=4 в=6 е=8 т=10 comma=12 blank=13 м=14 и=16 р=18 blank=20 2024=21 !=25 end=26
    {"cyrillic_words_ascii_punctuation_and_digits",   "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80 2024!", 14, 21, 12},
    {"digits_then_punctuation",                       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80 2024!", 21, 25, 14},
};
// clang-format on

void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

// A failing case prints its name only, through the PrintTo above, instead of a dump of its fields.
class WordMotions : public testing::TestWithParam<WordCase> {};

TEST_P(WordMotions, CtrlRightCtrlLeftAndCtrlBackspaceStopAtUnicodeWordEdges)
{
    const WordCase& c = GetParam();
    TextDocument doc = doc_with(c.text);
    ASSERT_TRUE(doc.is_boundary(c.from));
    EXPECT_EQ(doc.next_word(c.from), c.next);
    EXPECT_EQ(doc.prev_word(c.from), c.prev);
    // Ctrl+Backspace deletes back to where Ctrl+Left goes.
    doc.move_caret(c.from, false);
    // Deletes from the caret back to the word edge. In "abc", emoji, "def" with the caret at 7 the
    // edge is 3, so the emoji's four bytes go and "abcdef" remains with the caret at 3.
    doc.delete_to(doc.prev_word(doc.caret()));
    // The expected text is built from the table alone: what precedes `prev` joined to what follows
    // `from`.
    EXPECT_EQ(doc.text(), c.text.substr(0, c.prev) + c.text.substr(c.from));
    EXPECT_EQ(doc.caret(), c.prev);
}

INSTANTIATE_TEST_SUITE_P(TextDocument, WordMotions, testing::ValuesIn(k_word_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextDocument, DoubleClickWordStopsAtAnEmojiAndAFullwidthComma)
{
    // The literal is split because a hex escape takes in every hex digit that follows, and d, e
    // and f are hex digits.
    const TextDocument emoji = doc_with("abc\xF0\x9F\x98\x80"
                                        "def");
    EXPECT_EQ(emoji.word_at(1), std::make_pair(std::size_t{0}, std::size_t{3}));
    // A position at the edge between word and emoji selects what starts there: 3 gives the emoji,
    // bytes 3 to 7, not the letters before it.
    EXPECT_EQ(emoji.word_at(3), std::make_pair(std::size_t{3}, std::size_t{7}));
    const TextDocument cjk = doc_with("\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C");
    EXPECT_EQ(cjk.word_at(12), std::make_pair(std::size_t{9}, std::size_t{15}));
}

TEST(TextDocument, LongRunOfMarksAfterALetterIsOneWord)
{
    // Far more marks than any script stacks: each still classes as part of the letter's word.
    std::string text = "a";
    for (int i = 0; i < 4000; ++i)
        text += "\xCC\x81";
    text += " b";
    const TextDocument doc = doc_with(text);
    // The letter and 4000 marks of two bytes fill 0 to 8000, the blank is at 8001 and b at 8002.
    // The forward step must land on 8002, and the backward step from the blank must return to 0.
    EXPECT_EQ(doc.next_word(0), text.size() - 1);
    EXPECT_EQ(doc.prev_word(text.size() - 2), 0u);
}

TEST(TextDocument, TypingBackspaceAndDeleteWorkByCharacters)
{
    TextDocument doc;
    for (const char* ch : {"a", "\xC3\xA9", "\xF0\x9F\x98\x80", "\n", "b"})
        doc.replace_selection(ch, TextDocument::EditKind::Typing);
    EXPECT_EQ(doc.text(), "a\xC3\xA9\xF0\x9F\x98\x80\nb");
    EXPECT_EQ(doc.caret(), doc.size());
    // The emoji occupies bytes 3 to 6, so one Backspace from 7 removes four bytes and leaves the
    // caret at 3, just before the line feed that delete_forward then takes.
    doc.move_caret(7, false);  // after the emoji
    EXPECT_TRUE(doc.backspace());
    EXPECT_EQ(doc.text(), "a\xC3\xA9\nb");
    EXPECT_TRUE(doc.delete_forward());
    EXPECT_EQ(doc.text(), "a\xC3\xA9"
                          "b");
    doc.move_caret(0, false);
    // With nothing before the caret there is nothing to delete, and the call reports false; the
    // same holds for delete_forward at the end.
    EXPECT_FALSE(doc.backspace());
    doc.move_caret(doc.size(), false);
    EXPECT_FALSE(doc.delete_forward());
}

TEST(TextDocument, BackspaceOverCrLfRemovesBothBytes)
{
    TextDocument doc = doc_with("a\r\nb");
    doc.move_caret(3, false);
    // The caret at 3 is just after the LF. The pair is one step, so both bytes go and the caret
    // ends at 1.
    doc.backspace();
    EXPECT_EQ(doc.text(), "ab");
    EXPECT_EQ(doc.caret(), 1u);
}

TEST(TextDocument, DeletingBetweenBytesThatThenFormACharacterKeepsTheCaretOnABoundary)
{
    TextDocument doc = doc_with("\xE2"
                                "x\x82\xAC");
    doc.move_caret(2, false);
    doc.backspace();  // leaves E2 82 AC: a euro sign
    EXPECT_EQ(doc.text(), "\xE2\x82\xAC");
    EXPECT_TRUE(doc.is_boundary(doc.caret()));
    // Before the edit all four bytes stood alone. Removing the x would leave the caret at 1, which
    // is now inside the euro sign, so it has to be snapped again after the edit, to 0.
    EXPECT_EQ(doc.caret(), 0u);
}

TEST(TextDocument, WithASelectionEditsReplaceOrDeleteIt)
{
    TextDocument doc = doc_with("one two three");
    doc.set_selection(4, 7);
    EXPECT_EQ(doc.selected_text(), "two");
    doc.replace_selection("2", TextDocument::EditKind::Typing);
    EXPECT_EQ(doc.text(), "one 2 three");
    // The anchor lies after the caret here; the range 4 to 8, "2 th", is deleted just as it would
    // be the other way round, with no extra character.
    doc.set_selection(8, 4);
    doc.backspace();
    EXPECT_EQ(doc.text(), "one ree");
    doc.set_selection(0, 4);
    doc.delete_forward();
    EXPECT_EQ(doc.text(), "ree");
}

TEST(TextDocument, UndoRevertsTypingRunsAsOneStepAndRestoresTheSelection)
{
    TextDocument doc = doc_with("hello world");
    EXPECT_FALSE(doc.can_undo());  // loading is not undoable
    // The first typed letter replaces "world" and the next four extend the same step, so undoing
    // the typing must also bring back the replaced word and its selection.
    doc.set_selection(6, 11);
    for (const char* ch : {"t", "h", "e", "r", "e"})
        doc.replace_selection(ch, TextDocument::EditKind::Typing);
    EXPECT_EQ(doc.text(), "hello there");
    doc.backspace();
    doc.backspace();
    EXPECT_EQ(doc.text(), "hello the");

    // Deleting after typing opens a step of its own, so this undo restores only the two deleted
    // letters.
    EXPECT_TRUE(doc.undo());  // both Backspaces
    EXPECT_EQ(doc.text(), "hello there");
    EXPECT_TRUE(doc.undo());  // the typing, with the replaced selection
    EXPECT_EQ(doc.text(), "hello world");
    EXPECT_EQ(doc.anchor(), 6u);
    EXPECT_EQ(doc.caret(), 11u);
    EXPECT_FALSE(doc.undo());
}

TEST(TextDocument, MovingTheCaretStartsANewUndoStep)
{
    TextDocument doc;
    doc.replace_selection("a", TextDocument::EditKind::Typing);
    doc.replace_selection("b", TextDocument::EditKind::Typing);
    // The move closes the typing run. The c then goes in front, giving "cab", and the first undo
    // takes back only the c.
    doc.move_caret(0, false);
    doc.replace_selection("c", TextDocument::EditKind::Typing);
    doc.undo();
    EXPECT_EQ(doc.text(), "ab");
    doc.undo();
    EXPECT_EQ(doc.text(), "");
}

TEST(TextDocument, ForwardDeletesUndoAsOne)
{
    TextDocument doc = doc_with("abcdef");
    // The caret stays at 1 while b, c and d are removed after it, and one undo must return all
    // three.
    doc.move_caret(1, false);
    doc.delete_forward();
    doc.delete_forward();
    doc.delete_forward();
    EXPECT_EQ(doc.text(), "aef");
    doc.undo();
    EXPECT_EQ(doc.text(), "abcdef");
    EXPECT_EQ(doc.caret(), 1u);
}

// `limited` says whether the limit held back part of the offered text. Text dropped after a NUL
// does not count: "c", NUL, "d" offered with room to spare inserts the c and reports false.
struct LimitCase {
    const char* name;
    std::size_t limit;
    std::string start;
    // Equal values mean a plain insertion point; only those cases are also compared for import.
    std::size_t sel_anchor, sel_caret;
    std::string offered;
    std::string expected;
    bool limited;
};

// Room is the limit minus what stays after the selection is removed, and only whole characters go
// in. With limit 5 and 3 bytes present, the 2-byte é fits and the euro sign does not. Text already
// over a lowered limit may keep its length but not grow: replacing 2 of 4 bytes under limit 2
// takes 2 bytes of "xyz". If nothing fits, the selected text is left alone.
const LimitCase k_limit_cases[] = {
    {"fits", 5, "ab", 2, 2, "cde", "abcde", false},
    {"cut_at_limit", 4, "ab", 2, 2, "cde", "abcd", true},
    {"cut_before_multibyte_character", 5, "abc", 3, 3, "\xC3\xA9\xE2\x82\xAC", "abc\xC3\xA9", true},
    {"four_byte_character_refused_whole", 6, "abc", 3, 3, "\xF0\x9F\x98\x80", "abc", true},
    {"crlf_never_split", 3, "ab", 2, 2, "\r\nc", "ab", true},
    {"crlf_kept_whole", 4, "ab", 2, 2, "\r\nc", "ab\r\n", true},
    {"invalid_bytes_count_one_each", 4, "ab", 2, 2, "\xFF\xFEx", "ab\xFF\xFE", true},
    {"selection_makes_room", 4, "abcd", 1, 3, "XY", "aXYd", false},
    {"nothing_fits_leaves_selection", 4, "abcd", 1, 2, "\xC3\xA9", "abcd", true},
    {"below_lowered_limit_may_not_grow", 2, "abcd", 4, 4, "x", "abcd", true},
    {"below_lowered_limit_may_stay", 2, "abcd", 0, 2, "xyz", "xycd", true},
    {"offered_text_ends_at_nul", 10, "ab", 2, 2, std::string("c\0d", 3), "abc", false},
};

class Limit : public testing::TestWithParam<LimitCase> {};

TEST_P(Limit, InsertionIsCutAtACharacterBoundary)
{
    const LimitCase& c = GetParam();
    TextDocument doc = doc_with(c.start);
    // Set after loading, so the starting text can be longer than the limit, as in the
    // lowered-limit cases.
    doc.set_limit(c.limit);
    doc.set_selection(c.sel_anchor, c.sel_caret);
    const auto result = doc.replace_selection(c.offered);
    EXPECT_EQ(doc.text(), c.expected);
    EXPECT_EQ(result.limited, c.limited);
    EXPECT_TRUE(doc.is_boundary(doc.caret()));

    // Import obeys the same limit, from the same text without a selection.
    TextDocument imported = doc_with(c.start);
    imported.set_limit(c.limit);
    std::size_t ipt = c.sel_anchor;
    imported.set_selection(0, 0);
    const auto taken = imported.import(ipt, c.offered);
    // Import inserts at ipt and does not replace a selection, so its result matches `expected`
    // only where the case selects nothing.
    if (c.sel_anchor == c.sel_caret) {
        EXPECT_EQ(imported.text(), c.expected);
        EXPECT_EQ(ipt, c.sel_anchor + taken.inserted);
    }
}

INSTANTIATE_TEST_SUITE_P(TextDocument, Limit, testing::ValuesIn(k_limit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// None of these holds a NUL, since import stops at one and the bytes could not come back whole.
const std::string k_round_trip_texts[] = {
    "",
    "plain",
    "line one\r\nline two\r\n",
    "mixed\rends\nhere\r\n\n\r",
    "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
    "bad \xFF\xFE bytes \xC3 and \xE2\x82 cut \xED\xA0\x80 surrogate \x80",
    "\t\x01\x7F control bytes",
};

TEST(TextDocument, ImportKeepsEveryByteInOneOrManyChunks)
{
    for (const std::string& bytes : k_round_trip_texts) {
        const TextDocument whole = doc_with(bytes);
        EXPECT_EQ(whole.text(), bytes);
        // A count that runs past the end is cut to what is there, so the largest value means the
        // rest of the text.
        EXPECT_EQ(whole.slice(0, ~std::size_t{0}), bytes);

        // One byte at a time at the advancing insertion point, as a caller reading a stream would.
        TextDocument chunked;
        std::size_t ipt = 0;
        // A character can arrive in pieces: C3 alone is an invalid byte until A9 follows and the
        // two become one é. The insertion point must move by one byte each time regardless.
        for (char b : bytes)
            ASSERT_EQ(chunked.import(ipt, std::string_view(&b, 1)).inserted, 1u);
        EXPECT_EQ(chunked.text(), bytes);
        EXPECT_EQ(ipt, bytes.size());
        EXPECT_TRUE(chunked.is_boundary(chunked.caret()));

        // Exported in pieces and joined: the same bytes.
        std::string joined;
        // slice works on raw bytes and may cut a character. In the "caf" text the emoji fills 10
        // to 13, and the cut at 12 goes through it.
        for (std::size_t p = 0; p < whole.size(); p += 3)
            joined += whole.slice(p, 3);
        EXPECT_EQ(joined, bytes);
    }
}

TEST(TextDocument, ImportInsertsAtTheGivenPointAndStopsAtNul)
{
    TextDocument doc = doc_with("ad");
    std::size_t ipt = 1;
    // The explicit length of 5 keeps the NUL and the bytes after it in the string, so it is import
    // that stops there after 2 bytes.
    const auto r = doc.import(ipt, std::string("bc\0zz", 5));
    EXPECT_EQ(r.inserted, 2u);
    EXPECT_EQ(doc.text(), "abcd");
    EXPECT_EQ(ipt, 3u);
    // The point is first brought back to the size, 4, and then moves past the inserted byte to 5.
    ipt = 1000;  // past the end: appends
    doc.import(ipt, "e");
    EXPECT_EQ(doc.text(), "abcde");
    EXPECT_EQ(ipt, 5u);
}

TEST(TextDocument, SetTextReplacesEverythingAndForgetsUndo)
{
    TextDocument doc;
    // Leaves an undo step behind, so that the check below shows set_text dropping it.
    doc.replace_selection("x", TextDocument::EditKind::Typing);
    doc.set_limit(3);
    // The text needs 4 bytes and the limit is 3. One byte of room is left after "ab", too little
    // for the é, so it is left out whole.
    const auto r = doc.set_text("ab\xC3\xA9");
    EXPECT_TRUE(r.limited);
    EXPECT_EQ(doc.text(), "ab");
    EXPECT_FALSE(doc.can_undo());
    EXPECT_EQ(doc.caret(), 0u);
}

TEST(TextDocument, EraseWidensToCharactersAndKeepsTheSelectionInPlace)
{
    TextDocument doc = doc_with("a\xE2\x82\xAC"
                                "bcd");
    doc.set_selection(5, 6);         // "c"
    // One byte asked for at 2 widens to the sign's bytes 1 to 3, and the result is the number
    // really removed. The selection moves down by 3, from 5..6 to 2..3, and still covers "c".
    EXPECT_EQ(doc.erase(2, 1), 3u);  // inside the euro sign: the whole sign
    EXPECT_EQ(doc.text(), "abcd");
    EXPECT_EQ(doc.selected_text(), "c");
    EXPECT_TRUE(doc.undo());
    EXPECT_EQ(doc.text(), "a\xE2\x82\xAC"
                          "bcd");
}

TEST(TextDocument, ChangedFlagFollowsEdits)
{
    TextDocument doc;
    EXPECT_FALSE(doc.changed());
    doc.replace_selection("a");
    EXPECT_TRUE(doc.changed());
    doc.set_changed(false);
    // Moving the caret is not a change to the text, so the cleared flag must stay clear.
    doc.move_caret(0, false);
    EXPECT_FALSE(doc.changed());
}

// Random edits over random bytes: the caret and anchor stay on boundaries, the text never holds
// a NUL or grows past the limit, and undoing every step gives back the loaded bytes exactly.
TEST(TextDocument, RandomEditsKeepInvariantsAndUndoToTheStart)
{
    // The fixed seed gives the same random sequence on each run, so a failing round can be
    // reproduced.
    std::mt19937 rng(20261216);
    const std::string pieces[] = {"a",
                                  " ",
                                  "\n",
                                  "\r\n",
                                  "\r",
                                  "\xC3\xA9",
                                  "\xE2\x82\xAC",
                                  "\xF0\x9F\x98\x80",
                                  "\xFF",
                                  "\x80",
                                  "\xE2\x82",
                                  "\xAC",
                                  std::string("x\0y", 3),
                                  "word "};
    for (int round = 0; round < 200; ++round) {
        std::string start;
        for (int i = 0, n = static_cast<int>(rng() % 12); i < n; ++i)
            start += pieces[rng() % std::size(pieces)];
        TextDocument doc = doc_with(start);
        // Read back from the document and not taken from `start`, because import stops at a NUL
        // and one of the pieces contains one.
        const std::string loaded(doc.text());
        const std::size_t limit = 4 + rng() % 40;
        doc.set_limit(limit);
        // The loaded text may already exceed the limit and may then stay that long. With 20 bytes
        // loaded and a limit of 4, the bound is 20.
        const std::size_t cap = std::max(limit, loaded.size());

        for (int op = 0; op < 60; ++op) {
            // Reaches up to two past the end and may fall inside a character, so the calls below
            // have to snap and clamp it themselves.
            const std::size_t pos = rng() % (doc.size() + 3);
            switch (rng() % 9) {
            case 0: doc.move_caret(pos, rng() % 2); break;
            case 1: doc.set_selection(rng() % (doc.size() + 2), pos); break;
            case 2: doc.replace_selection(pieces[rng() % std::size(pieces)], TextDocument::EditKind::Typing); break;
            case 3: doc.replace_selection(pieces[rng() % std::size(pieces)] + pieces[rng() % std::size(pieces)]); break;
            case 4: doc.backspace(); break;
            case 5: doc.delete_forward(); break;
            case 6: doc.delete_to(rng() % 2 ? doc.next_word(doc.caret()) : doc.prev_word(doc.caret())); break;
            case 7: doc.erase(pos, rng() % 5); break;
            case 8: doc.move_caret(rng() % 2 ? doc.next_word(doc.caret()) : doc.prev_word(doc.caret()), true); break;
            }
            // These checks run after every operation, since deleting or inserting bytes can merge
            // neighbours into a new character around the caret or anchor.
            ASSERT_TRUE(doc.is_boundary(doc.caret()));
            ASSERT_TRUE(doc.is_boundary(doc.anchor()));
            ASSERT_LE(doc.size(), cap);
            ASSERT_EQ(doc.text().find('\0'), std::string::npos);
            ASSERT_EQ(doc.from_display(doc.to_display(doc.caret())), doc.caret());
        }
        // Undo has to reach back over all 60 operations and restore the loaded bytes even where
        // they are longer than the limit now in force.
        while (doc.undo()) {
        }
        EXPECT_EQ(doc.text(), loaded) << "round " << round;
    }
}

}  // namespace
