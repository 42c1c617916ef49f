// UTF-8 for the window system, on glib's validating decoder and its encoder.
#include "platform/text/utf8.h"

#include <glib.h>

namespace pm {

Utf8Char utf8_decode(std::string_view s, std::size_t pos)
{
    if (pos >= s.size())
        return {};
    const auto lead = static_cast<unsigned char>(s[pos]);
    if (lead < 0x80)
        return lead ? Utf8Char{lead, 1} : Utf8Char{};
    // glib reads no further than it is told, rejects overlong forms, surrogates and values
    // above U+10FFFF, and returns (gunichar)-1 or -2 for an invalid or incomplete sequence.
    const std::size_t left = s.size() - pos;
    const gssize max_len = static_cast<gssize>(left < k_utf8_max_length ? left : k_utf8_max_length);
    const gunichar cp = g_utf8_get_char_validated(s.data() + pos, max_len);
    if (cp == static_cast<gunichar>(-1) || cp == static_cast<gunichar>(-2))
        return {};
    // A shortest form is exactly as long as the encoding of its code point.
    return {static_cast<char32_t>(cp), static_cast<std::size_t>(g_unichar_to_utf8(cp, nullptr))};
}

std::size_t utf8_sequence_length(std::string_view s, std::size_t pos) { return utf8_decode(s, pos).length; }

std::size_t utf8_encode(char32_t code_point, char (&out)[k_utf8_max_length])
{
    if (code_point == 0 || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        return 0;
    return static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(code_point), out));
}

bool utf8_is_valid(std::string_view s)
{
    // glib's validator takes NUL as invalid too, as a length is given.
    return s.empty() || g_utf8_validate_len(s.data(), s.size(), nullptr);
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

}  // namespace pm
