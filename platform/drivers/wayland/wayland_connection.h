// The connection to the compositor: the display, the globals Ravlet binds, and owning handles
// for protocol objects so that each is destroyed exactly once.
#pragma once

#include "platform/drivers/wayland/wayland_data_control.h"
#include "text-input-unstable-v3-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <string>

namespace pm::wayland {

// The destroy request of each interface held by an owning handle. The generated requests are
// static inline functions, so the handles call them through these overloads.
inline void destroy_proxy(wl_registry* p) { wl_registry_destroy(p); }
inline void destroy_proxy(wl_compositor* p) { wl_compositor_destroy(p); }
inline void destroy_proxy(wl_shm* p) { wl_shm_destroy(p); }
inline void destroy_proxy(wl_seat* p) { wl_seat_destroy(p); }
inline void destroy_proxy(wl_output* p) { wl_output_destroy(p); }
inline void destroy_proxy(xdg_wm_base* p) { xdg_wm_base_destroy(p); }
inline void destroy_proxy(zxdg_decoration_manager_v1* p) { zxdg_decoration_manager_v1_destroy(p); }
inline void destroy_proxy(xdg_activation_v1* p) { xdg_activation_v1_destroy(p); }
inline void destroy_proxy(zwp_text_input_manager_v3* p) { zwp_text_input_manager_v3_destroy(p); }
inline void destroy_proxy(zwp_text_input_v3* p) { zwp_text_input_v3_destroy(p); }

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

struct DisplayDeleter {
    void operator()(wl_display* d) const
    {
        if (d)
            wl_display_disconnect(d);
    }
};

// The globals of the compositor this driver uses. Those marked optional may be missing.
struct Connection {
    std::unique_ptr<wl_display, DisplayDeleter> display;
    RegistryPtr registry;
    CompositorPtr compositor;
    ShmPtr shm;
    SeatPtr seat;
    std::uint32_t seat_version = 0;
    OutputPtr output;  // the first output, for the screen size and scale (optional)
    int output_width = 0;
    int output_height = 0;
    int output_scale = 1;           // device pixels per surface pixel on that output
    bool output_scale_new = false;  // changed since the driver last made its surfaces' images
    WmBasePtr wm_base;
    std::uint32_t wm_base_version = 0;
    DecorationManagerPtr decorations;        // optional: server-side title bars and borders
    ActivationPtr activation;                // optional: raising a window on request
    TextInputManagerPtr text_input_manager;  // optional: input methods
    // The clipboard without focus: ext-data-control, or the wlroots protocol where only that is
    // offered, bound once the first round trip brought every global.
    DataControlGlobals data_control_globals;
    std::unique_ptr<DataControl> data_control;

    // The serial of the newest input event: grabs and activation tokens name one.
    std::uint32_t last_serial = 0;
};

// Connects to the compositor WAYLAND_DISPLAY names and binds the globals. nullptr when there is
// none, or when it lacks what the driver needs (compositor, shm, xdg_wm_base, a seat, and
// data-control); `why` then says what was missing.
std::unique_ptr<Connection> connection_open(std::string& why);

// Sends what is buffered; false when the connection is broken.
bool connection_flush(Connection& c);
// Sends what is buffered; true only when all of it went out. A request that carries a descriptor
// waits for this: libwayland holds few descriptors unsent and ends the connection when one more
// does not fit.
bool connection_drained(Connection& c);

}  // namespace pm::wayland
