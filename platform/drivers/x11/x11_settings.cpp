// Reading one string from the XSETTINGS manager's _XSETTINGS_SETTINGS property.
#include "platform/drivers/x11/x11_settings.h"

#include "platform/drivers/x11/x11_error_trap.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace pm::x11 {

namespace {

// A reader over the property's bytes in the byte order the manager wrote them in.
class Reader {
public:
    Reader(const unsigned char* data, std::size_t size, bool msb_first) : m_data(data), m_size(size), m_msb(msb_first)
    {
    }
    bool ok() const { return m_ok; }
    std::uint32_t card32()
    {
        const unsigned char* p = take(4);
        if (!p)
            return 0;
        return m_msb ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                     : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
    }
    std::uint16_t card16()
    {
        const unsigned char* p = take(2);
        if (!p)
            return 0;
        return static_cast<std::uint16_t>(m_msb ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
    }
    std::uint8_t card8()
    {
        const unsigned char* p = take(1);
        return p ? *p : 0;
    }
    // `length` bytes, then padding to a multiple of four.
    std::string_view bytes(std::size_t length)
    {
        const unsigned char* p = take(length);
        take((4 - length % 4) % 4);
        return p ? std::string_view(reinterpret_cast<const char*>(p), length) : std::string_view();
    }
    void skip(std::size_t n) { take(n); }

private:
    const unsigned char* take(std::size_t n)
    {
        if (!m_ok || n > m_size - m_at) {
            m_ok = false;
            return nullptr;
        }
        const unsigned char* p = m_data + m_at;
        m_at += n;
        return p;
    }
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
    bool m_msb;
    bool m_ok = true;
};

}  // namespace

std::string settings_font_name(Connection& c)
{
    // 1. The manager owns the selection _XSETTINGS_S<screen> and keeps the settings in a
    //    property of the owner window. The window is another client's: trap its errors.
    const Window owner = XGetSelectionOwner(c.display, c.atoms.xsettings_selection);
    if (!owner)
        return {};
    ErrorTrap trap(c.display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(c.display, owner, c.atoms.xsettings_settings, 0, 1 << 16, False,
                                          c.atoms.xsettings_settings, &type, &format, &count, &after, &data);
    std::string font;
    if (status != Success || !data || format != 8 || trap.failed()) {
        if (data)
            XFree(data);
        return {};
    }

    // 2. Header: byte order, three bytes of padding, serial, number of settings. Each setting:
    //    type, padding, name length, name (padded to 4), serial, then the value by type:
    //    0 integer (CARD32), 1 string (length, bytes padded to 4), 2 colour (four CARD16).
    Reader r(data, count, data[0] == MSBFirst);
    r.skip(4);
    r.card32();
    const std::uint32_t settings = r.card32();
    for (std::uint32_t i = 0; i < settings && r.ok(); ++i) {
        const std::uint8_t kind = r.card8();
        r.skip(1);
        const std::uint16_t name_length = r.card16();
        const std::string_view name = r.bytes(name_length);
        r.card32();
        if (kind == 0) {
            r.card32();
        } else if (kind == 1) {
            const std::uint32_t length = r.card32();
            const std::string_view value = r.bytes(length);
            if (r.ok() && name == "Gtk/FontName")
                font = std::string(value);
        } else if (kind == 2) {
            r.skip(8);
        } else {
            break;
        }
    }
    XFree(data);
    return font;
}

}  // namespace pm::x11
