// Key, button, wheel and motion translation.
#include "platform/drivers/x11/x11_input.h"

#include "platform/drivers/shared/driver_keys.h"
#include "platform/drivers/x11/connection/x11_error_trap.h"
#include "platform/drivers/x11/x11_im_server.h"
#include "platform/drivers/x11/x11_windows.h"

#include "platform/pm.h"
#include "platform/text/utf8.h"

#include <X11/XKBlib.h>
#include <X11/Xlocale.h>
#include <X11/Xutil.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pm::x11 {

namespace {

// The code points of the valid characters of UTF-8 text; invalid bytes are dropped.
std::u32string decode_utf8(const char* s, int length)
{
    std::u32string out;
    const std::string_view text(s, length > 0 ? static_cast<std::size_t>(length) : 0);
    utf8_for_each_char(text, [&](char32_t cp) { out.push_back(cp); });
    return out;
}

bool is_control(char32_t cp) { return is_control_code_point(cp); }

bool is_latin(KeySym keysym) { return is_latin_keysym(static_cast<std::uint32_t>(keysym)); }

// The Latin keysym of a key at `level` (0 unshifted, 1 shifted): from the first keyboard group
// that has one, NoSymbol when none has. Shortcuts and mnemonics name Latin letters; with a
// Cyrillic or Greek layout active the same physical key still stands for them.
KeySym latin_keysym(Display* display, unsigned int keycode, int level)
{
    for (int group = 0; group < XkbNumKbdGroups; ++group) {
        const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), group, level);
        if (is_latin(keysym))
            return keysym;
    }
    return NoSymbol;
}

// The text and keysym of a key press: through the input context when there is one.
std::u32string lookup_press(XIC ic, XKeyEvent& e, KeySym& keysym)
{
    keysym = NoSymbol;
    char buffer[64];
    if (!ic) {
        const int n = XLookupString(&e, buffer, sizeof buffer, &keysym, nullptr);
        // Without an input method the bytes are Latin-1; the keysym says more for the rest.
        std::u32string text;
        if (const char32_t cp = input_code_point(keysym))
            text.push_back(cp);
        else
            for (int i = 0; i < n; ++i)
                text.push_back(static_cast<unsigned char>(buffer[i]));
        return text;
    }
    Status status = 0;
    int n = Xutf8LookupString(ic, &e, buffer, sizeof buffer, &keysym, &status);
    std::string big;
    if (status == XBufferOverflow) {
        big.resize(static_cast<std::size_t>(n) + 1);
        n = Xutf8LookupString(ic, &e, big.data(), n + 1, &keysym, &status);
    }
    if (status != XLookupKeySym && status != XLookupBoth)
        keysym = NoSymbol;
    if (status != XLookupChars && status != XLookupBoth)
        return {};
    return decode_utf8(big.empty() ? buffer : big.data(), n);
}

}  // namespace

std::uint16_t input_shift_flags(unsigned int state)
{
    std::uint16_t flags = 0;
    if (state & ShiftMask)
        flags |= KC_SHIFT;
    if (state & ControlMask)
        flags |= KC_CTRL;
    if (state & Mod1Mask)
        flags |= KC_ALT;
    return flags;
}

VirtualKey input_virtual_key(KeySym keysym) { return keysym_virtual_key(static_cast<std::uint32_t>(keysym)); }

char32_t input_code_point(KeySym keysym) { return keysym_code_point(static_cast<std::uint32_t>(keysym)); }

namespace {

// Whether the input method may be talked to: Xlib's own always, a server while it answers.
// A server that stopped answering once is not asked again.
bool im_usable(Connection& c, InputState& s)
{
    if (display_lost() || s.im_server_stalled)
        return false;
    if (s.im_server == None || im_server_answers(c, s.im_server))
        return true;
    s.im_server_stalled = true;
    std::fprintf(stderr, "ravlet: the input method stopped answering; typing without it\n");
    return false;
}

}  // namespace

bool input_keys_to_method(Connection& c, InputState& s) { return im_usable(c, s); }

