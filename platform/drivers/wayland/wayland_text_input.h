// Input methods through text-input-v3, where the compositor offers it. The compositor relays
// between our text input and the input method program of the seat: while one of our surfaces
// has the text-input focus the text input is enabled, and what the input method commits arrives
// here as text, which the driver delivers as typed characters. Keys still come through
// wl_keyboard; while an input method takes the keyboard the compositor sends them to it instead,
// and its result comes back as committed text.
//
// Everything is asynchronous: nothing here waits for the compositor or the input method, so an
// input method that never answers costs nothing but its own text. Without the protocol, or with
// no input method running (sway then sends no enter at all), this object stays idle.
#pragma once

#include "platform/drivers/wayland/wayland_connection.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pm::wayland {

class TextInput {
public:
    // Receives a commit of the input method once the compositor applies it (at `done`), with the
    // surface that has the text-input focus (nullptr when none does, or it is gone). That focus
    // follows the keyboard's, but outlives it: sway takes the keyboard from every surface while
    // its seat has no keyboard device, as between two virtual keyboards.
    using CommitHandler = std::function<void(wl_surface* surface, std::string_view utf8)>;

    // A text input for the connection's seat; the connection must offer the manager.
    TextInput(Connection& connection, CommitHandler on_commit);
    ~TextInput();
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;

    // --- For the listener (wayland_text_input.cpp) --------------------------------------------
    void on_enter(wl_surface* surface);
    void on_leave();
    void on_commit_string(const char* utf8);
    void on_done(std::uint32_t serial);

private:
    void commit();

    Connection& m_connection;
    Proxy<zwp_text_input_v3> m_text_input;
    CommitHandler m_on_commit;
    wl_surface* m_entered = nullptr;  // the surface of the last enter, until its leave
    // The commit string received since the last done: applied, then wiped, at the next one.
    std::string m_pending;
};

}  // namespace pm::wayland
