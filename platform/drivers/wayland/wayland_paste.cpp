// Paste: the foreign toplevels followed, the target activated, the key sent by a keyboard of ours.
#include "platform/drivers/wayland/wayland_paste.h"

#include "platform/drivers/shared/paste_key_table.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pm::wayland {

namespace {

using namespace std::chrono_literals;

// The target must be reported activated within this time, or the key is not sent at all.
constexpr auto k_activation_limit = 500ms;
// The compositor reports a toplevel activated as it sends it the configure that says so; the
// toolkit takes its window for the active one only once it has applied that configure, and until
// then may drop keys (GTK 3 did, about one run in three). The key waits this long after.
constexpr auto k_settle_time = 100ms;
// Our own toplevels carry this app_id (wayland_surfaces.cpp).
constexpr std::string_view k_our_app_id = "ravlet";

Paste::Toplevel& toplevel_of(void* data) { return *static_cast<Paste::Toplevel*>(data); }

void on_title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
void on_app_id(void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id)
{
    toplevel_of(data).app_id = app_id ? app_id : "";
}
void on_output_enter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void on_output_leave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void on_state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states)
{
    bool activated = false;
    const auto* values = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
        activated = activated || values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
    toplevel_of(data).activated_pending = activated;
}
void on_done(void* data, zwlr_foreign_toplevel_handle_v1*)
{
    Paste::Toplevel& t = toplevel_of(data);
    t.paste->on_done(t);
}
void on_closed(void* data, zwlr_foreign_toplevel_handle_v1*)
{
    Paste::Toplevel& t = toplevel_of(data);
    t.paste->on_closed(t);
}
void on_parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

const zwlr_foreign_toplevel_handle_v1_listener k_handle_listener = {
    on_title, on_app_id, on_output_enter, on_output_leave, on_state, on_done, on_closed, on_parent,
};

void on_manager_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle)
{
    static_cast<Paste*>(data)->on_toplevel(handle);
}
void on_manager_finished(void* data, zwlr_foreign_toplevel_manager_v1*) { static_cast<Paste*>(data)->on_finished(); }

const zwlr_foreign_toplevel_manager_v1_listener k_manager_listener = {on_manager_toplevel, on_manager_finished};

void on_keyboard_synced(void* data, wl_callback*, std::uint32_t) { static_cast<Paste*>(data)->on_keyboard_ready(); }

const wl_callback_listener k_keyboard_sync_listener = {on_keyboard_synced};

// The key code (evdev's, as wl_keyboard gives it) whose first level in the first layout is
// `keysym`; 0 when the keymap has none.
std::uint32_t code_of(xkb_keymap* keymap, xkb_keysym_t keysym)
{
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
        const xkb_keysym_t* syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms);
        if (count == 1 && syms[0] == keysym && code >= 8)
            return code - 8;
    }
    return 0;
}

}  // namespace

Paste::Paste(Connection& c) : m_c(c)
{
    // Version 1 has all this needs (activation and the activated state).
    if (c.foreign_toplevel_name == 0)
        return;
    m_manager.reset(static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(c.registry.get(), c.foreign_toplevel_name, &zwlr_foreign_toplevel_manager_v1_interface, 1)));
    zwlr_foreign_toplevel_manager_v1_add_listener(m_manager.get(), &k_manager_listener, this);
}

Paste::~Paste()
{
    m_toplevels.clear();
    if (m_manager)
        zwlr_foreign_toplevel_manager_v1_stop(m_manager.get());
}

void Paste::on_toplevel(zwlr_foreign_toplevel_handle_v1* handle)
{
    Toplevel& t = m_toplevels.emplace_back();
    t.paste = this;
    t.handle.reset(handle);
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &k_handle_listener, &t);
}

void Paste::on_done(Toplevel& t)
{
    t.activated = t.activated_pending;
    if (!t.activated)
        return;
    // Ours leave the last other one as the one before us.
    if (t.app_id != k_our_app_id)
        m_previous = &t;
    if (m_pending && &t == m_target && !m_target_active) {
        m_target_active = true;
        m_key_at = Clock::now() + k_settle_time;
    }
}

void Paste::on_closed(Toplevel& t)
{
    if (m_previous == &t)
        m_previous = nullptr;
    if (m_target == &t)
        m_target = nullptr;
    // The handle is inert now; destroying it inside its own event is what the protocol asks.
    m_toplevels.remove_if([&](const Toplevel& other) { return &other == &t; });
}

