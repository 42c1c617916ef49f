// Reading the desktop settings from the XSETTINGS manager's _XSETTINGS_SETTINGS property, and
// following them.
#include "platform/drivers/x11/x11_settings.h"

#include "platform/drivers/x11/connection/x11_error_trap.h"
#include "platform/drivers/x11/x11_settings_parse.h"

#include <X11/Xatom.h>

#include <span>
#include <string_view>

namespace pm::x11 {

namespace {

// The manager's settings, read from the property of its window `owner` (0: none).
XSettings read_settings(Connection& c, Window owner)
{
    if (!owner)
        return {};
    // The window is another client's, and may be gone already: its errors are trapped.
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
    // The bytes hold the settings; parsing them needs no more of the server.
    XSettings settings = settings_parse(std::span<const unsigned char>(data, count));
    XFree(data);
    return settings;
}

}  // namespace

SettingsWatch::SettingsWatch(Connection& c)
    : m_connection(c), m_manager_message(XInternAtom(c.display, "MANAGER", False)),
      m_resource_manager(XInternAtom(c.display, "RESOURCE_MANAGER", False))
{
    // A new manager announces itself with a MANAGER message to the root window, sent to the
    // clients that listen for its structure; xrdb changes the root's resources. What else we
    // hear of the root stays.
    const Window root = RootWindow(c.display, c.screen);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(c.display, root, &attributes))
        XSelectInput(c.display, root, attributes.your_event_mask | StructureNotifyMask | PropertyChangeMask);
    follow_manager();
    read_resources();
}

void SettingsWatch::read_resources()
{
    Connection& c = m_connection;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    m_resources_dpi.reset();
    if (XGetWindowProperty(c.display, RootWindow(c.display, c.screen), m_resource_manager, 0, 1 << 16, False, XA_STRING,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 8)
        m_resources_dpi = resources_dpi(std::string_view(reinterpret_cast<const char*>(data), count));
    if (data)
        XFree(data);
}

void SettingsWatch::follow_manager()
{
    // The manager owns the selection _XSETTINGS_S<screen> and keeps the settings in a property
    // of its window.
    Connection& c = m_connection;
    XGrabServer(c.display);  // the owner cannot go between asking for it and watching it
    m_owner = XGetSelectionOwner(c.display, c.atoms.xsettings_selection);
    if (m_owner) {
        ErrorTrap trap(c.display);
        XSelectInput(c.display, m_owner, PropertyChangeMask | StructureNotifyMask);
        XSync(c.display, False);
        if (trap.failed())
            m_owner = 0;
    }
    XUngrabServer(c.display);
    m_settings = read_settings(c, m_owner);
}

bool SettingsWatch::handle_event(const XEvent& e)
{
    const Atoms& atoms = m_connection.atoms;
    // 1. A new manager took the screen's settings selection.
    if (e.type == ClientMessage && e.xclient.message_type == m_manager_message && e.xclient.format == 32 &&
        static_cast<Atom>(e.xclient.data.l[1]) == atoms.xsettings_selection) {
        follow_manager();
        return true;
    }
    // 2. New resources on the root window (xrdb).
    if (e.type == PropertyNotify && e.xproperty.atom == m_resource_manager &&
        e.xproperty.window == RootWindow(m_connection.display, m_connection.screen)) {
        read_resources();
        return true;
    }
    if (!m_owner || e.xany.window != m_owner)
        return false;
    // 3. The manager published new settings, or 4. it went (a new one may be there already).
    if (e.type == PropertyNotify && e.xproperty.atom == atoms.xsettings_settings) {
        m_settings = read_settings(m_connection, m_owner);
        return true;
    }
    if (e.type == DestroyNotify) {
        follow_manager();
        return true;
    }
    return false;
}

}  // namespace pm::x11
