// Key, button, wheel and motion translation; the keysym-to-virtual-key table.
#include "platform/drivers/x11/x11_input.h"

#include "platform/drivers/x11/x11_error_trap.h"
#include "platform/drivers/x11/x11_im_server.h"
#include "platform/drivers/x11/x11_windows.h"

#include "platform/pm.h"
#include "platform/text/utf8.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pm::x11 {

namespace {

// The keys that have a virtual key. Columns: keysym, virtual key, the character it also
// carries (0 for none). Keypad keys without Num Lock act as their main-block twins.
struct KeyRow {
    KeySym keysym;
    std::uint16_t vkey;
    char32_t ch;
};

constexpr KeyRow k_key_table[] = {
    {XK_Return, VK_NEWLINE, 0x0D},
    {XK_KP_Enter, VK_ENTER, 0x0D},
    {XK_Escape, VK_ESC, 0x1B},
    {XK_BackSpace, VK_BACKSPACE, 0x08},
    {XK_Tab, VK_TAB, 0x09},
    {XK_KP_Tab, VK_TAB, 0x09},
    {XK_ISO_Left_Tab, VK_BACKTAB, 0},
    {XK_space, VK_SPACE, U' '},
    {XK_KP_Space, VK_SPACE, U' '},
    {XK_Delete, VK_DELETE, 0},
    {XK_KP_Delete, VK_DELETE, 0},
    {XK_Insert, VK_INSERT, 0},
    {XK_KP_Insert, VK_INSERT, 0},
    {XK_Home, VK_HOME, 0},
    {XK_KP_Home, VK_HOME, 0},
    {XK_End, VK_END, 0},
    {XK_KP_End, VK_END, 0},
    {XK_Prior, VK_PAGEUP, 0},
    {XK_KP_Prior, VK_PAGEUP, 0},
    {XK_Next, VK_PAGEDOWN, 0},
    {XK_KP_Next, VK_PAGEDOWN, 0},
    {XK_Left, VK_LEFT, 0},
    {XK_KP_Left, VK_LEFT, 0},
    {XK_Up, VK_UP, 0},
    {XK_KP_Up, VK_UP, 0},
    {XK_Right, VK_RIGHT, 0},
    {XK_KP_Right, VK_RIGHT, 0},
    {XK_Down, VK_DOWN, 0},
    {XK_KP_Down, VK_DOWN, 0},
    {XK_F1, VK_F1, 0},
    {XK_F2, VK_F2, 0},
    {XK_F3, VK_F3, 0},
    {XK_F4, VK_F4, 0},
    {XK_F5, VK_F5, 0},
    {XK_F6, VK_F6, 0},
    {XK_F7, VK_F7, 0},
    {XK_F8, VK_F8, 0},
    {XK_F9, VK_F9, 0},
    {XK_F10, VK_F10, 0},
    {XK_F11, VK_F11, 0},
    {XK_F12, VK_F12, 0},
    {XK_Shift_L, VK_SHIFT, 0},
    {XK_Shift_R, VK_SHIFT, 0},
    {XK_Control_L, VK_CTRL, 0},
    {XK_Control_R, VK_CTRL, 0},
    {XK_Alt_L, VK_ALT, 0},
    {XK_Alt_R, VK_ALT, 0},
    {XK_Meta_L, VK_ALT, 0},
    {XK_Meta_R, VK_ALT, 0},
    {XK_ISO_Level3_Shift, VK_ALTGRAF, 0},
    {XK_Mode_switch, VK_ALTGRAF, 0},
    {XK_Caps_Lock, VK_CAPSLOCK, 0},
    {XK_Num_Lock, VK_NUMLOCK, 0},
    {XK_Scroll_Lock, VK_SCRLLOCK, 0},
    {XK_Pause, VK_PAUSE, 0},
    {XK_Break, VK_BREAK, 0},
    {XK_Print, VK_PRINTSCRN, 0},
    {XK_Sys_Req, VK_SYSRQ, 0},
};

// The code points of the valid characters of UTF-8 text; invalid bytes are dropped.
std::u32string decode_utf8(const char* s, int length)
{
    std::u32string out;
    const std::string_view text(s, length > 0 ? static_cast<std::size_t>(length) : 0);
    utf8_for_each_char(text, [&](char32_t cp) { out.push_back(cp); });
    return out;
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

bool is_latin(KeySym keysym) { return keysym > 0x20 && keysym <= 0x7E; }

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

VirtualKey input_virtual_key(KeySym keysym)
{
    for (const auto& row : k_key_table) {
        if (row.keysym == keysym)
            return {row.vkey, row.ch};
    }
    return {0, 0};
}

char32_t input_code_point(KeySym keysym)
{
    // Latin-1 keysyms are their code points, keysyms 0x01000000 + n stand for U+n, and the
    // legacy ones (Cyrillic, Greek, Hebrew, ...) follow xkbcommon's table.
    if (keysym == NoSymbol)
        return 0;
    const char32_t cp = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
    return cp <= 0x10FFFF && !is_control(cp) ? cp : 0;
}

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
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(c.display, True, &detectable);
}

bool input_open(Connection& c, InputState& s)
{
    s.opened = true;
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
        // 4. With Ctrl or Alt the window system wants the key's Latin character, whatever the
        //    active layout: Ctrl turns letters into control characters, and a Cyrillic or Greek
        //    group gives letters no shortcut or mnemonic names. Ctrl takes the unshifted letter
        //    in lower case; Alt the letter as Shift makes it.
        const bool ctrl = e.state & ControlMask;
        const bool printable = !text.empty() && !is_control(text.front());
        const bool latin = printable && text.front() <= 0x7E;
        if ((ctrl || (e.state & Mod1Mask)) && !latin && e.keycode) {
            const bool shifted = !ctrl && (e.state & ShiftMask);
            KeySym keysym_of_key = latin_keysym(e.display, e.keycode, shifted ? 1 : 0);
            // A key no group gives a Latin character keeps its own, the unshifted one for a
            // control character.
            if (keysym_of_key == NoSymbol && !printable)
                keysym_of_key = XLookupKeysym(&e, 0);
            if (keysym_of_key != NoSymbol) {
                char32_t cp = input_code_point(keysym_of_key);
                if (ctrl && cp >= U'A' && cp <= U'Z')
                    cp = cp - U'A' + U'a';
                text = cp ? std::u32string(1, cp) : std::u32string();
            }
        }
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