void Paste::on_finished()
{
    m_previous = nullptr;
    m_target = nullptr;
    m_toplevels.clear();
    m_manager.reset();
}

PasteOutcome Paste::paste_check() const
{
    if (m_pending)
        return PasteOutcome::Busy;
    if (!m_manager || !m_c.virtual_keyboards || !m_c.seat)
        return PasteOutcome::NoWay;
    if (!m_previous)
        return PasteOutcome::NoTarget;
    if (m_previous->app_id == k_our_app_id)
        return PasteOutcome::TargetIsOurs;
    return PasteOutcome::Pasted;
}

bool Paste::paste_start()
{
    if (paste_check() != PasteOutcome::Pasted || !prepare_keyboard())
        return false;
    m_target = m_previous;
    m_target_app_id = m_target->app_id;
    m_target_active = false;
    zwlr_foreign_toplevel_handle_v1_activate(m_target->handle.get(), m_c.seat.get());
    m_pending = true;
    m_deadline = Clock::now() + k_activation_limit;
    connection_flush(m_c);
    return true;
}

bool Paste::prepare_keyboard()
{
    if (m_keyboard)
        return true;
    // 1. A keymap of our own, plain US: the keys are found there whatever layout the user has,
    //    and the compositor hands it to the target with our keys.
    m_xkb = {xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref};
    if (!m_xkb)
        return false;
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    m_keymap = {xkb_keymap_new_from_names(m_xkb.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref};
    if (!m_keymap)
        return false;
    // 2. The keyboard gets it through a memory file (libwayland sends a copy of the descriptor,
    //    so ours closes at once).
    std::unique_ptr<char, decltype(&std::free)> text(
        xkb_keymap_get_as_string(m_keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), &std::free);
    if (!text)
        return false;
    const std::size_t size = std::strlen(text.get()) + 1;
    const int fd = memfd_create("ravlet-paste-keymap", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.get(), size) == static_cast<ssize_t>(size);
    if (!written) {
        close(fd);
        return false;
    }
    m_keyboard.reset(
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_c.virtual_keyboards.get(), m_c.seat.get()));
    zwp_virtual_keyboard_v1_keymap(m_keyboard.get(), WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<std::uint32_t>(size));
    close(fd);
    m_keyboard_ready = false;
    m_keyboard_sync.reset(wl_display_sync(m_c.display.get()));
    wl_callback_add_listener(m_keyboard_sync.get(), &k_keyboard_sync_listener, this);
    return true;
}

std::optional<Paste::Clock::time_point> Paste::paste_deadline() const
{
    if (!m_pending)
        return std::nullopt;
    // Activated and settled, with our keymap taken: at once.
    return m_target_active ? std::min(m_key_at, m_deadline + k_settle_time) : m_deadline;
}

std::optional<PasteOutcome> Paste::paste_step(Clock::time_point now)
{
    if (!m_pending)
        return std::nullopt;
    if (m_target_active && now >= m_key_at && m_keyboard_ready && m_target && m_target->activated) {
        m_pending = false;
        return send_key(m_target_app_id) ? PasteOutcome::Pasted : PasteOutcome::NoWay;
    }
    if ((!m_target_active && now >= m_deadline) || now >= m_deadline + k_settle_time || !m_target) {
        m_pending = false;
        return PasteOutcome::NotActivated;
    }
    return std::nullopt;
}

bool Paste::send_key(const std::string& app_id)
{
    const PasteKeyChoice key = paste_key_for_class(app_id);
    const std::uint32_t code = code_of(m_keymap.get(), key.keysym);
    if (code == 0)
        return false;
    std::uint32_t mods = 0;
    if (key.shift)
        mods |= 1u << xkb_keymap_mod_get_index(m_keymap.get(), XKB_MOD_NAME_SHIFT);
    if (key.ctrl)
        mods |= 1u << xkb_keymap_mod_get_index(m_keymap.get(), XKB_MOD_NAME_CTRL);
    // Modifiers, the key down and up, modifiers up.
    const auto time = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    zwp_virtual_keyboard_v1_modifiers(m_keyboard.get(), mods, 0, 0, 0);
    zwp_virtual_keyboard_v1_key(m_keyboard.get(), time, code, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(m_keyboard.get(), time, code, WL_KEYBOARD_KEY_STATE_RELEASED);
    zwp_virtual_keyboard_v1_modifiers(m_keyboard.get(), 0, 0, 0, 0);
    return connection_flush(m_c);
}

}  // namespace pm::wayland
