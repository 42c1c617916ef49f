#include "platform/accessibility/text_offsets.h"

#include <algorithm>

namespace pm {

namespace {

// The length of the valid UTF-8 character at `i`, 0 when the byte there starts none.
std::size_t character_length(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    char32_t min = 0;
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    char32_t c = b & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (t & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

TextOffsets::TextOffsets(std::string_view bytes) : m_bytes(bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = character_length(bytes, i);
        m_starts.push_back(i);
        m_stray.push_back(n == 0);
        i += n == 0 ? 1 : n;
    }
}

std::size_t TextOffsets::character_of(std::size_t byte) const
{
    if (byte >= m_bytes.size())
        return characters();
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), byte);
    return static_cast<std::size_t>(it - m_starts.begin()) - 1;
}

std::size_t TextOffsets::byte_of(std::size_t character) const
{
    return character < m_starts.size() ? m_starts[character] : m_bytes.size();
}

WipedText TextOffsets::valid_text(long from, long to) const
{
    const std::size_t count = characters();
    const std::size_t first = std::min<std::size_t>(from < 0 ? 0 : static_cast<std::size_t>(from), count);
    const std::size_t last = to < 0 ? count : std::clamp<std::size_t>(static_cast<std::size_t>(to), first, count);
    WipedText out;
    out.reserve(byte_of(last) - byte_of(first) + 16);
    for (std::size_t c = first; c < last; ++c) {
        if (m_stray[c])
            out.append("\xEF\xBF\xBD");
        else
            out.append(m_bytes.view().substr(m_starts[c], byte_of(c + 1) - m_starts[c]));
    }
    return out;
}

char32_t TextOffsets::code_point(std::size_t character) const
{
    if (character >= characters())
        return 0;
    if (m_stray[character])
        return 0xFFFD;
    const std::string_view s = m_bytes.view().substr(m_starts[character], byte_of(character + 1) - m_starts[character]);
    const auto b = static_cast<unsigned char>(s[0]);
    if (s.size() == 1)
        return b;
    char32_t c = b & (0xFF >> (s.size() + 1));
    for (std::size_t k = 1; k < s.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
    return c;
}

}  // namespace pm
