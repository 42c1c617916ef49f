// The XSETTINGS parser on property bytes: the UI font it finds, its size kept within range, and
// whether the desktop asks for a dark look.
#include "platform/drivers/x11/x11_settings_parse.h"
#include "tests/fuzz/xsettings_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using fuzz::XSettingEntry;
using pm::x11::settings_parse;

std::string font_of(const std::vector<unsigned char>& bytes) { return settings_parse(bytes).font_name; }

// A manager's huge or tiny font size would reach text layout as it is and overflow its integer
// arithmetic: the size is brought into 4 to 96 points (pixels stay pixels), whatever else the
// name says is kept.
TEST(X11SettingsParse, TheFontSizeIsClampedToASaneRange)
{
    // clang-format off
    const struct { const char* given; const char* taken; } cases[] = {
        {"Sans 1000000",        "Sans 96"},
        {"Sans 1e5",            "Sans 96"},
        {"Serif Bold 500",      "Serif Bold 96"},
        {"Sans 2",              "Sans 4"},
        {"Sans 0.5",            "Sans 4"},
        {"Monospace 4000px",    "Monospace 96px"},
        {"Monospace 1px",       "Monospace 4px"},
        {"Serif Bold 13",       "Serif Bold 13"},
        {"Sans 96",             "Sans 96"},
        {"Sans 4",              "Sans 4"},
        {"Cantarell",           "Cantarell"},       // no size: the window system picks its own
        {"Sans 100000000",      "Sans 100000000"},  // too large to read as a size at all: no size
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        for (bool msb : {false, true})
            EXPECT_EQ(font_of(fuzz::xsettings_bytes({{1, "Gtk/FontName", c.given}}, msb)), c.taken);
    }
}

// The font is found among settings of every type, the last one when a manager names it twice.
TEST(X11SettingsParse, TheFontIsFoundAmongOtherSettingsInEitherByteOrder)
{
    const std::vector<XSettingEntry> settings = {
        {0, "Net/DoubleClickTime", "", 400},        {2, "Gtk/Color", "", 0x12345678},
        {1, "Gtk/FontName", "Cantarell 11"},        {1, "Net/ThemeName", "Adwaita"},
        {1, "Gtk/FontName", "DejaVu Sans Bold 12"}, {0, "Gtk/FontNameX", "", 7},
    };
    for (bool msb : {false, true})
        EXPECT_EQ(font_of(fuzz::xsettings_bytes(settings, msb)), "DejaVu Sans Bold 12") << msb;
}

// Bytes that break off anywhere, even inside the font's own value, give no font and are never
// read past (the sanitizer build checks the last part).
TEST(X11SettingsParse, BytesThatBreakOffGiveNoFont)
{
    const auto whole =
        fuzz::xsettings_bytes({{0, "Net/DoubleClickTime", "", 400}, {1, "Gtk/FontName", "Sans 10"}}, false);
    ASSERT_EQ(font_of(whole), "Sans 10");
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const std::vector<unsigned char> cut(whole.begin(), whole.begin() + static_cast<long>(size));
        EXPECT_EQ(font_of(cut), "") << size << " bytes";
    }
}

// A setting of a type the format does not define has no known length: nothing after it is read.
TEST(X11SettingsParse, AnUnknownSettingTypeEndsTheSettings)
{
    const auto bytes = fuzz::xsettings_bytes({{7, "X/Unknown", ""}, {1, "Gtk/FontName", "Sans 10"}}, true);
    EXPECT_EQ(font_of(bytes), "");
}

// The desktop's dark look, from its theme's name or GTK's preference, in either byte order.
TEST(X11SettingsParse, ADarkThemeOrTheDarkPreferenceAsksForDark)
{
    using Dark = std::optional<bool>;
    // clang-format off
    const struct { const char* what; std::vector<XSettingEntry> settings; Dark dark; } cases[] = {
        {"no theme, no preference",  {{1, "Gtk/FontName", "Sans 10"}},                        std::nullopt},
        {"Adwaita-dark",             {{1, "Net/ThemeName", "Adwaita-dark"}},                  true},
        {"Arc-Dark",                 {{1, "Net/ThemeName", "Arc-Dark"}},                      true},
        {"a light theme",            {{1, "Net/ThemeName", "Adwaita"}},                       false},
        {"dark in the middle",       {{1, "Net/ThemeName", "Darkness-blue"}},                 false},
        {"just the suffix",          {{1, "Net/ThemeName", "-dark"}},                         true},
        {"the preference",           {{0, "Gtk/ApplicationPreferDarkTheme", "", 1}},          true},
        {"the preference off",       {{0, "Gtk/ApplicationPreferDarkTheme", "", 0}},          false},
        {"light theme, preference",  {{1, "Net/ThemeName", "Adwaita"},
                                      {0, "Gtk/ApplicationPreferDarkTheme", "", 1}},          true},
        {"dark theme, no preference",{{0, "Gtk/ApplicationPreferDarkTheme", "", 0},
                                      {1, "Net/ThemeName", "Yaru-dark"}},                     true},
    };
    // clang-format on
    for (const auto& c : cases)
        for (bool msb : {false, true})
            EXPECT_EQ(settings_parse(fuzz::xsettings_bytes(c.settings, msb)).prefers_dark, c.dark) << c.what;
}

