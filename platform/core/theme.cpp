// The light theme of the controls and the colours of the API's colour indices.
#include "platform/core/control_support.h"

namespace pm {

namespace {

constexpr Rgb rgb(int r, int g, int b) { return Rgb{r / 255.0, g / 255.0, b / 255.0}; }

// Calm, light, close to the desktops it runs on.
constexpr Theme k_theme{
    .window = rgb(0xEF, 0xEF, 0xEF),
    .field = rgb(0xFF, 0xFF, 0xFF),
    .text = rgb(0x1E, 0x1E, 0x1E),
    .disabled_text = rgb(0x9A, 0x9A, 0x9A),
    .selection = rgb(0x35, 0x84, 0xE4),
    .selection_text = rgb(0xFF, 0xFF, 0xFF),
    .selection_unfocused = rgb(0xD0, 0xD8, 0xE4),
    .border = rgb(0xA8, 0xA8, 0xA8),
    .focus_ring = rgb(0x35, 0x84, 0xE4),
    .button = rgb(0xF8, 0xF8, 0xF8),
    .button_default_border = rgb(0x35, 0x84, 0xE4),
    .scrollbar_track = rgb(0xE8, 0xE8, 0xE8),
    .scrollbar_thumb = rgb(0xB4, 0xB4, 0xB4),
    .menu_bar = rgb(0xF4, 0xF4, 0xF4),
    .menu_highlight = rgb(0x35, 0x84, 0xE4),
    .menu_highlight_text = rgb(0xFF, 0xFF, 0xFF),
};

// CLR_* index, colour: the window system's sixteen indexed colours (CLR_BACKGROUND is the window
// colour of the theme).
struct IndexedColour {
    LONG index;
    Rgb colour;
};
constexpr IndexedColour k_indexed[] = {
    {CLR_WHITE, rgb(0xFF, 0xFF, 0xFF)},
    {CLR_BLACK, rgb(0x00, 0x00, 0x00)},
    {CLR_BACKGROUND, k_theme.window},
    {CLR_BLUE, rgb(0x00, 0x00, 0xFF)},
    {CLR_RED, rgb(0xFF, 0x00, 0x00)},
    {CLR_PINK, rgb(0xFF, 0x00, 0xFF)},
    {CLR_GREEN, rgb(0x00, 0xFF, 0x00)},
    {CLR_CYAN, rgb(0x00, 0xFF, 0xFF)},
    {CLR_YELLOW, rgb(0xFF, 0xFF, 0x00)},
    {CLR_NEUTRAL, rgb(0x00, 0x00, 0x00)},
    {CLR_DARKGRAY, rgb(0x80, 0x80, 0x80)},
    {CLR_DARKBLUE, rgb(0x00, 0x00, 0x80)},
    {CLR_DARKRED, rgb(0x80, 0x00, 0x00)},
    {CLR_DARKPINK, rgb(0x80, 0x00, 0x80)},
    {CLR_DARKGREEN, rgb(0x00, 0x80, 0x00)},
    {CLR_DARKCYAN, rgb(0x00, 0x80, 0x80)},
    {CLR_BROWN, rgb(0x80, 0x80, 0x00)},
    {CLR_PALEGRAY, rgb(0xCC, 0xCC, 0xCC)},
    {CLR_DEFAULT, k_theme.text},
    {CLR_TRUE, rgb(0xFF, 0xFF, 0xFF)},
    {CLR_FALSE, rgb(0x00, 0x00, 0x00)},
};

}  // namespace

const Theme& theme() { return k_theme; }

void set_source(cairo_t* cr, const Rgb& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

Rgb color_from_index(LONG clr)
{
    for (const auto& entry : k_indexed)
        if (entry.index == clr)
            return entry.colour;
    return k_theme.text;
}

}  // namespace pm
