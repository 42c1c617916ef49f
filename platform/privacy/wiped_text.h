// Clipboard text as the window system carries it from the display driver to the clipboard store,
// the list box and the editor: bytes in the text arena that are overwritten with zeros before
// their memory goes back, short texts included.
#pragma once

#include "platform/privacy/text_arena.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace pm {

// Owns a text like a string, with two differences that keep it private. It has no short inline
// buffer: every text, however short, lives in the text arena, so moving one hands its buffer
// over and leaves no bytes in the object it moved from. And every buffer it lets go (on
// destruction, when it grows, when it is assigned) is wiped whole first, its unused room too.
class WipedText {
public:
    WipedText() noexcept = default;
    explicit WipedText(std::string_view text) { assign(text); }
    WipedText(const char* bytes, std::size_t size) : WipedText(std::string_view(bytes, size)) {}
    WipedText(const WipedText& other) : WipedText(other.view()) {}
    // Takes the other's buffer; the other is left empty, without a buffer.
    WipedText(WipedText&& other) noexcept;
    WipedText& operator=(const WipedText& other);
    WipedText& operator=(WipedText&& other) noexcept;
    WipedText& operator=(std::string_view text);
    ~WipedText() { release(); }

    // --- Reading -------------------------------------------------------------------------------
    // The bytes, valid until the next change of the text.
    std::string_view view() const noexcept { return {c_str(), m_size}; }
    operator std::string_view() const noexcept { return view(); }
    // The bytes followed by a NUL ("" without a buffer).
    const char* c_str() const noexcept { return m_bytes ? m_bytes.get() : ""; }
    // The byte at `index`, which must be below size() (so there is a buffer).
    char operator[](std::size_t index) const noexcept { return m_bytes.get()[index]; }
    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    // Bytes it can hold before it moves to a bigger buffer.
    std::size_t capacity() const noexcept { return m_capacity; }

    // --- Changing ------------------------------------------------------------------------------
    // Makes room for `capacity` bytes; the text moves at most once, its old buffer wiped.
    void reserve(std::size_t capacity);
    // Replaces the text with `text` (which may be a part of it).
    void assign(std::string_view text) { replace(0, m_size, text); }
    void append(std::string_view text) { replace(m_size, 0, text); }
    void append(const char* bytes, std::size_t size) { append(std::string_view(bytes, size)); }
    WipedText& operator+=(std::string_view text)
    {
        append(text);
        return *this;
    }
    void insert(std::size_t pos, std::string_view text) { replace(pos, 0, text); }
    // The `count` bytes at `pos` (both clamped to the text) become `with`, which may be a part
    // of this text.
    void replace(std::size_t pos, std::size_t count, std::string_view with);
    // Makes the text `size` bytes long, the new bytes zero, and gives its bytes to be written
    // (nullptr for an empty text without a buffer); valid until the next change.
    char* resize(std::size_t size);
    // Cuts the text to its first `size` bytes, wiping the rest.
    void truncate(std::size_t size) noexcept;
    // Zeros the whole buffer and empties the text; the buffer stays for the next text.
    void wipe() noexcept;
    // Zeros the whole buffer and gives it back: the text is empty and holds no memory.
    void release() noexcept;

    friend bool operator==(const WipedText& a, const WipedText& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const WipedText& a, std::string_view b) noexcept { return a.view() == b; }

private:
    // Builds [head of the text, `middle`, tail of the text] in a new buffer of at least `capacity`
    // bytes and wipes the old one.
    void rebuild(std::size_t capacity, std::size_t head, std::string_view middle, std::size_t tail_from);

    std::unique_ptr<char, ArenaRelease> m_bytes;  // m_capacity + 1 bytes, a NUL after the text
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

}  // namespace pm
