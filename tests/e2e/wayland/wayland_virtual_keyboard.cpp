// A purpose-written keyboard for the Wayland tests: it gives the compositor a keymap of the
// layouts asked for, with one group active, and types keys through it, so that a test can type
// as a user of a Russian layout does (wtype sends a keymap of its own, Latin only).
//
// Usage: wayland_virtual_keyboard LAYOUTS GROUP KEY...
//   LAYOUTS  as xkb takes them ("ru,us"); GROUP the active one, from 0
//   KEY      a key name, with modifiers before it: "alt+f", "ctrl+c", "down", "return"; each
//            is followed by a pause of 300 ms
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* g = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g->seat)
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        g->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener k_registry = {on_global, on_global_remove};

// Key codes as wl_keyboard gives them (the kernel's, without xkb's offset of 8).
const std::map<std::string, uint32_t> k_keys = {
    {"ctrl", 29}, {"alt", 56},   {"shift", 42}, {"c", 46},      {"f", 33},
    {"v", 47},    {"down", 108}, {"up", 103},   {"return", 28}, {"escape", 1},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: wayland_virtual_keyboard LAYOUTS GROUP KEY...\n", stderr);
        return 2;
    }
    // 1. The keymap, as text in a sealed-off file the compositor maps.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", argv[1], "", ""};
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    if (!keymap) {
        std::fputs("wayland_virtual_keyboard: no such layouts\n", stderr);
        return 1;
    }
    const uint32_t group = static_cast<uint32_t>(std::stoul(argv[2]));
    const std::map<std::string, uint32_t> mod_masks = {
        {"ctrl", 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL)},
        {"alt", 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_ALT)},
        {"shift", 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT)},
    };
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size))
        return 1;

    // 2. The keyboard on the compositor's seat.
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 1;
    Globals g;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &k_registry, &g);
    wl_display_roundtrip(display);
    if (!g.seat || !g.manager)
        return 1;
    zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.manager, g.seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
    zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, group);
    wl_display_roundtrip(display);
    // sway hands a new keyboard's keymap to the focused program only when that keyboard is first
    // used; a key pressed now would race it. A no-op modifier change makes it the seat's keyboard
    // first, and the pause lets the keymap arrive (wtype's -s does the same for the other tests).
    zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, group);
    wl_display_roundtrip(display);
    usleep(200 * 1000);

    // 3. The keys: modifiers down, the key pressed and released, modifiers up.
    uint32_t time = 1;
    for (int i = 3; i < argc; ++i) {
        std::vector<std::string> parts;
        std::istringstream in(argv[i]);
        for (std::string part; std::getline(in, part, '+');)
            parts.push_back(part);
        uint32_t mods = 0;
        for (const std::string& part : parts) {
            if (!k_keys.count(part)) {
                std::fprintf(stderr, "wayland_virtual_keyboard: no key named %s\n", part.c_str());
                return 2;
            }
        }
        for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
            zwp_virtual_keyboard_v1_key(keyboard, time++, k_keys.at(parts[k]), WL_KEYBOARD_KEY_STATE_PRESSED);
            mods |= mod_masks.count(parts[k]) ? mod_masks.at(parts[k]) : 0;
            zwp_virtual_keyboard_v1_modifiers(keyboard, mods, 0, 0, group);
        }
        const uint32_t key = k_keys.at(parts.back());
        zwp_virtual_keyboard_v1_key(keyboard, time++, key, WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_key(keyboard, time++, key, WL_KEYBOARD_KEY_STATE_RELEASED);
        for (std::size_t k = parts.size() - 1; k-- > 0;)
            zwp_virtual_keyboard_v1_key(keyboard, time++, k_keys.at(parts[k]), WL_KEYBOARD_KEY_STATE_RELEASED);
        zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, group);
        wl_display_roundtrip(display);
        // A user's pace: a key that opens a menu has it shown before the next one comes, as
        // wtype's -s gives the other tests.
        usleep(300 * 1000);
    }
    zwp_virtual_keyboard_v1_destroy(keyboard);
    zwp_virtual_keyboard_manager_v1_destroy(g.manager);
    wl_seat_destroy(g.seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    close(fd);
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return 0;
}
