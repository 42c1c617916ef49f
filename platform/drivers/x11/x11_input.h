// Keyboard and mouse input translated into the window system's events: keys through the input
// method (dead keys, compose, UTF-8 text) into the WM_CHAR flags and virtual keys, buttons with
// double clicks, the wheel, and motion.
//
// Keys, as the headless driver gives them too:
// - A key of the virtual-key table comes with KC_VIRTUALKEY and its vkey; those that carry a
//   character (Return and keypad Enter 0x0D, Esc 0x1B, Space ' ', Tab 0x09, Backspace 0x08) also
//   have KC_CHAR and it.
// - Typed text comes as KC_CHAR with the code point, one event per code point of what the input
//   method commits (a compose sequence or an input method may commit several).
// - With Ctrl held, a key that would give a control character gives instead KC_CHAR | KC_CTRL
//   with the character of its unshifted key, a letter in lower case: Ctrl+C is 'c' | KC_CTRL,
//   Ctrl+Shift+C is 'c' | KC_CTRL | KC_SHIFT.
// - With Ctrl or Alt held, a key whose active layout gives no Latin character (a Russian or
//   Greek group) gives the Latin character of the first keyboard group that has one for it:
//   shortcuts and mnemonics work in every layout. Without them the layout's own letter comes.
// - Text that the input method composed (a dead key and a letter, a compose sequence) comes as
//   KC_CHAR | KC_COMPOSITE without a scan code: no single key made it. The dead key itself
//   gives nothing.
// - Every other key event has KC_SCANCODE with the X keycode, and KC_SHIFT, KC_CTRL and KC_ALT from
//   the modifier state. A key held down repeats its press with KC_PREVDOWN; its release repeats
//   the last press with KC_KEYUP | KC_PREVDOWN.
//
// Mouse buttons as the window system numbers them: button 1 is the left one, 2 the right one, 3 the
// middle one.
#pragma once

#include "platform/drivers/driver.h"
#include "platform/drivers/shared/driver_keys.h"
#include "platform/drivers/x11/connection/x11_connection.h"

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace pm::x11 {

// The display's double-click time and the distance the pointer may move between the clicks.
inline constexpr Time k_double_click_ms = 400;
inline constexpr int k_double_click_distance = 4;

struct InputState {
    XIM im = nullptr;
    // The selection of the input-method server in use (None for Xlib's own), and whether it
    // stopped answering: then no input-method call goes out any more.
    Atom im_server = None;
    bool im_server_stalled = false;
    // Whether input_open() has run: the input method is opened at the first key a surface gets.
    bool opened = false;
    // What the last press of each keycode gave, for its release and to spot auto-repeat.
    struct Down {
        bool down = false;
        DriverEvent event;
    };
    std::array<Down, 256> keys{};
    // The last button press, for double clicks.
    struct Click {
        Window window = 0;
        int button = 0;
        Time time = 0;
        int x = 0;
        int y = 0;
        int clicks = 0;
    } last_click;
};

// Sets the process's character type to the user's locale for Xlib's text input, and asks the
// server to report held keys without fake releases (at start, before any surface or key).
void input_start(Connection& c);
// Opens the input method (the user's when its server answers in time, else Xlib's built-in
// compose). False when no input method at all is available: keys then go through
// XLookupString (no compose).
bool input_open(Connection& c, InputState& s);
// Closes the input method; every context must be destroyed before. Leaves it unclosed when
// the display or the input-method server is gone (Xlib would wait for them).
void input_close(Connection& c, InputState& s);

// An input context for a surface window; nullptr without an input method or when its server
// stopped answering. The window's event mask is widened by what the input method needs to see.
XIC input_create_context(Connection& c, InputState& s, Window w);
// Destroys an input context; does nothing when the display or the input-method server is gone.
void input_destroy_context(Connection& c, InputState& s, XIC ic);

// Translates a key press or release of surface `id` into Key events appended to `out`.
void input_key(InputState& s, XIC ic, XKeyEvent& e, SurfaceId id, std::vector<DriverEvent>& out);
// Whether a key event may go to the input method (XFilterEvent). Xlib waits for a server's reply
// to each key it forwards, without a timeout, so a server is first asked whether it still
// answers (a round trip of well under a millisecond); one that does not is left for good, and
// keys go without it from then on.
bool input_keys_to_method(Connection& c, InputState& s);

// Translates a button press or release (surface `height` for the y conversion); nothing for
// buttons the window system has no use for.
std::optional<DriverEvent> input_button(InputState& s, const XButtonEvent& e, SurfaceId id, int height);

// Translates pointer motion.
DriverEvent input_motion(const XMotionEvent& e, SurfaceId id, int height);

// KC_SHIFT, KC_CTRL and KC_ALT of an X modifier state.
std::uint16_t input_shift_flags(unsigned int state);

// The virtual key of a keysym (0 when it has none) and the character it carries (0 for none).
VirtualKey input_virtual_key(KeySym keysym);

// The Unicode code point a keysym stands for (Latin-1, Unicode and legacy keysyms such as
// Cyrillic and Greek), 0 for none (function keys, control characters).
char32_t input_code_point(KeySym keysym);

}  // namespace pm::x11
