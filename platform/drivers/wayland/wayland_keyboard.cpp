// Keys through xkbcommon: keymap, modifiers, compose, repeat, and their translation.
#include "platform/drivers/wayland/wayland_keyboard.h"

#include "platform/drivers/shared/driver_keys.h"
#include "platform/pm.h"
#include "platform/text/utf8.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pm::wayland {

namespace {

// X keycodes are evdev codes plus 8; the scan code the window system reports is the X one, as on
// X11.
constexpr std::uint32_t k_evdev_offset = 8;

// The locale whose compose table applies: the one the environment names for character types.
const char* compose_locale()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return "C";
}

}  // namespace

void Keyboard::ContextDeleter::operator()(xkb_context* p) const { xkb_context_unref(p); }
void Keyboard::KeymapDeleter::operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
void Keyboard::StateDeleter::operator()(xkb_state* p) const { xkb_state_unref(p); }
void Keyboard::ComposeTableDeleter::operator()(xkb_compose_table* p) const { xkb_compose_table_unref(p); }
void Keyboard::ComposeStateDeleter::operator()(xkb_compose_state* p) const { xkb_compose_state_unref(p); }

Keyboard::Keyboard() : m_context(xkb_context_new(XKB_CONTEXT_NO_FLAGS))
{
    if (!m_context)
        return;
    m_compose_table.reset(
        xkb_compose_table_new_from_locale(m_context.get(), compose_locale(), XKB_COMPOSE_COMPILE_NO_FLAGS));
    if (m_compose_table)
        m_compose.reset(xkb_compose_state_new(m_compose_table.get(), XKB_COMPOSE_STATE_NO_FLAGS));
}

Keyboard::~Keyboard() = default;

bool Keyboard::keyboard_keymap(int fd, std::uint32_t size)
{
    if (!m_context || size == 0) {
        close(fd);
        return false;
    }
    // The keymap is a text in a shared mapping; it must be mapped privately (the compositor may
    // seal it read-only).
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED)
        return false;
    const char* bytes = static_cast<const char*>(text);
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(m_context.get(), bytes, strnlen(bytes, size),
                                                    XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (!keymap)
        return false;
    xkb_state* state = xkb_state_new(keymap);
    if (!state) {
        xkb_keymap_unref(keymap);
        return false;
    }
    // A new keymap (a program sending its own, a layout switch) may give the same keycodes other
    // meanings: what was held is forgotten.
    m_keymap.reset(keymap);
    m_state.reset(state);
    keyboard_reset();
    return true;
}

void Keyboard::keyboard_modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                                  std::uint32_t group)
{
    if (m_state)
        xkb_state_update_mask(m_state.get(), depressed, latched, locked, 0, 0, group);
}

void Keyboard::keyboard_repeat_info(std::int32_t rate, std::int32_t delay_ms)
{
    m_repeat_rate = rate;
    m_repeat_delay_ms = delay_ms;
    if (rate <= 0)
        m_repeat_key = 0;
}

void Keyboard::keyboard_reset()
{
    m_down.clear();
    m_repeat_key = 0;
    if (m_compose)
        xkb_compose_state_reset(m_compose.get());
}

bool Keyboard::mod_active(const char* name) const
{
    return m_state && xkb_state_mod_name_is_active(m_state.get(), name, XKB_STATE_MODS_EFFECTIVE) > 0;
}

std::uint16_t Keyboard::keyboard_shift_flags() const
{
    std::uint16_t flags = 0;
    if (mod_active(XKB_MOD_NAME_SHIFT))
        flags |= KC_SHIFT;
    if (mod_active(XKB_MOD_NAME_CTRL))
        flags |= KC_CTRL;
    if (mod_active(XKB_MOD_NAME_ALT))
        flags |= KC_ALT;
    return flags;
}

