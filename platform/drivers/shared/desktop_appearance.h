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

class DesktopAppearance {
public:
    // Connects to the session bus, when one runs, and asks the portal's appearance settings (and
    // GNOME's high-contrast setting where no portal runs). It waits for the answers a quarter of a
    // second at most, running GLib's main context, which the caller's thread must own: a bus or
    // portal that does not answer costs the start no more. `changed` is called (from the main
    // context) when a setting changes or a late answer comes. nullptr when no session bus runs:
    // the desktop then says nothing.
    static std::unique_ptr<DesktopAppearance> open(std::function<void()> changed);
    ~DesktopAppearance();
    DesktopAppearance(const DesktopAppearance&) = delete;
    DesktopAppearance& operator=(const DesktopAppearance&) = delete;

    // The portal's color-scheme: true for dark, false for light, nothing when no portal answered
    // or it states no preference.
    std::optional<bool> portal_prefers_dark() const;
    // The portal's contrast setting, or GNOME's org.gnome.desktop.a11y.interface high-contrast.
    bool high_contrast() const;
    // The scheme these settings and XSETTINGS' word (`xsettings_dark`, X11 only) make together.
    ColorScheme color_scheme(std::optional<bool> xsettings_dark) const
    {
        return resolve_color_scheme(high_contrast(), portal_prefers_dark(), xsettings_dark);
    }

    // What the answers arrive into; the calls in flight hold it weakly, so that one answering
    // after the appearance went finds nothing to write to.
    struct State;

private:
    DesktopAppearance() = default;
    std::shared_ptr<State> m_state;
};

}  // namespace pm
