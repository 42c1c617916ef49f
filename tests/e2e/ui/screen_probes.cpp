// Pixel probes for the end-to-end tests.
#include "tests/e2e/ui/screen_probes.h"

#include <algorithm>

#include <map>

namespace e2e {

namespace {

// Integer-weighted brightness from 0 (black) to 255 (white), since the weights add up to 1000. The
// top byte of the pixel is ignored. Pure red gives 255 * 299 / 1000 = 76, which counts as dark
// below.
int luminance(std::uint32_t px)
{
    const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
    return (r * 299 + g * 587 + b * 114) / 1000;
}

std::uint32_t most_common(const Image& image)
{
    std::map<std::uint32_t, int> counts;
    for (auto px : image.pixels)
        ++counts[px];
    std::uint32_t best = 0;
    int best_count = -1;
    // The map iterates in ascending pixel order and the comparison is strict, so a tie goes to the
    // smallest value. An image without pixels yields 0.
    for (const auto& [px, n] : counts) {
        if (n > best_count) {
            best = px;
            best_count = n;
        }
    }
    return best;
}

}  // namespace

std::vector<Band> find_bands(const Image& image, int margin, int min_height)
{
    const std::uint32_t background = most_common(image);
    const int width = image.width - 2 * margin;
    std::vector<Band> bands;
    Band current;
    bool open = false;
    int differing_in_band = 0;
    // `y` is the first row past the band, so the height needs no + 1.
    auto close = [&](int y) {
        current.height = y - current.top;
        // With 100 columns compared and a height of 10, more than 500 differing pixels make a
        // highlight.
        current.highlighted = differing_in_band > current.height * width / 2;
        if (current.height >= min_height)
            bands.push_back(current);
        open = false;
    };
    for (int y = 0; y < image.height; ++y) {
        int differing = 0;
        bool dark = false, white = false;
        for (int x = margin; x < image.width - margin; ++x) {
            const auto px = image.pixel(x, y);
            if (px == background)
                continue;
            ++differing;
            const int l = luminance(px);
            dark = dark || l < 100;
            white = white || l > 235;
        }
        // A single row of pure background is enough to end a band.
        if (differing == 0) {
            if (open)
                close(y);
            continue;
        }
        if (!open) {
            current = Band{y, 0, false, false};
            differing_in_band = 0;
            open = true;
        }
        differing_in_band += differing;
        // Provisional: dark and white are merged here, because whether the band is highlighted is
        // known only once it closes.
        current.dark_text = current.dark_text || dark || white;
    }
    // A band touching the last row has no background row after it to close it.
    if (open)
        close(image.height);
    // White counts as text only on a highlight bar; elsewhere it is the background's kin.
    for (auto& b : bands) {
        if (!b.highlighted) {
            b.dark_text = false;
            for (int y = b.top; y < b.top + b.height && !b.dark_text; ++y)
                for (int x = margin; x < image.width - margin && !b.dark_text; ++x)
                    b.dark_text = luminance(image.pixel(x, y)) < 100;
        }
    }
    return bands;
}

std::vector<bool> menu_item_states(const Image& menu)
{
    std::vector<bool> states;
    // Bands under the default minimum height add no entry, so indexes count text items, not
    // separators.
    for (const auto& band : find_bands(menu, 4))
        states.push_back(band.dark_text);
    return states;
}

int ravlet_list_rows(XSession& session, XWindow main)
{
    auto g = session.geometry(main);
    if (!g)
        return -1;
    const int menu_bar = 30;
    auto image = session.capture({g->x + 2, g->y + menu_bar, g->width - 24, g->height - menu_bar - 4});
    // A readable but blank list gives 0, distinct from the -1 of a failed capture.
    return image ? static_cast<int>(find_bands(*image, 4).size()) : -1;
}

XWindow open_pull_down(XSession& session)
{
    for (XWindow w : session.override_redirect_windows()) {
        const auto types = session.atom_list(w, "_NET_WM_WINDOW_TYPE");
        if (std::find(types.begin(), types.end(), "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU") != types.end())
            return w;
    }
    return 0;
}

}  // namespace e2e