// The windows' scale: GTK's window scale first, else the resolution of the settings or of the
// server's resources as a whole multiple of 96 dpi; settings past any screen's count as none.
TEST(X11SettingsParse, TheWindowScaleComesFromTheScalingFactorOrTheResolution)
{
    // clang-format off
    const struct { const char* what; std::vector<XSettingEntry> settings; const char* resources; int scale; } cases[] = {
        {"nothing",                  {},                                              "",                    1},
        {"96 dpi",                   {{0, "Xft/DPI", "", 96 * 1024}},                 "",                    1},
        {"144 dpi",                  {{0, "Xft/DPI", "", 144 * 1024}},                "",                    1},
        {"168 dpi",                  {{0, "Xft/DPI", "", 168 * 1024}},                "",                    2},
        {"192 dpi",                  {{0, "Xft/DPI", "", 192 * 1024}},                "",                    2},
        {"288 dpi",                  {{0, "Xft/DPI", "", 288 * 1024}},                "",                    3},
        {"a negative resolution",    {{0, "Xft/DPI", "", static_cast<std::uint32_t>(-1024)}}, "",            1},
        {"no resolution (-1)",       {{0, "Xft/DPI", "", 0xFFFFFFFF}},                "",                    1},
        {"a huge resolution",        {{0, "Xft/DPI", "", 100000u * 1024}},            "",                    1},
        {"GTK's scale",              {{0, "Gdk/WindowScalingFactor", "", 2},
                                      {0, "Xft/DPI", "", 96 * 1024}},                 "",                    2},
        {"GTK's scale of 0",         {{0, "Gdk/WindowScalingFactor", "", 0},
                                      {0, "Xft/DPI", "", 192 * 1024}},                "",                    2},
        {"GTK's scale of 100",       {{0, "Gdk/WindowScalingFactor", "", 100}},       "",                    1},
        {"the resources' Xft.dpi",   {},                                  "Xft.antialias:\t1\nXft.dpi:\t192\n", 2},
        {"the last Xft.dpi",         {},                          "Xft.dpi: 192\nXcursor.size: 48\nXft.dpi:\t96", 1},
        {"a broken Xft.dpi",         {},                                              "Xft.dpi:\tmany\n",    1},
        {"the settings before it",   {{0, "Xft/DPI", "", 96 * 1024}},                 "Xft.dpi:\t192\n",     1},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(pm::x11::window_scale_for(settings_parse(fuzz::xsettings_bytes(c.settings, false)),
                                            pm::x11::resources_dpi(c.resources)),
                  c.scale)
            << c.what;
}

// The text scale beyond the window scale: the rest of the resolution, within 0.5 and 3.
TEST(X11SettingsParse, TheTextScaleIsTheResolutionBeyondTheWindowScale)
{
    // clang-format off
    const struct { const char* what; std::vector<XSettingEntry> settings; double scale; } cases[] = {
        {"nothing",         {},                                                      1.0},
        {"96 dpi",          {{0, "Xft/DPI", "", 96 * 1024}},                         1.0},
        {"144 dpi",         {{0, "Xft/DPI", "", 144 * 1024}},                        1.5},
        {"192 dpi (2x)",    {{0, "Xft/DPI", "", 192 * 1024}},                        1.0},
        {"168 dpi (2x)",    {{0, "Xft/DPI", "", 168 * 1024}},                        0.875},
        {"GTK's 2x at 96",  {{0, "Gdk/WindowScalingFactor", "", 2},
                             {0, "Xft/DPI", "", 96 * 1024}},                         0.5},
        {"30 dpi",          {{0, "Xft/DPI", "", 30 * 1024}},                         0.5},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(
            pm::x11::text_scale_for(settings_parse(fuzz::xsettings_bytes(c.settings, false)), std::nullopt), c.scale)
            << c.what;
}

}  // namespace
