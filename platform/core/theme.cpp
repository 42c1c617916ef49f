// The palettes of the controls (light, dark, high contrast) and the colours of the API's colour
// indices.
#include "platform/core/control_support.h"
#include "platform/core/window_system.h"

namespace pm {

namespace {

constexpr Rgb rgb(int r, int g, int b) { return Rgb{r / 255.0, g / 255.0, b / 255.0}; }

// One palette a colour scheme, each field a row of the table: light, dark, high contrast.
// Every text is readable on what it is drawn on at WCAG AA (4.5:1), greyed text at 3:1 (the
// guidelines leave inactive controls out, but they are still to be read).
constexpr Theme k_light{
    .window = rgb(0xEF, 0xEF, 0xEF),
    .field = rgb(0xFF, 0xFF, 0xFF),
    .dialog = rgb(0xCC, 0xCC, 0xCC),
    .text = rgb(0x1E, 0x1E, 0x1E),
    .disabled_text = rgb(0x85, 0x85, 0x85),
    .selection = rgb(0x1C, 0x71, 0xD8),
    .selection_text = rgb(0xFF, 0xFF, 0xFF),
    .selection_unfocused = rgb(0xD0, 0xD8, 0xE4),
    .border = rgb(0xA8, 0xA8, 0xA8),
    .focus_ring = rgb(0x35, 0x84, 0xE4),
    .button = rgb(0xF8, 0xF8, 0xF8),
    .button_default_border = rgb(0x35, 0x84, 0xE4),
    .scrollbar_track = rgb(0xE8, 0xE8, 0xE8),
    .scrollbar_thumb = rgb(0xB4, 0xB4, 0xB4),
    .menu_bar = rgb(0xF4, 0xF4, 0xF4),
    .menu_highlight = rgb(0x1C, 0x71, 0xD8),
    .menu_highlight_text = rgb(0xFF, 0xFF, 0xFF),
};

constexpr Theme k_dark{
    .window = rgb(0x30, 0x30, 0x30),
    .field = rgb(0x1E, 0x1E, 0x1E),
    .dialog = rgb(0x38, 0x38, 0x38),
    .text = rgb(0xEE, 0xEE, 0xEE),
    .disabled_text = rgb(0x8A, 0x8A, 0x8A),
    .selection = rgb(0x1C, 0x71, 0xD8),
    .selection_text = rgb(0xFF, 0xFF, 0xFF),
    .selection_unfocused = rgb(0x3A, 0x4A, 0x60),
    .border = rgb(0x5A, 0x5A, 0x5A),
    .focus_ring = rgb(0x78, 0xAE, 0xED),
    .button = rgb(0x3C, 0x3C, 0x3C),
    .button_default_border = rgb(0x78, 0xAE, 0xED),
    .scrollbar_track = rgb(0x26, 0x26, 0x26),
    .scrollbar_thumb = rgb(0x6A, 0x6A, 0x6A),
    .menu_bar = rgb(0x2A, 0x2A, 0x2A),
    .menu_highlight = rgb(0x1C, 0x71, 0xD8),
    .menu_highlight_text = rgb(0xFF, 0xFF, 0xFF),
};

// Black on white, with the selection black: no colour carries anything on its own.
constexpr Theme k_high_contrast{
    .window = rgb(0xFF, 0xFF, 0xFF),
    .field = rgb(0xFF, 0xFF, 0xFF),
    .dialog = rgb(0xFF, 0xFF, 0xFF),
    .text = rgb(0x00, 0x00, 0x00),
    .disabled_text = rgb(0x5C, 0x5C, 0x5C),
    .selection = rgb(0x00, 0x00, 0x00),
    .selection_text = rgb(0xFF, 0xFF, 0xFF),
    .selection_unfocused = rgb(0xC0, 0xC0, 0xC0),
    .border = rgb(0x00, 0x00, 0x00),
    .focus_ring = rgb(0x00, 0x00, 0x00),
    .button = rgb(0xFF, 0xFF, 0xFF),
    .button_default_border = rgb(0x00, 0x00, 0x00),
    .scrollbar_track = rgb(0xFF, 0xFF, 0xFF),
    .scrollbar_thumb = rgb(0x00, 0x00, 0x00),
    .menu_bar = rgb(0xFF, 0xFF, 0xFF),
    .menu_highlight = rgb(0x00, 0x00, 0x00),
    .menu_highlight_text = rgb(0xFF, 0xFF, 0xFF),
};

// CLR_* index, colour: the window system's indexed colours. CLR_BACKGROUND, CLR_DEFAULT and
// CLR_PALEGRAY (the dialogs' fill) are the theme's and not in the table.
struct IndexedColour {
    LONG index;
    Rgb colour;
};
constexpr IndexedColour k_indexed[] = {
    {CLR_WHITE, rgb(0xFF, 0xFF, 0xFF)},    {CLR_BLACK, rgb(0x00, 0x00, 0x00)},
    {CLR_BLUE, rgb(0x00, 0x00, 0xFF)},     {CLR_RED, rgb(0xFF, 0x00, 0x00)},
    {CLR_PINK, rgb(0xFF, 0x00, 0xFF)},     {CLR_GREEN, rgb(0x00, 0xFF, 0x00)},
    {CLR_CYAN, rgb(0x00, 0xFF, 0xFF)},     {CLR_YELLOW, rgb(0xFF, 0xFF, 0x00)},
    {CLR_NEUTRAL, rgb(0x00, 0x00, 0x00)},  {CLR_DARKGRAY, rgb(0x80, 0x80, 0x80)},
    {CLR_DARKBLUE, rgb(0x00, 0x00, 0x80)}, {CLR_DARKRED, rgb(0x80, 0x00, 0x00)},
    {CLR_DARKPINK, rgb(0x80, 0x00, 0x80)}, {CLR_DARKGREEN, rgb(0x00, 0x80, 0x00)},
    {CLR_DARKCYAN, rgb(0x00, 0x80, 0x80)}, {CLR_BROWN, rgb(0x80, 0x80, 0x00)},
    {CLR_TRUE, rgb(0xFF, 0xFF, 0xFF)},     {CLR_FALSE, rgb(0x00, 0x00, 0x00)},
};

}  // namespace

const Theme& theme_of(ColorScheme scheme)
{
    switch (scheme) {
    case ColorScheme::Dark: return k_dark;
    case ColorScheme::HighContrast: return k_high_contrast;
    case ColorScheme::Light: break;
    }
    return k_light;
}

const Theme& theme()
{
    const WindowSystem* ws = WindowSystem::get();
    return theme_of(ws ? ws->color_scheme() : ColorScheme::Light);
}

void set_source(cairo_t* cr, const Rgb& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

Rgb color_from_index(LONG clr)
{
    const Theme& t = theme();
    switch (clr) {
    case CLR_BACKGROUND: return t.window;
    case CLR_DEFAULT: return t.text;
    case CLR_PALEGRAY: return t.dialog;
    default: break;
    }
    for (const auto& entry : k_indexed)
        if (entry.index == clr)
            return entry.colour;
    return t.text;
}

}  // namespace pm