void input_start(Connection& c)
{
    // Text input follows the user's locale (dead keys, compose, UTF-8 from the input method).
    // Only the character type: numbers keep the C locale. Set now, before pango first lays
    // text out (it picks fonts by the locale's language); Xlib's own locale tables wait for the
    // input method (input_open).
    std::setlocale(LC_CTYPE, "");
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(c.display, True, &detectable);
}

bool input_open(Connection& c, InputState& s)
{
    s.opened = true;
    if (!XSupportsLocale())
        std::setlocale(LC_CTYPE, "C.UTF-8");
    XSetLocaleModifiers("");
    // 1. A server that does not answer would hold XOpenIM for ever: Xlib's own input instead.
    s.im_server = im_server_selection(c);
    if (s.im_server != None && !im_server_answers(c, s.im_server)) {
        std::fprintf(stderr, "ravlet: the input method does not answer; typing without it\n");
        XSetLocaleModifiers("@im=none");
        s.im_server = None;
    }
    s.im = XOpenIM(c.display, nullptr, nullptr, nullptr);
    if (!s.im) {
        // 2. The configured input method is not running: Xlib's own still does dead keys and
        //    compose from the locale's tables.
        XSetLocaleModifiers("@im=none");
        s.im_server = None;
        s.im = XOpenIM(c.display, nullptr, nullptr, nullptr);
    }
    return s.im != nullptr;
}

void input_close(Connection& c, InputState& s)
{
    if (s.im && im_usable(c, s))
        XCloseIM(s.im);
    s.im = nullptr;
}

XIC input_create_context(Connection& c, InputState& s, Window w)
{
    if (!s.im || !im_usable(c, s))
        return nullptr;
    XIC ic = XCreateIC(s.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w, XNFocusWindow, w,
                       nullptr);
    if (!ic)
        return nullptr;
    long filter = 0;
    if (!XGetICValues(ic, XNFilterEvents, &filter, nullptr) && filter)
        XSelectInput(c.display, w, k_surface_events | filter);
    return ic;
}

void input_destroy_context(Connection& c, InputState& s, XIC ic)
{
    if (ic && im_usable(c, s))
        XDestroyIC(ic);
}

