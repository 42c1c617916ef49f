// The paste key of an X window, and the key sent through XTest, found through the current keymap.
#include "platform/drivers/x11/x11_paste_keys.h"

#include "platform/drivers/shared/paste_key_table.h"
#include "platform/drivers/x11/connection/x11_error_trap.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace pm::x11 {

namespace {

// The modifiers that change what a key means to its receiver.
constexpr unsigned int k_meaningful_mods = ShiftMask | ControlMask | Mod1Mask | Mod4Mask | Mod5Mask;

// The keyboard's state: the modifiers held now and the groups, from XKB when the server has it.
struct KeyboardState {
    unsigned int held = 0;  // modifiers of keys held down
    int group = 0;          // the effective group
    int locked_group = 0;   // the group to lock again afterwards
    bool xkb = false;
};

KeyboardState keyboard_state(Display* display)
{
    KeyboardState out;
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
        out.held = state.base_mods;
        out.group = state.group;
        out.locked_group = state.locked_group;
        out.xkb = true;
        return out;
    }
    // Without XKB: the core pointer query reports the modifier state, no groups.
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask))
        out.held = mask;
    return out;
}

// The group to lock for `keycode` to give `keysym` at its first level; -1 when the effective
// group gives it already (or the key has one group only, which serves every group).
int group_for(Display* display, KeyCode keycode, KeySym keysym, const KeyboardState& state)
{
    if (!state.xkb || XkbKeycodeToKeysym(display, keycode, state.group, 0) == keysym)
        return -1;
    int groups = 0;
    int found = -1;
    for (int g = 0; g < XkbNumKbdGroups; ++g) {
        const KeySym sym = XkbKeycodeToKeysym(display, keycode, g, 0);
        if (sym == NoSymbol)
            continue;
        ++groups;
        if (sym == keysym && found < 0)
            found = g;
    }
    return groups <= 1 ? -1 : found;
}

KeyCode modifier_key(Display* display, unsigned int mask)
{
    return XKeysymToKeycode(display, mask == ShiftMask ? XK_Shift_L : XK_Control_L);
}

}  // namespace

PasteKey paste_key_for(Display* display, Window target)
{
    XClassHint hint{};
    ErrorTrap trap(display);
    const bool named = XGetClassHint(display, target, &hint) != 0;
    const PasteKeyChoice choice = paste_key_for_class(named && hint.res_class ? hint.res_class : "");
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return PasteKey{(choice.ctrl ? ControlMask : 0u) | (choice.shift ? ShiftMask : 0u), choice.keysym};
}

bool paste_key_blocked(Display* display, const PasteKey& key)
{
    const KeyboardState state = keyboard_state(display);
    return (state.held & k_meaningful_mods & ~key.modifiers) != 0;
}

bool paste_send_key(Display* display, const PasteKey& key)
{
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor))
        return false;
    // 1. The keys, by the current map: a layout may put them anywhere.
    const KeyCode keycode = XKeysymToKeycode(display, key.keysym);
    if (keycode == 0)
        return false;
    const KeyboardState state = keyboard_state(display);
    std::vector<KeyCode> modifiers;
    for (unsigned int mask : {ControlMask, ShiftMask}) {
        // A modifier the user holds already (Shift of Shift+Enter) is not pressed again, nor
        // released under the user's finger.
        if (!(key.modifiers & mask) || (state.held & mask))
            continue;
        const KeyCode code = modifier_key(display, mask);
        if (code == 0)
            return false;
        modifiers.push_back(code);
    }
    // 2. A symbol only in another group: that group for the moment of the key. The server stamps
    //    each key event with the state it has when the event is made, so the group can go back
    //    at once.
    const int group = group_for(display, keycode, key.keysym, state);
    if (group >= 0)
        XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned int>(group));
    // 3. Modifiers down, the key down and up, modifiers up, in the order a user types them.
    for (KeyCode code : modifiers)
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    for (auto code = modifiers.rbegin(); code != modifiers.rend(); ++code)
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    if (group >= 0)
        XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned int>(state.locked_group));
    XFlush(display);
    return true;
}

}  // namespace pm::x11
