// The desktop's settings as an XSETTINGS manager (GNOME, Xfce, a settings daemon) publishes them,
// followed while the program runs.
#pragma once

#include "platform/drivers/x11/connection/x11_connection.h"
#include "platform/drivers/x11/x11_settings_parse.h"

#include <optional>

namespace pm::x11 {

// The settings of the screen's manager, kept up to date: its window is watched for new settings
// and the screen for a manager that comes or goes.
class SettingsWatch {
public:
    // Reads the settings and starts watching.
    explicit SettingsWatch(Connection& c);

    // What the manager publishes now (nothing when none runs).
    const XSettings& settings() const { return m_settings; }
    // The scale the windows are drawn at, from the manager's settings or the server's Xft.dpi.
    int window_scale() const { return window_scale_for(m_settings, m_resources_dpi); }
    // How much larger than the window scale text is to be: the resolution over 96 dpi times it.
    double text_scale() const { return text_scale_for(m_settings, m_resources_dpi); }
    // Takes an event that may be about the settings; true when the settings were read anew (they
    // may or may not differ).
    bool handle_event(const XEvent& e);

private:
    // Finds the manager, watches its window and reads its settings.
    void follow_manager();
    // Reads Xft.dpi from the root window's RESOURCE_MANAGER.
    void read_resources();

    Connection& m_connection;
    Atom m_manager_message;   // MANAGER, which a new manager sends to the root window
    Atom m_resource_manager;  // RESOURCE_MANAGER, the server's resources on the root window
    Window m_owner = 0;       // the manager's window, 0 when none runs
    XSettings m_settings;
    std::optional<double> m_resources_dpi;
};

}  // namespace pm::x11
