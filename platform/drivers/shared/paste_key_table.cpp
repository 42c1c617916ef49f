// The paste key table: Shift+Insert, which toolkits (GTK, Qt, Motif, Java) and xterm paste on, and
// the windows that need another key.
#include "platform/drivers/shared/paste_key_table.h"

namespace pm {

namespace {

constexpr std::uint32_t k_keysym_v = 0x0076;

// A window class and the key that pastes the clipboard there.
struct ClassKey {
    std::string_view window_class;  // compared exactly
    PasteKeyChoice key;
};

// clang-format off
// Terminals whose clipboard paste is Ctrl+Shift+V: their Shift+Insert pastes the primary
// selection, which holds the text only for a moment on X11 and not at all on Wayland, so the
// clipboard's own key is the surer one.
const ClassKey k_class_keys[] = {
    // window class               ctrl   shift  key
    {"kitty",                     {true, true,  k_keysym_v}},
    {"Alacritty",                 {true, true,  k_keysym_v}},
    {"org.wezfurlong.wezterm",    {true, true,  k_keysym_v}},
    {"st-256color",               {true, true,  k_keysym_v}},
    {"foot",                      {true, true,  k_keysym_v}},
    {"footclient",                {true, true,  k_keysym_v}},
};
// clang-format on

}  // namespace

PasteKeyChoice paste_key_for_class(std::string_view window_class)
{
    for (const ClassKey& row : k_class_keys)
        if (row.window_class == window_class)
            return row.key;
    return PasteKeyChoice{};
}

}  // namespace pm
