// UTF-8 for the window system: the one definition of a valid character, decoding and encoding
// in place, and Unicode's case folding.
//
// A valid character is the shortest encoding, in one to four bytes, of a code point from U+0001 to
// U+10FFFF that is no surrogate (U+D800 to U+DFFF). Everything else is invalid: overlong forms,
// encoded surrogates, values above U+10FFFF, lead bytes C0, C1 and F5 to FF, stray continuation
// bytes, and a sequence cut short. NUL is no character of text either: the plain-text format
// ends there and pango cannot show it. A caller that meets an invalid byte takes that one byte
// alone (to skip it, keep it or show U+FFFD) and carries on with the next.
//
// Nothing here copies text: clipboard text may be secret, and a copy would outlive its wiping.
#pragma once

#include <cstddef>
#include <string_view>

namespace pm {

// The most bytes one character takes.
inline constexpr std::size_t k_utf8_max_length = 4;
// U+FFFD, the mark shown for a byte that is not valid UTF-8.
inline constexpr std::string_view k_utf8_replacement = "\xEF\xBF\xBD";

// A character read from UTF-8: its code point and the bytes it took.
struct Utf8Char {
    char32_t code_point = 0;
    std::size_t length = 0;  // 0: no valid character
};

// Length of the valid character starting at s[pos], 1 to 4; 0 when the byte there starts none
// or `pos` is at or past the end.
std::size_t utf8_sequence_length(std::string_view s, std::size_t pos);

// The valid character starting at s[pos]; {0, 0} when there is none (see utf8_sequence_length).
Utf8Char utf8_decode(std::string_view s, std::size_t pos);

// Writes the UTF-8 encoding of `code_point` to `out` and returns its length; returns 0 and
// writes nothing for NUL, a surrogate or a value above U+10FFFF.
std::size_t utf8_encode(char32_t code_point, char (&out)[k_utf8_max_length]);

// True when `s` is all valid characters (the empty text is); false at the first invalid byte.
bool utf8_is_valid(std::string_view s);

// True when `s` is valid and each of its characters is in Latin-1 (U+0001 to U+00FF).
bool utf8_fits_latin1(std::string_view s);

// Calls `each(code_point)` for every valid character of `s` in order; invalid bytes are skipped.
template <class Each> void utf8_for_each_char(std::string_view s, Each&& each)
{
    for (std::size_t pos = 0; pos < s.size();) {
        const Utf8Char c = utf8_decode(s, pos);
        if (c.length == 0) {
            ++pos;
            continue;
        }
        each(c.code_point);
        pos += c.length;
    }
}

// The most code points one character folds to (a sharp s folds to "ss").
inline constexpr std::size_t k_utf8_max_folded = 3;

// Unicode's full case folding of one code point (the common and full rows of CaseFolding.txt,
// so that "STRASSE" and the same word with a sharp s fold alike): writes one to three code
// points to `out` and returns how many. A code point without a folding is written as it is.
std::size_t utf8_fold_code_point(char32_t code_point, char32_t (&out)[k_utf8_max_folded]);

// Calls `each(bytes)` with the case-folded UTF-8 of every character of `s` in order. A byte that
// is not valid UTF-8 is passed on as it is, so that it matches nothing but itself.
template <class Each> void utf8_for_each_folded(std::string_view s, Each&& each)
{
    for (std::size_t pos = 0; pos < s.size();) {
        const Utf8Char c = utf8_decode(s, pos);
        if (c.length == 0) {
            each(s.substr(pos, 1));
            ++pos;
            continue;
        }
        char32_t folded[k_utf8_max_folded];
        const std::size_t count = utf8_fold_code_point(c.code_point, folded);
        for (std::size_t i = 0; i < count; ++i) {
            char bytes[k_utf8_max_length];
            each(std::string_view(bytes, utf8_encode(folded[i], bytes)));
        }
        pos += c.length;
    }
}

}  // namespace pm
