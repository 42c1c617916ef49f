// Reading the desktop's settings out of the bytes of an XSETTINGS manager's property, with no X call.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pm::x11 {

// The range a desktop's UI font size is brought into, in points (or pixels for a size given in
// pixels): a settings manager may name any size, and a huge one overflows text layout.
inline constexpr int k_settings_font_min_size = 4;
inline constexpr int k_settings_font_max_size = 96;
// The largest window scale taken (the window system paints at most at 4).
inline constexpr int k_most_window_scale = 4;

// What Ravlet takes from the desktop's settings.
struct XSettings {
    // The UI font (Gtk/FontName, e.g. "Cantarell 11") with its size clamped; empty when none.
    std::string font_name;
    // Whether the desktop asks for a dark look: Net/ThemeName names a dark theme ("Adwaita-dark",
    // "Yaru-dark", any name ending in -dark) or Gtk/ApplicationPreferDarkTheme is set; nothing
    // when it names neither.
    std::optional<bool> prefers_dark;
    // The desktop's resolution in dots per inch (Xft/DPI, which holds 1024ths of one); nothing
    // when it names none or a value past any screen's.
    std::optional<double> dpi;
    // GTK's window scale (Gdk/WindowScalingFactor), nothing when it names none or an unusable one.
    std::optional<int> window_scale;
};

// Parses the bytes of the _XSETTINGS_SETTINGS property. Reads nothing outside `bytes`; settings
// after the point where the bytes break off or turn malformed are not seen (an empty font name
// when Gtk/FontName was not among those before it).
XSettings settings_parse(std::span<const unsigned char> bytes);

// The resolution the Xft.dpi line of the server's resources (the RESOURCE_MANAGER property, as
// xrdb loads it) names; nothing when it names none or an unusable one.
std::optional<double> resources_dpi(std::string_view resources);

// The scale the windows are drawn at, in whole device pixels per window-system pixel: GTK's window
// scale when the desktop names one, else the resolution's multiple of 96 dpi, rounded down from a
// quarter below the next (168 dpi and up is 2), 1 without either; at most 4.
int window_scale_for(const XSettings& settings, std::optional<double> resource_dpi);

// The text scale beyond the window scale: the resolution (as window_scale_for takes it) over 96
// dpi times the window scale, within 0.5 and 3; 1 without a resolution.
double text_scale_for(const XSettings& settings, std::optional<double> resource_dpi);

// `font`, a font description, with its size brought into [k_settings_font_min_size,
// k_settings_font_max_size]; returned unchanged when its size is in range or it names none.
std::string settings_clamp_font_size(const std::string& font);

}  // namespace pm::x11
