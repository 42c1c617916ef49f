// The clipboard store's lock, contents and ownership rules.
#include "platform/clipboard/clipboard_store.h"

#include "platform/controls/wiped_string.h"

#include <algorithm>
#include <cstring>

namespace pm {

namespace {

void wipe(std::optional<ArenaString>& s)
{
    if (s) {
        wipe_string(*s);
        s.reset();
    }
}

// The store's own copy of a text from another program, in the text arena; the driver's buffer
// is wiped here, so that the text lives on in one place only.
std::optional<ArenaString> arena_copy(std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    std::optional<ArenaString> copy(std::in_place, text->data(), text->size());
    wipe_string(*text);
    return copy;
}

}  // namespace

ClipboardStore::~ClipboardStore()
{
    release_contents();
    wipe(m_peer_text);
}

bool ClipboardStore::open()
{
    if (m_open)
        return false;
    m_open = true;
    m_changed = false;
    return true;
}

bool ClipboardStore::close(bool* changed)
{
    if (!m_open)
        return false;
    m_open = false;
    if (m_peer_pending) {
        m_peer_pending = false;
        take_peer_text(m_peer_text);
        m_changed = true;
    }
    *changed = m_changed;
    m_changed = false;
    return true;
}

bool ClipboardStore::empty()
{
    if (!m_open)
        return false;
    if (m_block || m_copy)
        m_changed = true;
    release_contents();
    return true;
}

bool ClipboardStore::set_text(ULONG_PTR address, Driver& driver)
{
    void* block = reinterpret_cast<void*>(address);
    if (!m_open || !block || m_memory.is_held(block))
        return false;
    const std::size_t size = m_memory.size_of(block);
    if (size == 0)
        return false;
    const auto* bytes = static_cast<const char*>(block);
    const void* end = std::memchr(bytes, '\0', size);
    if (!end)
        return false;
    if (!driver.clipboard_publish(std::string_view(bytes, static_cast<const char*>(end) - bytes)))
        return false;
    release_contents();
    m_memory.set_held(block, true);
    m_block = block;
    m_changed = true;
    return true;
}

const char* ClipboardStore::text() const
{
    if (m_block)
        return static_cast<const char*>(m_block);
    return m_copy ? m_copy->c_str() : nullptr;
}

bool ClipboardStore::peer_changed(std::optional<std::string> text)
{
    if (m_open) {
        // The opener may be reading the current text: it stays until the lock is given back.
        wipe(m_peer_text);
        std::optional<ArenaString> copy = arena_copy(text);
        m_peer_text = std::move(copy);
        wipe(copy);
        m_peer_pending = true;
        return false;
    }
    std::optional<ArenaString> copy = arena_copy(text);
    take_peer_text(copy);
    return true;
}

void ClipboardStore::release_contents()
{
    if (m_block) {
        m_memory.release_held(m_block);
        m_block = nullptr;
    }
    wipe(m_copy);
}

void ClipboardStore::take_peer_text(std::optional<ArenaString>& text)
{
    release_contents();
    m_copy = std::move(text);
    // A short text was copied out of the string object, not moved: its bytes are still there.
    wipe(text);
    // A copy from another program is the text up to its first NUL, as a C string reads it.
    if (m_copy) {
        const std::size_t n = std::strlen(m_copy->c_str());
        std::fill(m_copy->begin() + static_cast<std::ptrdiff_t>(n), m_copy->end(), '\0');
        m_copy->resize(n);
    }
}

}  // namespace pm
