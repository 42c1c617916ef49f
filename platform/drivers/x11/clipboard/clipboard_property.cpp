// Bounded, wiped property reads for the clipboard bridge.
#include "platform/drivers/x11/clipboard/clipboard_property.h"

#include "platform/privacy/wipe_memory.h"

#include <utility>

namespace pm::x11 {

// Each object owns one property buffer, read from the server or handed in with its own release
// function, and wipes it before freeing. A move leaves the source's pointer null, so the
// destructor and move assignment, which both go through release(), free a buffer once.
ClipboardProperty::ClipboardProperty(Display* display, Window window, Atom property, long max_units, Atom type)
    : m_release(XFree)
{
    // The limit counts 4-byte units whatever the format: 128 fetch at most 512 bytes, and m_after
    // gets the bytes left unread.
    m_ok = XGetWindowProperty(display, window, property, 0, max_units, False, type, &m_type, &m_format, &m_count,
                              &m_after, &m_data) == Success;
}

ClipboardProperty::ClipboardProperty(Atom type, int format, unsigned long count, unsigned long after,
                                     unsigned char* data, Release release)
    : m_ok(true), m_type(type), m_format(format), m_count(count), m_after(after), m_data(data), m_release(release)
{
}

ClipboardProperty::~ClipboardProperty() { release(); }

ClipboardProperty::ClipboardProperty(ClipboardProperty&& other) noexcept
    : m_ok(other.m_ok), m_type(other.m_type), m_format(other.m_format), m_count(other.m_count), m_after(other.m_after),
      m_data(std::exchange(other.m_data, nullptr)), m_release(other.m_release)
{
}

ClipboardProperty& ClipboardProperty::operator=(ClipboardProperty&& other) noexcept
{
    if (this != &other) {
        // Must come before the copies: release() sizes the wipe from the old m_format and m_count.
        release();
        m_ok = other.m_ok;
        m_type = other.m_type;
        m_format = other.m_format;
        m_count = other.m_count;
        m_after = other.m_after;
        m_data = std::exchange(other.m_data, nullptr);
        m_release = other.m_release;
    }
    return *this;
}

void ClipboardProperty::release()
{
    if (!m_data)
        return;
    // Xlib returns format 32 items as longs: with 8-byte longs, 3 atoms fill 24 bytes, not 12.
    std::size_t unit = m_format == 32 ? sizeof(long) : m_format == 16 ? sizeof(short) : 1;
    wipe_memory(m_data, m_count * unit);
    m_release(m_data);
    m_data = nullptr;
}

}  // namespace pm::x11
