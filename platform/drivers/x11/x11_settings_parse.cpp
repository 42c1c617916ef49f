// Parsing the _XSETTINGS_SETTINGS property and clamping the UI font size it names.
#include "platform/drivers/x11/x11_settings_parse.h"

#include <pango/pango-font.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string_view>

namespace pm::x11 {

namespace {

// The byte-order byte of the property's header: the manager's own order, as in X's MSBFirst.
constexpr unsigned char k_msb_first = 1;

// The setting types of the XSETTINGS format.
constexpr std::uint8_t k_type_integer = 0;
constexpr std::uint8_t k_type_string = 1;
constexpr std::uint8_t k_type_color = 2;

// A reader over the property's bytes in the byte order the manager wrote them in. A read past
// the end yields zeros and leaves the reader failed for good.
class Reader {
public:
    Reader(std::span<const unsigned char> data, bool msb_first) : m_data(data), m_msb(msb_first) {}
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
        if (!m_ok || n > m_data.size() - m_at) {
            m_ok = false;
            return nullptr;
        }
        const unsigned char* p = m_data.data() + m_at;
        m_at += n;
        return p;
    }
    std::span<const unsigned char> m_data;
    std::size_t m_at = 0;
    bool m_msb;
    bool m_ok = true;
};

// GTK's dark variants are named "<theme>-dark" (Adwaita-dark, Yaru-dark, Arc-Dark); a few
// themes spell it with a capital.
bool names_dark_theme(std::string_view theme)
{
    constexpr std::string_view suffix = "-dark";
    if (theme.size() < suffix.size())
        return false;
    const std::string_view tail = theme.substr(theme.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// A resolution a screen can have; past that it is a broken setting, not a screen.
std::optional<double> usable_dpi(double dpi)
{
    if (!(dpi >= 24 && dpi <= 960))
        return std::nullopt;
    return dpi;
}

}  // namespace

std::optional<double> resources_dpi(std::string_view resources)
{
    // One resource a line, "name:\tvalue"; the last Xft.dpi wins, as xrdb's own merge does.
    std::optional<double> dpi;
    for (std::size_t from = 0; from < resources.size();) {
        std::size_t end = resources.find('\n', from);
        if (end == std::string_view::npos)
            end = resources.size();
        std::string_view line = resources.substr(from, end - from);
        from = end + 1;
        constexpr std::string_view name = "Xft.dpi:";
        if (line.substr(0, name.size()) != name)
            continue;
        line.remove_prefix(name.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        double value = 0;
        const std::from_chars_result read = std::from_chars(line.data(), line.data() + line.size(), value);
        dpi = read.ec == std::errc() ? usable_dpi(value) : std::nullopt;
    }
    return dpi;
}

int window_scale_for(const XSettings& settings, std::optional<double> resource_dpi)
{
    if (settings.window_scale)
        return *settings.window_scale;
    const std::optional<double> dpi = settings.dpi ? settings.dpi : resource_dpi;
    if (!dpi)
        return 1;
    return std::clamp(static_cast<int>(*dpi / 96.0 + 0.25), 1, k_most_window_scale);
}

double text_scale_for(const XSettings& settings, std::optional<double> resource_dpi)
{
    const std::optional<double> dpi = settings.dpi ? settings.dpi : resource_dpi;
    if (!dpi)
        return 1.0;
    return std::clamp(*dpi / (96.0 * window_scale_for(settings, resource_dpi)), 0.5, 3.0);
}

XSettings settings_parse(std::span<const unsigned char> bytes)
{
    XSettings settings;
    if (bytes.empty())
        return settings;

    // 1. Header: byte order, three bytes of padding, serial, number of settings.
    Reader r(bytes, bytes[0] == k_msb_first);
    r.skip(4);
    r.card32();
    const std::uint32_t count = r.card32();

    // 2. Each setting: type, padding, name length, name (padded to 4), serial, then the value by
    //    type: an integer (CARD32), a string (length, bytes padded to 4), a colour (four CARD16).
    //    The last Gtk/FontName wins, as a manager that repeats a name means its newest value.
    std::string font;
    std::optional<bool> dark_theme;
    std::optional<bool> prefer_dark;
    for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
        const std::uint8_t type = r.card8();
        r.skip(1);
        const std::uint16_t name_length = r.card16();
        const std::string_view name = r.bytes(name_length);
        r.card32();
        if (type == k_type_integer) {
            const std::uint32_t value = r.card32();
            if (r.ok() && name == "Gtk/ApplicationPreferDarkTheme")
                prefer_dark = value != 0;
            // Integers are signed; a resolution or scale of zero or less says nothing.
            const auto signed_value = static_cast<std::int32_t>(value);
            if (r.ok() && name == "Xft/DPI")
                settings.dpi = usable_dpi(signed_value / 1024.0);
            if (r.ok() && name == "Gdk/WindowScalingFactor")
                settings.window_scale = signed_value >= 1 && signed_value <= k_most_window_scale
                                            ? std::optional<int>(signed_value)
                                            : std::nullopt;
        } else if (type == k_type_string) {
            const std::uint32_t length = r.card32();
            const std::string_view value = r.bytes(length);
            if (r.ok() && name == "Gtk/FontName")
                font = std::string(value);
            if (r.ok() && name == "Net/ThemeName")
                dark_theme = names_dark_theme(value);
        } else if (type == k_type_color) {
            r.skip(8);
        } else {
            // An unknown type has an unknown length: nothing after it can be found.
            break;
        }
    }

    // 3. Either setting asks for dark; a theme that is not dark and no preference say light.
    if (dark_theme || prefer_dark)
        settings.prefers_dark = dark_theme.value_or(false) || prefer_dark.value_or(false);

    // 4. Keep the size within what text layout handles.
    if (!font.empty())
        settings.font_name = settings_clamp_font_size(font);
    return settings;
}

std::string settings_clamp_font_size(const std::string& font)
{
    // Pango reads the name exactly as the window system will when it loads the font, so the size
    // clamped here is the size that would be used.
    const std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> description(
        pango_font_description_from_string(font.c_str()), &pango_font_description_free);
    const int size = pango_font_description_get_size(description.get());
    const int low = k_settings_font_min_size * PANGO_SCALE;
    const int high = k_settings_font_max_size * PANGO_SCALE;
    if (size == 0 || (size >= low && size <= high))
        return font;

    const int clamped = std::clamp(size, low, high);
    if (pango_font_description_get_size_is_absolute(description.get()))
        pango_font_description_set_absolute_size(description.get(), clamped);
    else
        pango_font_description_set_size(description.get(), clamped);
    const std::unique_ptr<char, decltype(&g_free)> text(pango_font_description_to_string(description.get()), &g_free);
    return text ? std::string(text.get()) : std::string();
}

}  // namespace pm::x11
