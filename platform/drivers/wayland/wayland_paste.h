// Pasting into the toplevel that was active before ours, where the compositor tells a client of
// every toplevel (zwlr_foreign_toplevel_manager_v1) and takes keys from a client's own keyboard
// (zwp_virtual_keyboard_v1), as wlroots compositors do: the active toplevel followed as it
// changes, the target activated, and the paste key sent through a keyboard of our own only once
// the compositor reports the target activated. A state machine on the driver's loop.
#pragma once

#include "platform/drivers/driver.h"
#include "platform/drivers/wayland/wayland_connection.h"

#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <string>

namespace pm::wayland {

class Paste {
public:
    using Clock = std::chrono::steady_clock;

    // Binds the toplevel manager of `c`, when it offers one, and follows its toplevels.
    explicit Paste(Connection& c);
    ~Paste();
    Paste(const Paste&) = delete;
    Paste& operator=(const Paste&) = delete;

    // Whether the toplevel active before ours can be pasted into now: Pasted, or why not.
    PasteOutcome paste_check() const;
    // Asks the compositor to activate the target checked last; the key follows in paste_step().
    // False when it cannot start.
    bool paste_start();
    // When paste_step() wants to run at the latest; nothing while no paste is under way.
    std::optional<Clock::time_point> paste_deadline() const;
    // Moves a paste under way on; its outcome once it has ended.
    std::optional<PasteOutcome> paste_step(Clock::time_point now);

    // One toplevel as its events told it (the listeners' data).
    struct Toplevel {
        Paste* paste = nullptr;
        Proxy<zwlr_foreign_toplevel_handle_v1> handle;
        std::string app_id;
        bool activated = false;          // as of the last done event
        bool activated_pending = false;  // as of the last state event
    };
    void on_toplevel(zwlr_foreign_toplevel_handle_v1* handle);
    void on_done(Toplevel& t);
    void on_closed(Toplevel& t);
    void on_finished();
    void on_keyboard_ready() { m_keyboard_ready = true; }

private:
    // Makes our keyboard with its keymap (once) and asks when the compositor has taken it: keys
    // sent before would reach the target with no keymap it knows yet. False when it cannot.
    bool prepare_keyboard();
    bool send_key(const std::string& app_id);

    Connection& m_c;
    Proxy<zwlr_foreign_toplevel_manager_v1> m_manager;
    Proxy<zwp_virtual_keyboard_v1> m_keyboard;
    Proxy<wl_callback> m_keyboard_sync;  // answered once the compositor has the keymap
    bool m_keyboard_ready = false;
    std::unique_ptr<xkb_context, void (*)(xkb_context*)> m_xkb{nullptr, nullptr};
    std::unique_ptr<xkb_keymap, void (*)(xkb_keymap*)> m_keymap{nullptr, nullptr};
    std::list<Toplevel> m_toplevels;  // a list: the listeners hold their element's address
    Toplevel* m_previous = nullptr;   // the last activated toplevel that was not ours
    Toplevel* m_target = nullptr;     // the toplevel of the paste under way
    std::string m_target_app_id;
    bool m_pending = false;
    bool m_target_active = false;
    Clock::time_point m_deadline{};
    Clock::time_point m_key_at{};  // the key goes once the target has settled as active
};

}  // namespace pm::wayland
