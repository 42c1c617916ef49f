// A global hotkey grabbed on the root window, in every state of the lock modifiers.
#include "platform/drivers/x11/x11_hotkey.h"

#include "platform/drivers/x11/connection/x11_error_trap.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace pm::x11 {

namespace {

struct ModifierName {
    const char* name;
    unsigned int mask;
};

// clang-format off
// The modifier names a hotkey may use, lower case.
const ModifierName k_modifier_names[] = {
    // name       mask
    {"shift",     ShiftMask},
    {"ctrl",      ControlMask},
    {"control",   ControlMask},
    {"alt",       Mod1Mask},
    {"mod1",      Mod1Mask},
    {"super",     Mod4Mask},
    {"win",       Mod4Mask},
    {"mod4",      Mod4Mask},
};
// clang-format on

std::string lower(std::string_view text)
{
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return s;
}

// The modifier bit that carries Num Lock, read from the server's modifier map; 0 when none does.
unsigned int num_lock_mask(Display* d)
{
    const KeyCode num_lock = XKeysymToKeycode(d, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(d);
    unsigned int mask = 0;
    if (map && num_lock) {
        for (int modifier = 0; modifier < 8 && !mask; ++modifier)
            for (int k = 0; k < map->max_keypermod; ++k)
                if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock)
                    mask = 1u << modifier;
    }
    if (map)
        XFreeModifiermap(map);
    return mask;
}

// The key's keysym: the name as written ("F12", "space"), else in lower case ("V" -> "v").
KeySym key_sym(std::string_view name)
{
    const std::string exact(name);
    KeySym sym = XStringToKeysym(exact.c_str());
    if (sym == NoSymbol)
        sym = XStringToKeysym(lower(name).c_str());
    return sym;
}

}  // namespace

std::optional<Hotkey> hotkey_parse(Display* display, std::string_view text)
{
    Hotkey key;
    // 1. Every part before the last '+' is a modifier.
    std::size_t start = 0;
    for (std::size_t plus = text.find('+'); plus != std::string_view::npos; plus = text.find('+', start)) {
        const std::string name = lower(text.substr(start, plus - start));
        const auto* found = std::find_if(std::begin(k_modifier_names), std::end(k_modifier_names),
                                         [&](const ModifierName& m) { return name == m.name; });
        if (found == std::end(k_modifier_names))
            return std::nullopt;
        key.modifiers |= found->mask;
        start = plus + 1;
    }
    // 2. The last part is the key.
    const KeySym sym = key_sym(text.substr(start));
    if (sym == NoSymbol)
        return std::nullopt;
    key.keycode = XKeysymToKeycode(display, sym);
    if (key.keycode == 0)
        return std::nullopt;
    key.num_lock = num_lock_mask(display);
    return key;
}

bool hotkey_grab(Connection& c, const Hotkey& key)
{
    const unsigned int locks[] = {0, LockMask, key.num_lock, LockMask | key.num_lock};
    // A grab another client holds fails with BadAccess, which arrives later: the trap syncs.
    ErrorTrap trap(c.display);
    for (unsigned int lock : locks)
        XGrabKey(c.display, key.keycode, key.modifiers | lock, c.root, False, GrabModeAsync, GrabModeAsync);
    if (!trap.failed())
        return true;
    for (unsigned int lock : locks)
        XUngrabKey(c.display, key.keycode, key.modifiers | lock, c.root);
    return false;
}

bool hotkey_matches(const Hotkey& key, const XKeyEvent& e)
{
    const unsigned int relevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
    return e.type == KeyPress && e.keycode == key.keycode && (e.state & relevant) == key.modifiers;
}

}  // namespace pm::x11
