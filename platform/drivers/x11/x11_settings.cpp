// Reading the desktop settings from the XSETTINGS manager's _XSETTINGS_SETTINGS property.
#include "platform/drivers/x11/x11_settings.h"

#include "platform/drivers/x11/connection/x11_error_trap.h"
#include "platform/drivers/x11/x11_settings_parse.h"

#include <span>

namespace pm::x11 {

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
    if (status != Success || !data || format != 8 || trap.failed()) {
        if (data)
            XFree(data);
        return {};
    }

    // 2. The bytes hold the settings; parsing them needs no more of the server.
    const std::string font = settings_parse(std::span<const unsigned char>(data, count)).font_name;
    XFree(data);
    return font;
}

}  // namespace pm::x11
