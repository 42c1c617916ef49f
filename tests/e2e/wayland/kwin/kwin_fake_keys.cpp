// A keyboard for the tests on KWin, which offers no virtual keyboard to clients (wtype needs
// one) but has its own fake input: it presses each key given, modifiers first, to whichever
// window has the focus, as a keyboard would. Keys are evdev key codes, so they are what a
// keyboard sends whatever the layout.
//
// Usage: kwin_fake_keys KEY...
//   KEY  a key name, with modifiers before it: "down", "ctrl+c", "f5", "return"; each is followed
//        by a pause of 300 ms. With no KEY it only checks that the fake input is offered.
// Ends with 0 when every key was sent, 2 without a compositor, 3 without its fake input, 4 on
// an unknown key name.
#include "fake-input-client-protocol.h"

#include <linux/input-event-codes.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The version that brought keyboard_key.
constexpr std::uint32_t k_fake_input_version = 4;

org_kde_kwin_fake_input* g_fake_input = nullptr;

void on_global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= k_fake_input_version)
        g_fake_input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, k_fake_input_version));
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener k_registry = {on_global, on_global_remove};

const std::map<std::string, std::uint32_t> k_codes = {
    {"ctrl", KEY_LEFTCTRL}, {"shift", KEY_LEFTSHIFT},
    {"alt", KEY_LEFTALT},   {"down", KEY_DOWN},
    {"up", KEY_UP},         {"return", KEY_ENTER},
    {"escape", KEY_ESC},    {"delete", KEY_DELETE},
    {"f2", KEY_F2},         {"f5", KEY_F5},
    {"c", KEY_C},           {"f", KEY_F},
    {"a", KEY_A},           {"x", KEY_X},
    {"home", KEY_HOME},     {"end", KEY_END},
};

// "ctrl+c" as its codes, modifiers first; empty for an unknown name.
std::vector<std::uint32_t> codes_of(const std::string& chord)
{
    std::vector<std::uint32_t> codes;
    std::size_t from = 0;
    for (;;) {
        const std::size_t plus = chord.find('+', from);
        auto found = k_codes.find(chord.substr(from, plus == std::string::npos ? std::string::npos : plus - from));
        if (found == k_codes.end())
            return {};
        codes.push_back(found->second);
        if (plus == std::string::npos)
            return codes;
        from = plus + 1;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "kwin_fake_keys: no compositor\n");
        return 2;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &k_registry, nullptr);
    wl_display_roundtrip(display);
    if (!g_fake_input) {
        std::fprintf(stderr, "kwin_fake_keys: the compositor offers no fake input\n");
        return 3;
    }
    org_kde_kwin_fake_input_authenticate(g_fake_input, "ravlet tests", "types the keys of end-to-end tests");
    for (int i = 1; i < argc; ++i) {
        const std::vector<std::uint32_t> codes = codes_of(argv[i]);
        if (codes.empty()) {
            std::fprintf(stderr, "kwin_fake_keys: unknown key %s\n", argv[i]);
            return 4;
        }
        for (std::uint32_t code : codes)
            org_kde_kwin_fake_input_keyboard_key(g_fake_input, code, WL_KEYBOARD_KEY_STATE_PRESSED);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            org_kde_kwin_fake_input_keyboard_key(g_fake_input, *code, WL_KEYBOARD_KEY_STATE_RELEASED);
        if (wl_display_roundtrip(display) < 0)
            return 2;
        usleep(300 * 1000);
    }
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(g_fake_input));
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
