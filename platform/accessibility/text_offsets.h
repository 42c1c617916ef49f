// A control's text as readers take it: valid UTF-8 (a byte that is not part of a character reads
// as U+FFFD, as the controls draw it), counted in characters, with the byte offset of each.
#pragma once

#include "platform/privacy/wiped_text.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace pm {

class TextOffsets {
public:
    TextOffsets() = default;
    explicit TextOffsets(std::string_view bytes);

    // Characters in the text.
    std::size_t characters() const { return m_starts.size(); }
    // The character at a byte offset (the one it is in; characters() at the end).
    std::size_t character_of(std::size_t byte) const;
    // The byte offset of a character (the text's size for characters() and beyond).
    std::size_t byte_of(std::size_t character) const;
    // Characters [from, to) as valid UTF-8; to past the end (or -1) reads to the end.
    WipedText valid_text(long from, long to) const;
    // The code point of a character (U+FFFD for a stray byte), 0 past the end.
    char32_t code_point(std::size_t character) const;

private:
    WipedText m_bytes;
    std::vector<std::size_t> m_starts;  // byte offset of each character
    std::vector<bool> m_stray;          // the character is a byte of no character
};

}  // namespace pm
