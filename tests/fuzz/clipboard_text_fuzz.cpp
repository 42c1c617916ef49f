// Fuzzes the X11 bridge's text conversions: Latin-1 to UTF-8 and back, the fits-Latin-1 test and
// the cut at a NUL; and the UTF-8 decoder and encoder under them, against glib's.
#include "platform/drivers/shared/clipboard_text.h"
#include "platform/text/utf8.h"
#include "tests/fuzz/fuzz_check.h"

#include <glib.h>

#include <cstdint>
#include <string>
#include <string_view>

using pm::ClipboardText;

namespace {

// Number of characters of `s` when it is valid UTF-8 all within Latin-1 (two-byte sequences
// led by C2 or C3 and ASCII), -1 otherwise.
long latin1_characters(std::string_view s)
{
    long count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        const std::size_t length = fuzz::utf8_length_at(s, i);
        const auto lead = static_cast<unsigned char>(s[i]);
        if (length == 0 || length > 2 || (length == 2 && lead > 0xC3))
            return -1;
        i += length;
    }
    return count;
}

// Latin-1 to UTF-8: every byte becomes one character, the result valid and back again the same.
void check_from_latin1(std::string_view latin1)
{
    ClipboardText utf8;
    const bool taken = pm::clipboard_latin1_to_utf8(latin1, utf8);
    std::size_t high = 0;
    for (unsigned char c : latin1)
        high += c >= 0x80;
    FUZZ_CHECK(utf8.size() == latin1.size() + high);
    FUZZ_CHECK(taken == (utf8.size() < pm::k_clipboard_text_limit));
    FUZZ_CHECK(fuzz::valid_utf8(utf8.view()));
    FUZZ_CHECK(pm::utf8_fits_latin1(utf8.view()));

    ClipboardText back;
    pm::clipboard_utf8_to_latin1(utf8.view(), back);
    FUZZ_CHECK(back.view() == latin1);
}

// UTF-8 to Latin-1: one byte per character; where the text fits Latin-1, back again the same.
void check_to_latin1(std::string_view utf8)
{
    const long characters = latin1_characters(utf8);
    const bool fits = pm::utf8_fits_latin1(utf8);
    FUZZ_CHECK(fits == (characters >= 0));

    ClipboardText latin1;
    pm::clipboard_utf8_to_latin1(utf8, latin1);
    FUZZ_CHECK(latin1.size() <= utf8.size());
    if (fuzz::valid_utf8(utf8)) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < utf8.size(); i += fuzz::utf8_length_at(utf8, i))
            ++count;
        FUZZ_CHECK(latin1.size() == count);
    }
    if (fits) {
        FUZZ_CHECK(latin1.size() == static_cast<std::size_t>(characters));
        ClipboardText again;
        pm::clipboard_latin1_to_utf8(latin1.view(), again);
        FUZZ_CHECK(again.view() == utf8);
    }
}

// The cut at the first NUL, and the refusal of a text too long to keep.
void check_trim(std::string_view bytes)
{
    ClipboardText text(bytes);
    FUZZ_CHECK(text.view() == bytes);
    // An append beyond the capacity moves the text to a bigger buffer whole; cutting it back
    // leaves the text as it was.
    const std::size_t room = text.capacity() - text.size();
    const std::string too_much(room + 1, 'x');
    text.append(too_much.data(), too_much.size());
    FUZZ_CHECK(text.size() == bytes.size() + too_much.size() && text.capacity() >= text.size());
    FUZZ_CHECK(text.view().substr(0, bytes.size()) == bytes);
    text.truncate(bytes.size());
    FUZZ_CHECK(text.view() == bytes);

    const bool taken = pm::clipboard_text_trim(text);
    const std::string_view before_nul = bytes.substr(0, bytes.find('\0'));
    FUZZ_CHECK(text.view() == before_nul);
    FUZZ_CHECK(taken == (before_nul.size() < pm::k_clipboard_text_limit));
}

// The decoder at every position agrees with glib's validating one (which reads no further than
// it is told), and encoding what it decoded gives the same bytes back.
void check_decoder(std::string_view bytes)
{
    for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
        const pm::Utf8Char c = pm::utf8_decode(bytes, pos);
        const std::size_t left = bytes.size() - pos;
        const gunichar expected = g_utf8_get_char_validated(
            bytes.data() + pos, static_cast<gssize>(left < pm::k_utf8_max_length ? left : pm::k_utf8_max_length));
        const bool glib_valid =
            expected != static_cast<gunichar>(-1) && expected != static_cast<gunichar>(-2) && expected != 0;
        FUZZ_CHECK((c.length != 0) == glib_valid);
        if (!glib_valid)
            continue;
        FUZZ_CHECK(c.code_point == expected);
        FUZZ_CHECK(c.length == static_cast<std::size_t>(g_unichar_to_utf8(expected, nullptr)));
        char encoded[pm::k_utf8_max_length];
        FUZZ_CHECK(pm::utf8_encode(c.code_point, encoded) == c.length);
        FUZZ_CHECK(std::string_view(encoded, c.length) == bytes.substr(pos, c.length));
    }
    FUZZ_CHECK(pm::utf8_is_valid(bytes) == (bytes.empty() || g_utf8_validate_len(bytes.data(), bytes.size(), nullptr)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The reader ends every text at its first NUL before converting it, so the conversions only
    // ever see text without one; cutting there is the trim checked below.
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    check_from_latin1(text);
    check_to_latin1(text);
    check_trim(bytes);
    check_decoder(bytes);
    return 0;
}
