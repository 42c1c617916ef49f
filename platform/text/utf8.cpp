// UTF-8 for the window system: a validating decoder, its encoder and case folding, on nothing but
// the rules of the encoding and a table made from the Unicode Character Database (the clipboard
// reader runs before any text library is loaded).
#include "platform/text/utf8.h"

#include <algorithm>
#include <iterator>

namespace pm {

namespace {

bool is_surrogate(char32_t code_point) { return code_point >= 0xD800 && code_point <= 0xDFFF; }

// One row of the case folding: a code point and what it folds to (unused places 0).
struct Folding {
    char32_t code_point;
    char32_t folded[k_utf8_max_folded];
};

// Made at build time from CaseFolding.txt (cmake/case_folding_table.cmake), by code point.
constexpr Folding k_foldings[] = {
#include "case_folding_table.inc"
};

}  // namespace

Utf8Char utf8_decode(std::string_view s, std::size_t pos)
{
    if (pos >= s.size())
        return {};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return lead ? Utf8Char{lead, 1} : Utf8Char{};
    // The lead byte gives the length, its payload and the least code point of that length (any
    // smaller one would be an overlong form). C0, C1 and F5 to FF lead nothing valid.
    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07u;
        least = 0x10000;
    } else {
        return {};
    }
    // Never a byte past the end: a sequence cut short is invalid.
    if (s.size() - pos < length)
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u)
            return {};
        code_point = (code_point << 6) | (byte(i) & 0x3Fu);
    }
    if (code_point < least || code_point > 0x10FFFF || is_surrogate(code_point))
        return {};
    return {code_point, length};
}

std::size_t utf8_sequence_length(std::string_view s, std::size_t pos) { return utf8_decode(s, pos).length; }

std::size_t utf8_encode(char32_t code_point, char (&out)[k_utf8_max_length])
{
    if (code_point == 0 || code_point > 0x10FFFF || is_surrogate(code_point))
        return 0;
    const auto put = [&](std::size_t i, char32_t bits) { out[i] = static_cast<char>(bits); };
    if (code_point < 0x80) {
        put(0, code_point);
        return 1;
    }
    if (code_point < 0x800) {
        put(0, 0xC0 | (code_point >> 6));
        put(1, 0x80 | (code_point & 0x3F));
        return 2;
    }
    if (code_point < 0x10000) {
        put(0, 0xE0 | (code_point >> 12));
        put(1, 0x80 | ((code_point >> 6) & 0x3F));
        put(2, 0x80 | (code_point & 0x3F));
        return 3;
    }
    put(0, 0xF0 | (code_point >> 18));
    put(1, 0x80 | ((code_point >> 12) & 0x3F));
    put(2, 0x80 | ((code_point >> 6) & 0x3F));
    put(3, 0x80 | (code_point & 0x3F));
    return 4;
}

bool utf8_is_valid(std::string_view s)
{
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t length = utf8_sequence_length(s, pos);
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}

bool utf8_fits_latin1(std::string_view s)
{
    for (std::size_t pos = 0; pos < s.size();) {
        const Utf8Char c = utf8_decode(s, pos);
        if (c.length == 0 || c.code_point > 0xFF)
            return false;
        pos += c.length;
    }
    return true;
}

std::size_t utf8_fold_code_point(char32_t code_point, char32_t (&out)[k_utf8_max_folded])
{
    const auto row = std::lower_bound(std::begin(k_foldings), std::end(k_foldings), code_point,
                                      [](const Folding& f, char32_t c) { return f.code_point < c; });
    if (row == std::end(k_foldings) || row->code_point != code_point) {
        out[0] = code_point;
        return 1;
    }
    std::size_t count = 0;
    while (count < k_utf8_max_folded && row->folded[count] != 0) {
        out[count] = row->folded[count];
        ++count;
    }
    return count;
}

}  // namespace pm
