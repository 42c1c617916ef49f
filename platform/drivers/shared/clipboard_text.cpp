// The UTF-8/Latin-1 conversions of the display drivers and the reading of the password hint.
#include "platform/drivers/shared/clipboard_text.h"

#include "platform/text/utf8.h"

#include <cstring>
#include <strings.h>

namespace pm {

bool clipboard_text_trim(ClipboardText& text)
{
    std::string_view bytes = text.view();
    std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos)
        text.truncate(nul);
    return text.size() < k_clipboard_text_limit;
}

bool clipboard_latin1_to_utf8(std::string_view latin1, ClipboardText& out)
{
    out.wipe();
    out.reserve(latin1.size() * 2);
    for (unsigned char c : latin1) {
        // Each Latin-1 byte is the code point of the same value; NUL has no encoding and is
        // kept as the byte it is (the text is cut there later).
        char bytes[k_utf8_max_length] = {};
        const std::size_t length = utf8_encode(c, bytes);
        out.append(bytes, length ? length : 1);
    }
    return out.size() < k_clipboard_text_limit;
}

bool clipboard_hint_is_secret(std::string_view value)
{
    // What surrounds the word carries no meaning: a terminator, a line end, padding.
    constexpr std::string_view k_padding("\0 \t\n\r\v\f", 7);
    const std::size_t first = value.find_first_not_of(k_padding);
    if (first == std::string_view::npos)
        return true;
    const std::string_view word = value.substr(first, value.find_last_not_of(k_padding) - first + 1);
    constexpr std::string_view k_secret = "secret";
    return word.size() == k_secret.size() && strncasecmp(word.data(), k_secret.data(), k_secret.size()) == 0;
}

void clipboard_utf8_to_latin1(std::string_view utf8, ClipboardText& out)
{
    out.wipe();
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char c = utf8_decode(utf8, i);
        const char latin1 = c.length && c.code_point <= 0xFF ? static_cast<char>(c.code_point) : '?';
        out.append(&latin1, 1);
        i += c.length ? c.length : 1;
    }
}

}  // namespace pm