std::uint32_t Keyboard::latin_keysym(std::uint32_t keycode, int level) const
{
    // Shortcuts and mnemonics name Latin letters; with a Cyrillic or Greek layout active the same
    // physical key still stands for the Latin one of the first layout that has it.
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(m_keymap.get(), keycode);
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        const xkb_keysym_t* syms = nullptr;
        const int n = xkb_keymap_key_get_syms_by_level(m_keymap.get(), keycode, layout,
                                                       static_cast<xkb_level_index_t>(level), &syms);
        if (n == 1 && is_latin_keysym(syms[0]))
            return syms[0];
    }
    return XKB_KEY_NoSymbol;
}

std::uint32_t Keyboard::own_keysym(std::uint32_t keycode, int level) const
{
    const xkb_layout_index_t layout = xkb_state_key_get_layout(m_state.get(), keycode);
    const xkb_keysym_t* syms = nullptr;
    const int n =
        xkb_keymap_key_get_syms_by_level(m_keymap.get(), keycode, layout, static_cast<xkb_level_index_t>(level), &syms);
    return n == 1 ? syms[0] : XKB_KEY_NoSymbol;
}

void Keyboard::keyboard_key(std::uint32_t key, bool pressed, SurfaceId id, std::vector<DriverEvent>& out)
{
    if (!m_state)
        return;
    const std::uint32_t keycode = key + k_evdev_offset;
    if (!pressed) {
        release(keycode, id, out);
        return;
    }
    press(keycode, id, out);
    // A key that repeats starts its clock; any other press stops the one that ran.
    if (m_repeat_rate > 0 && xkb_keymap_key_repeats(m_keymap.get(), keycode)) {
        m_repeat_key = keycode;
        m_repeat_surface = id;
        m_repeat_next = Clock::now() + std::chrono::milliseconds(m_repeat_delay_ms);
    } else {
        m_repeat_key = 0;
    }
}

void Keyboard::press(std::uint32_t keycode, SurfaceId id, std::vector<DriverEvent>& out)
{
    DriverEvent base;
    base.kind = DriverEvent::Kind::Key;
    base.surface = id;
    base.scancode = static_cast<std::uint8_t>(keycode);
    base.key_flags = static_cast<std::uint16_t>(keyboard_shift_flags() | KC_SCANCODE);
    if (m_down.count(keycode))
        base.key_flags |= KC_PREVDOWN;

    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(m_state.get(), keycode);

    // 1. Dead keys and compose sequences: a key that continues a sequence gives nothing; the one
    //    that ends it gives the composed text, without a scan code (no single key made it).
    if (m_compose && xkb_compose_state_feed(m_compose.get(), keysym) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(m_compose.get())) {
        case XKB_COMPOSE_COMPOSING: return;
        case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(m_compose.get()); return;
        case XKB_COMPOSE_COMPOSED: {
            char utf8[64] = {};
            xkb_compose_state_get_utf8(m_compose.get(), utf8, sizeof utf8);
            xkb_compose_state_reset(m_compose.get());
            keyboard_text(utf8, id, keyboard_shift_flags(), out);
            return;
        }
        case XKB_COMPOSE_NOTHING: break;
        }
    }

    const std::size_t before = out.size();
    // 2. Keys of the table: the virtual key and the one character the table gives them.
    if (const auto vk = keysym_virtual_key(keysym); vk.vkey) {
        DriverEvent ev = base;
        ev.key_flags |= KC_VIRTUALKEY;
        ev.vkey = vk.vkey;
        if (vk.ch) {
            ev.key_flags |= KC_CHAR;
            ev.ch = vk.ch;
        }
        out.push_back(ev);
    } else {
        // 3. With Ctrl or Alt, the key's Latin character (the drivers' shortcut policy).
        char32_t cp = xkb_state_key_get_utf32(m_state.get(), keycode);
        const ShortcutModifiers mods{mod_active(XKB_MOD_NAME_CTRL), mod_active(XKB_MOD_NAME_ALT),
                                     mod_active(XKB_MOD_NAME_SHIFT)};
        if (const auto shortcut = shortcut_character(
                mods, cp, [&](int level) { return latin_keysym(keycode, level); },
                [&] { return static_cast<std::uint32_t>(own_keysym(keycode, 0)); }))
            cp = *shortcut;
        if (cp && !is_control_code_point(cp)) {
            DriverEvent ev = base;
            // The key's characters in the other layouts, for mnemonics named in another one.
            ev.other_groups = other_group_chars(
                static_cast<int>(xkb_keymap_num_layouts_for_key(m_keymap.get(), keycode)),
                static_cast<int>(xkb_state_key_get_layout(m_state.get(), keycode)), cp, [&](int layout) {
                    const xkb_keysym_t* syms = nullptr;
                    const int n = xkb_keymap_key_get_syms_by_level(m_keymap.get(), keycode,
                                                                   static_cast<xkb_layout_index_t>(layout), 0, &syms);
                    return n == 1 ? static_cast<std::uint32_t>(syms[0]) : 0u;
                });
            ev.key_flags |= KC_CHAR;
            ev.ch = cp;
            out.push_back(ev);
        }
        // A key with neither a virtual key nor text still says it went down.
        if (out.size() == before)
            out.push_back(base);
    }
    DriverEvent held = out.back();
    held.key_flags &= static_cast<std::uint16_t>(~KC_PREVDOWN);
    m_down[keycode] = held;
}

