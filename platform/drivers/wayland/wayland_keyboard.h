// The keyboard as the compositor describes it: its keymap (which may be replaced at any time),
// the modifier state, dead keys and compose sequences through xkbcommon's compose tables, and key
// repeat on the driver's clock. Keys become the same events the X11 driver gives (see
// platform/drivers/x11/x11_input.h for the rules, the Latin fallback for shortcuts included).
#pragma once

#include "platform/drivers/driver.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xkb_compose_table;
struct xkb_compose_state;

namespace pm::wayland {

class Keyboard {
public:
    using Clock = std::chrono::steady_clock;

    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // A keymap in xkbcommon's text format in `size` bytes of `fd` (which this closes). False when
    // it cannot be read; the old keymap then stays.
    bool keyboard_keymap(int fd, std::uint32_t size);
    // The compositor's word on the modifiers and the layout group.
    void keyboard_modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
    // Repeat rate (keys per second, 0 for none) and the delay before the first repeat.
    void keyboard_repeat_info(std::int32_t rate, std::int32_t delay_ms);

    // A key (evdev code) went down or up on surface `id`; the Key events are appended to `out`.
    void keyboard_key(std::uint32_t key, bool pressed, SurfaceId id, std::vector<DriverEvent>& out);
    // Text that no single key made (a compose sequence, an input method's commit): one character
    // event per code point, without a scan code, as the X11 driver gives an input method's text;
    // `shift_flags` are the KC_SHIFT, KC_CTRL and KC_ALT the events carry.
    static void keyboard_text(std::string_view utf8, SurfaceId id, std::uint16_t shift_flags,
                              std::vector<DriverEvent>& out);
    // The surface lost the keyboard: keys held no longer repeat or count as down.
    void keyboard_reset();

    // When the held key repeats next; nothing when no key repeats.
    std::optional<Clock::time_point> keyboard_repeat_deadline() const;
    // Repeats the held key if its time has come (now), appending its press to `out`.
    void keyboard_repeat(Clock::time_point now, std::vector<DriverEvent>& out);

    // KC_SHIFT, KC_CTRL and KC_ALT as the modifiers stand now.
    std::uint16_t keyboard_shift_flags() const;

private:
    void press(std::uint32_t keycode, SurfaceId id, std::vector<DriverEvent>& out);
    void release(std::uint32_t keycode, SurfaceId id, std::vector<DriverEvent>& out);
    std::uint32_t latin_keysym(std::uint32_t keycode, int level) const;
    std::uint32_t own_keysym(std::uint32_t keycode, int level) const;
    bool mod_active(const char* name) const;

    struct ContextDeleter {
        void operator()(xkb_context* p) const;
    };
    struct KeymapDeleter {
        void operator()(xkb_keymap* p) const;
    };
    struct StateDeleter {
        void operator()(xkb_state* p) const;
    };
    struct ComposeTableDeleter {
        void operator()(xkb_compose_table* p) const;
    };
    struct ComposeStateDeleter {
        void operator()(xkb_compose_state* p) const;
    };

    std::unique_ptr<xkb_context, ContextDeleter> m_context;
    std::unique_ptr<xkb_keymap, KeymapDeleter> m_keymap;
    std::unique_ptr<xkb_state, StateDeleter> m_state;
    std::unique_ptr<xkb_compose_table, ComposeTableDeleter> m_compose_table;
    std::unique_ptr<xkb_compose_state, ComposeStateDeleter> m_compose;

    // What the last press of each keycode gave, for its release and its repeats.
    std::unordered_map<std::uint32_t, DriverEvent> m_down;

    // Key repeat: the compositor leaves it to the client.
    std::int32_t m_repeat_rate = 25;
    std::int32_t m_repeat_delay_ms = 600;
    std::uint32_t m_repeat_key = 0;  // 0: none repeats
    SurfaceId m_repeat_surface = 0;
    Clock::time_point m_repeat_next{};
};

}  // namespace pm::wayland
