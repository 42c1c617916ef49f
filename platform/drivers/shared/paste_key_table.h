// The key that pastes the clipboard in a window, by its class (X11: the class of WM_CLASS;
// Wayland: the app_id): Shift+Insert, or what a small table names for the windows that need
// another key.
#pragma once

#include <cstdint>
#include <string_view>

namespace pm {

struct PasteKeyChoice {
    bool ctrl = false;
    bool shift = true;
    std::uint32_t keysym = 0xff63;  // the key's level-one keysym (X and xkbcommon share the values): Insert
};

// The paste key of a window of class `window_class`: Shift+Insert unless the table names another.
PasteKeyChoice paste_key_for_class(std::string_view window_class);

}  // namespace pm
