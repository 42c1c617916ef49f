// The clipboard store's lock, contents and ownership rules.
#include "platform/clipboard/clipboard_store.h"

#include <cstring>

namespace pm {

ClipboardStore::~ClipboardStore() { release_contents(); }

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
        take_peer_text(std::move(m_peer_text));
        m_peer_text.reset();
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

bool ClipboardStore::forget(std::string_view text, Driver& driver)
{
    if (!driver.clipboard_forget(text))
        return false;
    // As after a change to no text: the viewer hears of it when the driver reports the change.
    peer_changed(std::nullopt);
    return true;
}

bool ClipboardStore::peer_changed(std::optional<WipedText> text)
{
    // A driver asks nobody while paused; a text that came all the same is not taken.
    if (m_paused)
        text.reset();
    if (m_open) {
        // The opener may be reading the current text: it stays until the lock is given back.
        m_peer_text = std::move(text);
        m_peer_pending = true;
        return false;
    }
    take_peer_text(std::move(text));
    return true;
}

void ClipboardStore::set_paused(bool paused, Driver& driver)
{
    m_paused = paused;
    driver.clipboard_pause(paused);
}

void ClipboardStore::release_contents()
{
    if (m_block) {
        m_memory.release_held(m_block);
        m_block = nullptr;
    }
    m_copy.reset();
}

void ClipboardStore::take_peer_text(std::optional<WipedText> text)
{
    release_contents();
    m_copy = std::move(text);
    // A copy from another program is the text up to its first NUL, as a C string reads it.
    if (m_copy)
        m_copy->truncate(std::strlen(m_copy->c_str()));
}

}  // namespace pm
