// The desktop's look as its settings portal (org.freedesktop.portal.Settings) and GNOME's
// accessibility settings state it, followed while the program runs; and the one rule that turns
// what every source says into the colour scheme the controls paint in.
#pragma once

#include "platform/drivers/driver.h"

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pm {

// What the desktop asks for, from every source: a high contrast; the portal's color-scheme (true:
// prefers dark, false: prefers light, nothing: no portal, or no preference); XSETTINGS' theme
// (the same, on X11). High contrast wins, then the portal, then XSETTINGS, else light.
ColorScheme resolve_color_scheme(bool high_contrast, std::optional<bool> portal_dark,
                                 std::optional<bool> xsettings_dark);

// A session bus address that exists now: DBUS_SESSION_BUS_ADDRESS, else the runtime folder's
// bus socket; empty when there is none (a bus is never started for us).
std::string session_bus_address();

class DesktopAppearance {
public:
    // Connects to the session bus, when one runs, and reads the portal's appearance settings and
    // GNOME's high-contrast setting; `changed` is called (from the GLib main context) when any of
    // them changes. nullptr when no session bus runs: the desktop then says nothing.
    static std::unique_ptr<DesktopAppearance> open(std::function<void()> changed);
    ~DesktopAppearance();
    DesktopAppearance(const DesktopAppearance&) = delete;
    DesktopAppearance& operator=(const DesktopAppearance&) = delete;

    // The portal's color-scheme: true for dark, false for light, nothing when no portal answered
    // or it states no preference.
    std::optional<bool> portal_prefers_dark() const { return m_portal_dark; }
    // The portal's contrast setting, or GNOME's org.gnome.desktop.a11y.interface high-contrast.
    bool high_contrast() const { return m_portal_high_contrast || m_gnome_high_contrast; }
    // The scheme these settings and XSETTINGS' word (`xsettings_dark`, X11 only) make together.
    ColorScheme color_scheme(std::optional<bool> xsettings_dark) const
    {
        return resolve_color_scheme(high_contrast(), portal_prefers_dark(), xsettings_dark);
    }

private:
    DesktopAppearance() = default;
    // Reads the portal's settings; false when no portal with settings runs.
    bool read_portal();
    void read_gnome_settings();
    // A portal setting arrived (a reply or a SettingChanged): takes those it knows.
    void take_setting(const char* name_space, const char* key, GVariant* value);
    static void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer self);

    GDBusConnection* m_bus = nullptr;
    unsigned m_subscription = 0;
    GSettings* m_gnome_settings = nullptr;
    unsigned long m_gnome_handler = 0;
    std::function<void()> m_changed;
    std::optional<bool> m_portal_dark;
    bool m_portal_high_contrast = false;
    bool m_gnome_high_contrast = false;
};

}  // namespace pm
