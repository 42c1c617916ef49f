// The connection to the compositor: the display, the globals Ravlet binds, and owning handles
// for protocol objects so that each is destroyed exactly once.
#pragma once

#include "platform/drivers/wayland/wayland_data_control.h"
#include "text-input-unstable-v3-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pm::wayland {

// The destroy request of each interface held by an owning handle. The generated requests are
// static inline functions, so the handles call them through these overloads.
inline void destroy_proxy(wl_registry* p) { wl_registry_destroy(p); }
inline void destroy_proxy(wl_compositor* p) { wl_compositor_destroy(p); }
inline void destroy_proxy(wl_shm* p) { wl_shm_destroy(p); }
inline void destroy_proxy(wl_seat* p) { wl_seat_destroy(p); }
inline void destroy_proxy(wl_output* p) { wl_output_destroy(p); }
// Per-surface and per-device objects, held the same way as the globals.
inline void destroy_proxy(wl_surface* p) { wl_surface_destroy(p); }
inline void destroy_proxy(wl_buffer* p) { wl_buffer_destroy(p); }
inline void destroy_proxy(wl_callback* p) { wl_callback_destroy(p); }
inline void destroy_proxy(xdg_surface* p) { xdg_surface_destroy(p); }
inline void destroy_proxy(xdg_toplevel* p) { xdg_toplevel_destroy(p); }
inline void destroy_proxy(xdg_popup* p) { xdg_popup_destroy(p); }
inline void destroy_proxy(xdg_positioner* p) { xdg_positioner_destroy(p); }
inline void destroy_proxy(zxdg_toplevel_decoration_v1* p) { zxdg_toplevel_decoration_v1_destroy(p); }
inline void destroy_proxy(xdg_activation_token_v1* p) { xdg_activation_token_v1_destroy(p); }
// A keyboard or pointer is released where the seat's version has the request, so that the
// compositor forgets it too.
inline void destroy_proxy(wl_keyboard* p)
{
    if (wl_keyboard_get_version(p) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
        wl_keyboard_release(p);
    else
        wl_keyboard_destroy(p);
}
inline void destroy_proxy(wl_pointer* p)
{
    if (wl_pointer_get_version(p) >= WL_POINTER_RELEASE_SINCE_VERSION)
        wl_pointer_release(p);
    else
        wl_pointer_destroy(p);
}
inline void destroy_proxy(xdg_wm_base* p) { xdg_wm_base_destroy(p); }
inline void destroy_proxy(zxdg_decoration_manager_v1* p) { zxdg_decoration_manager_v1_destroy(p); }
inline void destroy_proxy(xdg_activation_v1* p) { xdg_activation_v1_destroy(p); }
inline void destroy_proxy(zwp_text_input_manager_v3* p) { zwp_text_input_manager_v3_destroy(p); }
inline void destroy_proxy(zwp_text_input_v3* p) { zwp_text_input_v3_destroy(p); }
inline void destroy_proxy(zwp_virtual_keyboard_manager_v1* p) { zwp_virtual_keyboard_manager_v1_destroy(p); }
inline void destroy_proxy(zwp_virtual_keyboard_v1* p) { zwp_virtual_keyboard_v1_destroy(p); }
inline void destroy_proxy(zwlr_foreign_toplevel_manager_v1* p) { zwlr_foreign_toplevel_manager_v1_destroy(p); }
inline void destroy_proxy(zwlr_foreign_toplevel_handle_v1* p) { zwlr_foreign_toplevel_handle_v1_destroy(p); }

// An owning handle for a protocol object, destroyed with its interface's destroy request.
struct ProxyDeleter {
    template <class T> void operator()(T* p) const
    {
        if (p)
            destroy_proxy(p);
    }
};
template <class T> using Proxy = std::unique_ptr<T, ProxyDeleter>;

using RegistryPtr = Proxy<wl_registry>;
using CompositorPtr = Proxy<wl_compositor>;
using ShmPtr = Proxy<wl_shm>;
using SeatPtr = Proxy<wl_seat>;
using OutputPtr = Proxy<wl_output>;
using WmBasePtr = Proxy<xdg_wm_base>;
using DecorationManagerPtr = Proxy<zxdg_decoration_manager_v1>;
using ActivationPtr = Proxy<xdg_activation_v1>;
using TextInputManagerPtr = Proxy<zwp_text_input_manager_v3>;
using VirtualKeyboardManagerPtr = Proxy<zwp_virtual_keyboard_manager_v1>;

struct DisplayDeleter {
    void operator()(wl_display* d) const
    {
        if (d)
            wl_display_disconnect(d);
    }
};

struct Connection;

// A global the compositor advertised, kept until the connection is completed and binds it.
struct Global {
    std::uint32_t name = 0;
    std::string interface;
    std::uint32_t version = 0;
};

// One output of the compositor, as its events describe it.
struct Output {
    Connection* connection = nullptr;
    std::uint32_t name = 0;  // its global's name in the registry
    OutputPtr proxy;
    int width = 0;  // the current mode, in device pixels (0: not told yet)
    int height = 0;
    int scale = 1;  // device pixels per surface pixel
};

// The globals of the compositor this driver uses. Those marked optional may be missing.
//
// A connection is made in two steps: the clipboard's (the seat and data-control, enough to ask
// for the selection's text) and then the windows' (every other global). The program's front
// takes the first step before the display half is loaded, and the half completes the same
// connection.
struct Connection {
    std::unique_ptr<wl_display, DisplayDeleter> display;
    RegistryPtr registry;
    // Completed: every global is bound as it comes. Until then only the seat and data-control
    // are, and the others wait in `later`.
    bool complete = false;
    std::vector<Global> later;
    CompositorPtr compositor;
    ShmPtr shm;
    SeatPtr seat;
    std::uint32_t seat_version = 0;
    // What the seat has (WL_SEAT_CAPABILITY_*), as it last said; told to the hook when it
    // changes. The seat says it once when bound, maybe before anyone listens.
    std::uint32_t seat_capabilities = 0;
    std::function<void(std::uint32_t)> on_seat_capabilities;
    // Every output (monitor) while its global lives, in the order the compositor announced them;
    // the first one with a mode is the window system's screen. Outputs come and go (docking).
    std::vector<std::unique_ptr<Output>> outputs;
    bool outputs_changed = false;  // one came, went or changed its scale since the driver looked
    // A peer flooded the connection (an offer past the type cap): the driver checks at once
    // that the compositor still answers, rather than after the usual quiet.
    bool check_liveness_soon = false;
    // Told of an output about to go, while its proxy still lives (surfaces forget they were on it).
    std::function<void(wl_output*)> on_output_gone;
    WmBasePtr wm_base;
    std::uint32_t wm_base_version = 0;
    DecorationManagerPtr decorations;        // optional: server-side title bars and borders
    ActivationPtr activation;                // optional: raising a window on request
    TextInputManagerPtr text_input_manager;  // optional: input methods
    // Optional, for pasting into the window the user came from (wlroots): keys of a keyboard of
    // our own, and the toplevels of every client, whose global is bound by its user (it speaks at
    // once, and must be listened to from the start).
    VirtualKeyboardManagerPtr virtual_keyboards;
    std::uint32_t foreign_toplevel_name = 0;  // 0: not offered
    std::uint32_t foreign_toplevel_version = 0;
    // The clipboard without focus: ext-data-control, or the wlroots protocol where only that is
    // offered, bound once the first round trip brought every global.
    DataControlGlobals data_control_globals;
    std::unique_ptr<DataControl> data_control;

    // The serial of the newest input event: grabs and activation tokens name one.
    std::uint32_t last_serial = 0;
};

// Connects to the compositor WAYLAND_DISPLAY names and binds what the clipboard needs: the seat
// and a data-control manager (unless the clipboard comes another way: `data_control` false, as on
// GNOME). nullptr when there is none, or when it lacks either; `why` then says what was missing.
std::unique_ptr<Connection> connection_connect(std::string& why, bool data_control = true);

// Binds the other globals of a connection made by connection_connect. False when the compositor
// does not answer or lacks what windows need (compositor, shm, xdg_wm_base); `why` says which.
bool connection_complete(Connection& c, std::string& why);

// Both steps at once: a connection with every global bound; nullptr (with `why`) as they fail.
std::unique_ptr<Connection> connection_open(std::string& why, bool data_control = true);

// A round trip that waits at most `timeout_ms`: the compositor answered every request sent so
// far and its events were dispatched. False when the connection broke or no answer came in time
// (connection_error then says nothing more than that).
bool connection_roundtrip(Connection& c, int timeout_ms);

// The largest scale among the outputs, 1 when there are none.
int connection_max_scale(const Connection& c);

// What broke the connection, in the compositor's words where it gave some: the protocol error's
// interface, object and code (a fault of ours, or a peer's flood that made the compositor drop
// us), or the system's error (the compositor went away).
std::string connection_error(const Connection& c);

// Sends what is buffered; false when the connection is broken.
bool connection_flush(Connection& c);
// Sends what is buffered; true only when all of it went out. A request that carries a descriptor
// waits for this: libwayland holds few descriptors unsent and ends the connection when one more
// does not fit.
bool connection_drained(Connection& c);

}  // namespace pm::wayland
