// Bounded, wiped property reads for the clipboard bridge.
#include "platform/drivers/x11/clipboard_property.h"

#include "platform/privacy/wipe_memory.h"

namespace pm::x11 {

ClipboardProperty::ClipboardProperty(Display* display, Window window, Atom property, long max_units)
{
    // False leaves the property on the window; the bytes that max_units cut off are counted in
    // m_after.
    m_ok = XGetWindowProperty(display, window, property, 0, max_units, False, AnyPropertyType, &m_type, &m_format,
                              &m_count, &m_after, &m_data) == Success;
}

ClipboardProperty::~ClipboardProperty()
{
    if (!m_data)
        return;
    // Xlib hands over format 32 items as C longs, so where a long has 8 bytes, three items fill 24
    // bytes, not 12.
    std::size_t unit = m_format == 32 ? sizeof(long) : m_format == 16 ? sizeof(short) : 1;
    wipe_memory(m_data, m_count * unit);
    XFree(m_data);
}

}  // namespace pm::x11
