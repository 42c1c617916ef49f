// The palettes: every text is readable on what it is drawn on, in each colour scheme, by the
// contrast ratio of the Web Content Accessibility Guidelines (AA: 4.5:1 for text; 3:1 for greyed
// text and for the focus ring, which the controls draw as the only sign of the focus).
#include "platform/core/control_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const pm::Rgb& c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }

double contrast(const pm::Rgb& a, const pm::Rgb& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Pair {
    const char* what;
    pm::Rgb pm::Theme::*ink;
    pm::Rgb pm::Theme::*ground;
    double least;
};

// What the controls draw on what: ink, ground, the least ratio.
const Pair k_pairs[] = {
    {"text on a window", &pm::Theme::text, &pm::Theme::window, 4.5},
    {"text in a list or an edit", &pm::Theme::text, &pm::Theme::field, 4.5},
    {"text on a dialog's fill", &pm::Theme::text, &pm::Theme::dialog, 4.5},
    {"a button's text", &pm::Theme::text, &pm::Theme::button, 4.5},
    {"a menu's text", &pm::Theme::text, &pm::Theme::menu_bar, 4.5},
    {"the selected item, focused", &pm::Theme::selection_text, &pm::Theme::selection, 4.5},
    {"the selected item, not focused", &pm::Theme::text, &pm::Theme::selection_unfocused, 4.5},
    {"the highlighted menu item", &pm::Theme::menu_highlight_text, &pm::Theme::menu_highlight, 4.5},
    {"greyed text on a window", &pm::Theme::disabled_text, &pm::Theme::window, 3.0},
    {"greyed text in a list", &pm::Theme::disabled_text, &pm::Theme::field, 3.0},
    {"a greyed menu item", &pm::Theme::disabled_text, &pm::Theme::menu_bar, 3.0},
    {"the focus ring in a list", &pm::Theme::focus_ring, &pm::Theme::field, 3.0},
    {"a default button's border", &pm::Theme::button_default_border, &pm::Theme::window, 3.0},
};

TEST(ThemeContrast, EveryTextOfEveryPaletteMeetsItsLeastRatio)
{
    const std::pair<const char*, pm::ColorScheme> schemes[] = {
        {"light", pm::ColorScheme::Light},
        {"dark", pm::ColorScheme::Dark},
        {"high contrast", pm::ColorScheme::HighContrast},
    };
    for (const auto& [name, scheme] : schemes) {
        const pm::Theme& t = pm::theme_of(scheme);
        for (const Pair& p : k_pairs)
            EXPECT_GE(contrast(t.*p.ink, t.*p.ground), p.least) << name << ": " << p.what;
    }
}

TEST(ThemeContrast, TheHighContrastPaletteGivesTextTheMostThereIs)
{
    const pm::Theme& t = pm::theme_of(pm::ColorScheme::HighContrast);
    EXPECT_GE(contrast(t.text, t.field), 20.0);
    EXPECT_GE(contrast(t.selection_text, t.selection), 20.0);
}

}  // namespace
