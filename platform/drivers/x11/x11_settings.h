// The desktop's settings as an XSETTINGS manager (GNOME, Xfce, a settings daemon) publishes them.
#pragma once

#include "platform/drivers/x11/connection/x11_connection.h"

#include <string>

namespace pm::x11 {

// The desktop's UI font (Gtk/FontName, e.g. "Cantarell 11", its size clamped to what layout
// handles); empty when no settings manager runs or it names none.
std::string settings_font_name(Connection& c);

}  // namespace pm::x11
