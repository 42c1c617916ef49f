// The wiping text type: buffers in the text arena, wiped whole before they go.
#include "platform/privacy/wiped_text.h"

#include "platform/privacy/wipe_memory.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

namespace pm {

namespace {

// The arena hands out power-of-two blocks; a text that grows takes at least twice its room, so
// that typing into the editor moves the text only now and then.
std::size_t grown_capacity(std::size_t old_capacity, std::size_t needed)
{
    return std::max({needed, 2 * old_capacity, std::size_t{15}});
}

}  // namespace

WipedText::WipedText(WipedText&& other) noexcept
    : m_bytes(std::move(other.m_bytes)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0))
{
}

WipedText& WipedText::operator=(const WipedText& other)
{
    if (this != &other)
        assign(other.view());
    return *this;
}

WipedText& WipedText::operator=(WipedText&& other) noexcept
{
    if (this != &other) {
        release();
        m_bytes = std::move(other.m_bytes);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

WipedText& WipedText::operator=(std::string_view text)
{
    assign(text);
    return *this;
}

void WipedText::reserve(std::size_t capacity)
{
    if (capacity > m_capacity)
        rebuild(capacity, m_size, {}, m_size);
}

void WipedText::replace(std::size_t pos, std::size_t count, std::string_view with)
{
    pos = std::min(pos, m_size);
    count = std::min(count, m_size - pos);
    const std::size_t tail = m_size - pos - count;
    if (with.size() > static_cast<std::size_t>(-1) / 2 - (m_size - count))
        throw std::bad_alloc();
    const std::size_t new_size = m_size - count + with.size();

    // 1. Nothing to hold and no buffer: an empty text takes no memory.
    if (new_size == 0 && !m_bytes)
        return;

    // 2. Bytes of this very text, or a text that no longer fits: built in a new buffer.
    const char* start = m_bytes.get();
    const bool inside = start != nullptr && !with.empty() && std::greater_equal<const char*>()(with.data(), start) &&
                        std::less<const char*>()(with.data(), start + m_capacity + 1);
    if (inside || !m_bytes || new_size > m_capacity) {
        rebuild(new_size > m_capacity ? grown_capacity(m_capacity, new_size) : m_capacity, pos, with, pos + count);
        return;
    }

    // 3. Otherwise in place: the tail moves, the new bytes go in, what the text gave up is wiped.
    char* bytes = m_bytes.get();
    std::memmove(bytes + pos + with.size(), bytes + pos + count, tail);
    if (!with.empty())
        std::memcpy(bytes + pos, with.data(), with.size());
    if (new_size < m_size)
        wipe_memory(bytes + new_size, m_size - new_size);
    bytes[new_size] = '\0';
    m_size = new_size;
}

void WipedText::rebuild(std::size_t capacity, std::size_t head, std::string_view middle, std::size_t tail_from)
{
    std::unique_ptr<char, ArenaRelease> bytes(static_cast<char*>(text_arena().allocate(capacity + 1)));
    if (!bytes)
        throw std::bad_alloc();
    const std::size_t tail = m_size - tail_from;
    char* out = bytes.get();
    if (head != 0)
        std::memcpy(out, m_bytes.get(), head);
    if (!middle.empty())
        std::memcpy(out + head, middle.data(), middle.size());
    if (tail != 0)
        std::memcpy(out + head + middle.size(), m_bytes.get() + tail_from, tail);
    out[head + middle.size() + tail] = '\0';
    release();
    m_bytes = std::move(bytes);
    m_size = head + middle.size() + tail;
    m_capacity = capacity;
}

void WipedText::truncate(std::size_t size) noexcept
{
    if (size >= m_size)
        return;
    wipe_memory(m_bytes.get() + size, m_size - size);
    m_size = size;
}

void WipedText::wipe() noexcept
{
    if (m_bytes)
        wipe_memory(m_bytes.get(), m_capacity + 1);
    m_size = 0;
}

void WipedText::release() noexcept
{
    wipe();
    m_bytes.reset();
    m_capacity = 0;
}

char* WipedText::resize(std::size_t size)
{
    if (size < m_size) {
        truncate(size);
    } else if (size > m_size) {
        reserve(size);
        std::memset(m_bytes.get() + m_size, 0, size - m_size);
        m_size = size;
        m_bytes.get()[m_size] = '\0';
    }
    return m_bytes ? m_bytes.get() : nullptr;
}

}  // namespace pm