void input_key(InputState& s, XIC ic, XKeyEvent& e, SurfaceId id, std::vector<DriverEvent>& out)
{
    auto& slot = s.keys[e.keycode & 0xFF];
    DriverEvent base;
    base.kind = DriverEvent::Kind::Key;
    base.surface = id;
    base.scancode = static_cast<std::uint8_t>(e.keycode);
    base.key_flags = static_cast<std::uint16_t>(input_shift_flags(e.state) | (e.keycode ? KC_SCANCODE : 0));

    if (e.type == KeyRelease) {
        // 1. A release repeats what its press gave; one whose press we never saw (it went to
        //    another window) says only which key it was.
        DriverEvent up = slot.down ? slot.event : base;
        if (!slot.down) {
            const KeySym keysym = XLookupKeysym(&e, 0);
            if (const auto vk = input_virtual_key(keysym); vk.vkey) {
                up.key_flags |= KC_VIRTUALKEY;
                up.vkey = vk.vkey;
            }
        }
        up.key_flags = static_cast<std::uint16_t>((up.key_flags & ~(KC_SHIFT | KC_CTRL | KC_ALT)) |
                                                  input_shift_flags(e.state) | KC_KEYUP | KC_PREVDOWN);
        slot.down = false;
        out.push_back(up);
        return;
    }

    // 2. A press: the input method's text and keysym. A press of a key already down is the
    //    server's auto-repeat (there is no release in between once it is detectable).
    KeySym keysym = NoSymbol;
    // A context of a server that stopped answering is not used any more: its keys are looked up
    // as without an input method.
    std::u32string text = lookup_press(s.im_server_stalled ? nullptr : ic, e, keysym);
    if (e.keycode && slot.down)
        base.key_flags |= KC_PREVDOWN;
    // The input method commits what it composed (dead key, compose sequence) in an event of its
    // own, without a key: the text is a composite and has no scan code.
    if (!e.keycode && !text.empty())
        base.key_flags |= KC_COMPOSITE;

    // 3. Keys of the table: the virtual key and the one character the table gives them.
    if (const auto vk = input_virtual_key(keysym); vk.vkey) {
        DriverEvent ev = base;
        ev.key_flags |= KC_VIRTUALKEY;
        ev.vkey = vk.vkey;
        if (vk.ch) {
            ev.key_flags |= KC_CHAR;
            ev.ch = vk.ch;
        }
        out.push_back(ev);
    } else {
        // 4. With Ctrl or Alt, the key's Latin character (the drivers' shortcut policy).
        if (e.keycode) {
            const ShortcutModifiers mods{(e.state & ControlMask) != 0, (e.state & Mod1Mask) != 0,
                                         (e.state & ShiftMask) != 0};
            const auto shortcut = shortcut_character(
                mods, text.empty() ? 0 : text.front(),
                [&](int level) { return static_cast<std::uint32_t>(latin_keysym(e.display, e.keycode, level)); },
                [&] { return static_cast<std::uint32_t>(XLookupKeysym(&e, 0)); });
            if (shortcut)
                text = *shortcut ? std::u32string(1, *shortcut) : std::u32string();
        }
        // The key's characters in the other groups, for mnemonics named in another layout.
        if (e.keycode)
            base.other_groups = other_group_chars(
                XkbNumKbdGroups, XkbGroupForCoreState(e.state), text.empty() ? 0 : text.front(), [&](int group) {
                    return static_cast<std::uint32_t>(
                        XkbKeycodeToKeysym(e.display, static_cast<KeyCode>(e.keycode), group, 0));
                });
        const std::size_t before = out.size();
        for (char32_t cp : text) {
            if (is_control(cp))
                continue;
            DriverEvent ev = base;
            ev.key_flags |= KC_CHAR;
            ev.ch = cp;
            out.push_back(ev);
        }
        // A key with neither a virtual key nor text (a modifier we have no virtual key for, a
        // key the layout leaves empty) still says it went down.
        if (out.size() == before)
            out.push_back(base);
    }
    if (e.keycode && !out.empty()) {
        slot.down = true;
        slot.event = out.back();
        slot.event.key_flags &= static_cast<std::uint16_t>(~KC_PREVDOWN);
    }
}

std::optional<DriverEvent> input_button(InputState& s, const XButtonEvent& e, SurfaceId id, int height)
{
    DriverEvent ev;
    ev.surface = id;
    ev.x = e.x;
    ev.y = height - 1 - e.y;
    ev.shift_flags = input_shift_flags(e.state);
    // 1. The wheel: buttons 4 (away from the user) and 5; their releases mean nothing.
    if (e.button == Button4 || e.button == Button5) {
        if (e.type != ButtonPress)
            return std::nullopt;
        ev.kind = DriverEvent::Kind::Wheel;
        ev.delta = e.button == Button4 ? 1 : -1;
        return ev;
    }
    // 2. Left, right, middle as the window system numbers them: 1, 2, 3.
    switch (e.button) {
    case Button1: ev.button = 1; break;
    case Button3: ev.button = 2; break;
    case Button2: ev.button = 3; break;
    default: return std::nullopt;
    }
    if (e.type == ButtonRelease) {
        ev.kind = DriverEvent::Kind::ButtonUp;
        return ev;
    }
    // 3. A second press of the same button, soon and close by, is a double click; a third
    //    starts over.
    ev.kind = DriverEvent::Kind::ButtonDown;
    auto& last = s.last_click;
    const bool second = last.clicks == 1 && last.window == e.window && last.button == ev.button &&
                        e.time - last.time <= k_double_click_ms && std::abs(e.x - last.x) <= k_double_click_distance &&
                        std::abs(e.y - last.y) <= k_double_click_distance;
    ev.clicks = second ? 2 : 1;
    last = {e.window, ev.button, e.time, e.x, e.y, ev.clicks};
    return ev;
}

DriverEvent input_motion(const XMotionEvent& e, SurfaceId id, int height)
{
    DriverEvent ev;
    ev.kind = DriverEvent::Kind::Motion;
    ev.surface = id;
    ev.x = e.x;
    ev.y = height - 1 - e.y;
    ev.shift_flags = input_shift_flags(e.state);
    return ev;
}

}  // namespace pm::x11
