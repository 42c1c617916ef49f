// Telling the palettes apart by two colours each: no two palettes share both.
#include "tests/e2e/ui/palette_probe.h"

#include "platform/core/control_support.h"

#include <cmath>
#include <cstdint>

namespace e2e {

namespace {

// Scales each channel of a 0xRRGGBB pixel to 0..1 and ignores the bits above. The tolerance of
// 0.02 is about 5 steps of 255, so slight rounding differences still match.
bool near(std::uint32_t px, const pm::Rgb& c)
{
    const double r = ((px >> 16) & 0xFF) / 255.0, g = ((px >> 8) & 0xFF) / 255.0, b = (px & 0xFF) / 255.0;
    return std::abs(c.r - r) < 0.02 && std::abs(c.g - g) < 0.02 && std::abs(c.b - b) < 0.02;
}

}  // namespace

std::optional<pm::ColorScheme> palette_shown(const Image& main)
{
    // Keeps both samples inside the image: at width 8 the menu bar is read at x 4, but a width
    // below 4 would put that sample outside.
    if (main.width < 8 || main.height < 8)
        return std::nullopt;
    const std::uint32_t list = main.pixel(main.width / 2, main.height / 2);
    const std::uint32_t menu_bar = main.pixel(main.width - 4, 4);
    for (pm::ColorScheme scheme : {pm::ColorScheme::Light, pm::ColorScheme::Dark, pm::ColorScheme::HighContrast}) {
        const pm::Theme& t = pm::theme_of(scheme);
        if (near(list, t.field) && near(menu_bar, t.menu_bar))
            return scheme;
    }
    return std::nullopt;
}

}  // namespace e2e
