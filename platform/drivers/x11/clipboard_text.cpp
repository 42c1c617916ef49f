// Wiped clipboard bytes and the UTF-8/Latin-1 conversions of the X11 clipboard bridge.
#include "platform/drivers/x11/clipboard_text.h"

#include <cstring>

namespace pm::x11 {

void clipboard_wipe(void* data, std::size_t size)
{
    // explicit_bzero is memset that the compiler must keep, although the memory is freed next.
    explicit_bzero(data, size);
}

ClipboardText::ClipboardText(std::string_view bytes)
{
    reserve(bytes.size());
    append(bytes.data(), bytes.size());
}

void ClipboardText::reserve(std::size_t capacity)
{
    if (capacity <= m_bytes.capacity())
        return;
    // Move the old bytes into the new buffer ourselves, so that the old one is wiped first.
    std::string bigger;
    bigger.reserve(capacity);
    bigger.append(m_bytes);
    wipe();
    m_bytes.swap(bigger);
}

bool ClipboardText::append(const char* data, std::size_t size)
{
    if (size > m_bytes.capacity() - m_bytes.size())
        return false;
    m_bytes.append(data, size);
    return true;
}

void ClipboardText::truncate(std::size_t size)
{
    if (size >= m_bytes.size())
        return;
    clipboard_wipe(m_bytes.data() + size, m_bytes.size() - size);
    m_bytes.resize(size);
}

void ClipboardText::wipe()
{
    // The bytes in use are all there is to wipe: truncate() wipes what it cuts off, and a buffer
    // is wiped before reserve() lets it go.
    clipboard_wipe(m_bytes.data(), m_bytes.size());
    m_bytes.clear();
}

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
        if (c < 0x80) {
            char one = static_cast<char>(c);
            out.append(&one, 1);
        } else {
            char two[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
            out.append(two, 2);
        }
    }
    return out.size() < k_clipboard_text_limit;
}

namespace {

// Decodes one UTF-8 character at `i`; returns the code point and advances `i`, or returns -1 for
// an invalid sequence (advancing past its first byte).
long utf8_next(std::string_view s, std::size_t& i)
{
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80)
        return c;
    int extra = 0;
    long cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return -1;
    }
    if (s.size() - i < static_cast<std::size_t>(extra))
        return -1;
    for (int k = 0; k < extra; ++k) {
        unsigned char next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (next & 0x3F);
    }
    static constexpr long k_smallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < k_smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    i += extra;
    return cp;
}

}  // namespace

void clipboard_utf8_to_latin1(std::string_view utf8, ClipboardText& out)
{
    out.wipe();
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        long cp = utf8_next(utf8, i);
        char c = (cp >= 0 && cp <= 0xFF) ? static_cast<char>(cp) : '?';
        out.append(&c, 1);
    }
}

bool clipboard_fits_latin1(std::string_view utf8)
{
    for (std::size_t i = 0; i < utf8.size();) {
        long cp = utf8_next(utf8, i);
        if (cp < 0 || cp > 0xFF)
            return false;
    }
    return true;
}

}  // namespace pm::x11
