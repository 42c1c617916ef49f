// Summary lines: whitespace folded, cut at a character limit without splitting a UTF-8 sequence.
#include "history/entry_summary.h"

#include <algorithm>

#include "history/history_store.h"
#include "history/whitespace.h"

namespace {

bool in_range(const char* p, unsigned char low, unsigned char high)
{
    const auto byte = static_cast<unsigned char>(*p);
    return byte >= low && byte <= high;
}

// Length of the well-formed UTF-8 sequence that starts at text (2 to 4), or 1 for an ASCII
// byte or a byte that starts no well-formed sequence. Stops at the first byte that does not
// fit, so it never reads past the terminator.
std::size_t utf8_sequence_length(const char* text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    // Allowed range of the second byte and the number of bytes, by lead byte (RFC 3629):
    // no overlong forms, no surrogates, nothing above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    if (length == 1)
        return 1;
    if (!in_range(text + 1, low, high))
        return 1;
    for (std::size_t i = 2; i < length; ++i) {
        if (!in_range(text + i, 0x80, 0xBF))
            return 1;
    }
    return length;
}

}  // namespace

void make_summary(const char* text, char* out, std::size_t out_size)
{
    if (out_size == 0)
        return;
    // Room is needed for "..." and the terminator behind the characters.
    if (out_size < 4) {
        out[0] = '\0';
        return;
    }
    const std::size_t limit = std::min(out_size - 4, SUMMARY_MAX_CHARS);

    // 1-2. Copy, folding each whitespace run to one space and dropping leading whitespace.
    std::size_t n = 0;
    bool after_space = true;
    const char* p = text;
    while (*p != '\0' && n < limit) {
        if (is_history_space(*p)) {
            if (!after_space)
                out[n++] = ' ';
            after_space = true;
            ++p;
            continue;
        }
        // A character that would straddle the limit is cut whole, so the line stays valid UTF-8.
        const std::size_t length = utf8_sequence_length(p);
        if (n + length > limit)
            break;
        for (std::size_t i = 0; i < length; ++i)
            out[n++] = *p++;
        after_space = false;
    }

    if (*p != '\0') {
        // 3. Cut: mark it, even when only whitespace was left.
        out[n++] = '.';
        out[n++] = '.';
        out[n++] = '.';
    } else if (n > 0 && out[n - 1] == ' ') {
        // 4. The whole text fit: no trailing space.
        --n;
    }
    // 5. Terminate the line.
    out[n] = '\0';
}