void Keyboard::keyboard_text(std::string_view utf8, SurfaceId id, std::uint16_t shift_flags,
                             std::vector<DriverEvent>& out)
{
    DriverEvent base;
    base.kind = DriverEvent::Kind::Key;
    base.surface = id;
    base.key_flags = static_cast<std::uint16_t>(shift_flags | KC_COMPOSITE | KC_CHAR);
    utf8_for_each_char(utf8, [&](char32_t cp) {
        if (is_control_code_point(cp))
            return;
        DriverEvent ev = base;
        ev.ch = cp;
        out.push_back(ev);
    });
}

void Keyboard::release(std::uint32_t keycode, SurfaceId id, std::vector<DriverEvent>& out)
{
    if (keycode == m_repeat_key)
        m_repeat_key = 0;
    // A release repeats what its press gave; one whose press we never saw (a dead key, a key
    // pressed before our window had the keyboard) says only which key it was.
    auto it = m_down.find(keycode);
    DriverEvent up;
    if (it != m_down.end()) {
        up = it->second;
        m_down.erase(it);
    } else {
        up.kind = DriverEvent::Kind::Key;
        up.scancode = static_cast<std::uint8_t>(keycode);
        up.key_flags = KC_SCANCODE;
        if (const auto vk = keysym_virtual_key(own_keysym(keycode, 0)); vk.vkey) {
            up.key_flags |= KC_VIRTUALKEY;
            up.vkey = vk.vkey;
        }
    }
    up.surface = id;
    up.key_flags = static_cast<std::uint16_t>((up.key_flags & ~(KC_SHIFT | KC_CTRL | KC_ALT)) | keyboard_shift_flags() |
                                              KC_KEYUP | KC_PREVDOWN);
    out.push_back(up);
}

std::optional<Keyboard::Clock::time_point> Keyboard::keyboard_repeat_deadline() const
{
    if (!m_repeat_key)
        return std::nullopt;
    return m_repeat_next;
}

void Keyboard::keyboard_repeat(Clock::time_point now, std::vector<DriverEvent>& out)
{
    if (!m_repeat_key || now < m_repeat_next)
        return;
    press(m_repeat_key, m_repeat_surface, out);
    // The next repeat counts from its due time, so a late wake-up does not slow the rate.
    m_repeat_next += std::chrono::milliseconds(1000 / std::max(m_repeat_rate, 1));
    if (m_repeat_next < now)
        m_repeat_next = now;
}

}  // namespace pm::wayland
