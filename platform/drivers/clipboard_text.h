// Clipboard text as the display drivers hold it: bytes that are wiped before their memory goes
// back, the size limit of a text, and the conversions between UTF-8 and Latin-1 (X's STRING, and
// the same type offered by Wayland peers).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pm {

// A text of this many bytes or more before its terminator is never taken: the history refuses it,
// so a driver does not even keep it.
inline constexpr std::size_t k_clipboard_text_limit = 16384;

// Overwrites `size` bytes at `data` with zeros in a way the compiler may not drop.
void clipboard_wipe(void* data, std::size_t size);

// Clipboard bytes that are overwritten with zeros when dropped, replaced or destroyed. Its buffer
// never grows behind our back: append() within the reserved capacity only, so no stale copy is
// left in freed memory.
class ClipboardText {
public:
    ClipboardText() = default;
    explicit ClipboardText(std::string_view bytes);
    ~ClipboardText() { wipe(); }
    ClipboardText(const ClipboardText&) = delete;
    ClipboardText& operator=(const ClipboardText&) = delete;

    // Makes room for `capacity` bytes up front; later appends stay inside it.
    void reserve(std::size_t capacity);
    // Appends bytes; false (and nothing appended) when they would not fit the reserved capacity.
    bool append(const char* data, std::size_t size);
    // Cuts the text to its first `size` bytes, wiping the rest.
    void truncate(std::size_t size);
    // Zeros and empties the text (its capacity stays).
    void wipe();

    // The bytes, valid until the next change of the text.
    std::string_view view() const { return m_bytes; }
    // Bytes held now.
    std::size_t size() const { return m_bytes.size(); }
    // Bytes it can hold without a new buffer.
    std::size_t capacity() const { return m_bytes.capacity(); }
    // True when it holds no bytes.
    bool empty() const { return m_bytes.empty(); }
    // A plain copy for the caller, who then owns (and wipes) it.
    std::string copy() const { return std::string(m_bytes); }

private:
    std::string m_bytes;
};

// Cuts `text` at its first NUL, as the plain-text format ends there. Returns false when the
// text is too long to be taken (k_clipboard_text_limit bytes or more before any NUL).
bool clipboard_text_trim(ClipboardText& text);

// Latin-1 (X's STRING) to UTF-8 into `out` (reserved here); false when the result would not
// be a text a driver takes (too long).
bool clipboard_latin1_to_utf8(std::string_view latin1, ClipboardText& out);

// UTF-8 to Latin-1 for peers that ask for STRING: characters outside Latin-1 and bytes that are
// not valid UTF-8 become '?'.
void clipboard_utf8_to_latin1(std::string_view utf8, ClipboardText& out);

}  // namespace pm
