// A string that overwrites its bytes with zeros before it lets go of them: controls hold copies
// of clipboard text, and clipboard text is wiped before its memory is released.
#pragma once

#include "platform/privacy/text_arena.h"

#include <string>
#include <string_view>

namespace pm {

// Zeros the whole buffer of `s` (its short inline buffer too) with stores the compiler keeps,
// then empties it.
template <class Allocator>
inline void wipe_string(std::basic_string<char, std::char_traits<char>, Allocator>& s) noexcept
{
    s.resize(s.capacity());
    volatile char* bytes = s.data();
    for (std::size_t i = 0; i < s.size(); ++i)
        bytes[i] = 0;
    s.clear();
}

// Owns its text like std::string, in the locked text arena; every copy it moves away from or
// destroys is wiped first.
class WipedString {
public:
    WipedString() = default;
    explicit WipedString(std::string_view text) : m_text(text) {}
    // Copies `text` into the arena and wipes the caller's buffer.
    WipedString(std::string&& text) : m_text(text) { wipe_string(text); }
    WipedString(const WipedString&) = default;
    WipedString(WipedString&& other) noexcept : m_text(std::move(other.m_text)) { other.wipe(); }
    WipedString& operator=(const WipedString& other)
    {
        if (this != &other) {
            wipe();
            m_text = other.m_text;
        }
        return *this;
    }
    WipedString& operator=(WipedString&& other) noexcept
    {
        if (this != &other) {
            wipe();
            m_text = std::move(other.m_text);
            other.wipe();
        }
        return *this;
    }
    WipedString& operator=(std::string_view text)
    {
        wipe();
        // A fresh string swapped in rather than an assignment, which GCC 12 misreads as an
        // overlapping copy (-Wrestrict) once inlined.
        ArenaString fresh(text);
        m_text.swap(fresh);
        return *this;
    }
    ~WipedString() { wipe(); }

    std::string_view str() const { return m_text; }
    operator std::string_view() const { return m_text; }
    std::size_t size() const { return m_text.size(); }
    // Bytes of the buffer the text lives in now (inline or in the arena).
    std::size_t capacity() const { return m_text.capacity(); }
    void wipe() noexcept { wipe_string(m_text); }

private:
    ArenaString m_text;
};

}  // namespace pm
