// Connecting to the compositor and binding its globals.
#include "platform/drivers/wayland/wayland_connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace pm::wayland {

namespace {

// The highest versions of each interface this driver speaks.
constexpr std::uint32_t k_compositor_version = 4;
constexpr std::uint32_t k_shm_version = 1;
constexpr std::uint32_t k_seat_version = 5;  // axis_discrete for wheel notches
constexpr std::uint32_t k_output_version = 2;
constexpr std::uint32_t k_wm_base_version = 5;  // wm_capabilities says whether minimise exists

// A compositor answers a round trip in milliseconds; one that takes longer than this is hung, and
// the program must not hang with it.
constexpr int k_roundtrip_timeout_ms = 5000;

template <class T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
        std::uint32_t ours)
{
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, ours)));
}

// Each output's current mode and scale.
void on_output_geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                        int32_t)
{
}
void on_output_mode(void* data, wl_output*, std::uint32_t flags, int32_t width, int32_t height, int32_t)
{
    auto& o = *static_cast<Output*>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        o.width = width;
        o.height = height;
    }
}
void on_output_done(void*, wl_output*) {}
void on_output_scale(void* data, wl_output*, int32_t scale)
{
    auto& o = *static_cast<Output*>(data);
    if (scale >= 1 && scale != o.scale) {
        o.scale = scale;
        o.connection->outputs_changed = true;
    }
}
void on_output_name(void*, wl_output*, const char*) {}
void on_output_description(void*, wl_output*, const char*) {}

const wl_output_listener k_output_listener = {on_output_geometry, on_output_mode, on_output_done,
                                              on_output_scale,    on_output_name, on_output_description};

void add_output(Connection& c, wl_registry* registry, std::uint32_t name, std::uint32_t version)
{
    auto o = std::make_unique<Output>();
    o->connection = &c;
    o->name = name;
    o->proxy.reset(bind<wl_output>(registry, name, &wl_output_interface, version, k_output_version));
    if (!o->proxy)
        return;
    wl_output_add_listener(o->proxy.get(), &k_output_listener, o.get());
    c.outputs.push_back(std::move(o));
    c.outputs_changed = true;
}

// The seat's capabilities, kept for whoever listens later (the driver's input).
void on_seat_capabilities(void* data, wl_seat*, std::uint32_t capabilities)
{
    auto& c = *static_cast<Connection*>(data);
    c.seat_capabilities = capabilities;
    if (c.on_seat_capabilities)
        c.on_seat_capabilities(capabilities);
}
void on_seat_name(void*, wl_seat*, const char*) {}

const wl_seat_listener k_seat_listener = {on_seat_capabilities, on_seat_name};

// Binds one global of those the windows need; nothing for one this driver does not use.
void bind_global(Connection& c, wl_registry* registry, std::uint32_t name, std::string_view what, std::uint32_t version)
{
    if (what == wl_compositor_interface.name && !c.compositor)
        c.compositor.reset(
            bind<wl_compositor>(registry, name, &wl_compositor_interface, version, k_compositor_version));
    else if (what == wl_shm_interface.name && !c.shm)
        c.shm.reset(bind<wl_shm>(registry, name, &wl_shm_interface, version, k_shm_version));
    else if (what == wl_output_interface.name)
        add_output(c, registry, name, version);
    else if (what == xdg_wm_base_interface.name && !c.wm_base) {
        c.wm_base_version = std::min(version, k_wm_base_version);
        c.wm_base.reset(bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, k_wm_base_version));
    } else if (what == zxdg_decoration_manager_v1_interface.name && !c.decorations)
        c.decorations.reset(
            bind<zxdg_decoration_manager_v1>(registry, name, &zxdg_decoration_manager_v1_interface, version, 1));
    else if (what == xdg_activation_v1_interface.name && !c.activation)
        c.activation.reset(bind<xdg_activation_v1>(registry, name, &xdg_activation_v1_interface, version, 1));
    else if (what == zwp_text_input_manager_v3_interface.name && !c.text_input_manager)
        c.text_input_manager.reset(
            bind<zwp_text_input_manager_v3>(registry, name, &zwp_text_input_manager_v3_interface, version, 1));
    else if (what == zwp_virtual_keyboard_manager_v1_interface.name && !c.virtual_keyboards)
        c.virtual_keyboards.reset(bind<zwp_virtual_keyboard_manager_v1>(
            registry, name, &zwp_virtual_keyboard_manager_v1_interface, version, 1));
    else if (what == zwlr_foreign_toplevel_manager_v1_interface.name && c.foreign_toplevel_name == 0) {
        c.foreign_toplevel_name = name;
        c.foreign_toplevel_version = version;
    }
}

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    auto& c = *static_cast<Connection*>(data);
    const std::string_view what(interface);
    // 1. The clipboard's: the seat at once, a data-control manager once all are known (ext wins
    //    wherever it comes in the list).
    if (what == wl_seat_interface.name) {
        if (!c.seat) {
            c.seat_version = std::min(version, k_seat_version);
            c.seat.reset(bind<wl_seat>(registry, name, &wl_seat_interface, version, k_seat_version));
            wl_seat_add_listener(c.seat.get(), &k_seat_listener, &c);
        }
        return;
    }
    if (data_control_note_global(c.data_control_globals, what, name, version))
        return;
    // 2. The windows': bound once the connection is completed, kept until then.
    if (c.complete)
        bind_global(c, registry, name, what, version);
    else
        c.later.push_back({name, std::string(what), version});
}

// An output unplugged: the surfaces on it forget it first, then its proxy goes. The other globals
// this driver binds do not go while a session lives.
void on_global_remove(void* data, wl_registry*, std::uint32_t name)
{
    auto& c = *static_cast<Connection*>(data);
    // One that went before the connection was completed is not bound then: the compositor ends a
    // connection that binds a global it removed.
    std::erase_if(c.later, [name](const Global& g) { return g.name == name; });
    const auto it = std::find_if(c.outputs.begin(), c.outputs.end(), [name](const auto& o) { return o->name == name; });
    if (it == c.outputs.end())
        return;
    if (c.on_output_gone)
        c.on_output_gone((*it)->proxy.get());
    c.outputs.erase(it);
    c.outputs_changed = true;
}

const wl_registry_listener k_registry_listener = {on_global, on_global_remove};

// The compositor asks whether we still live; an answer from the loop proves it.
void on_ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }

const xdg_wm_base_listener k_wm_base_listener = {on_ping};

}  // namespace

std::unique_ptr<Connection> connection_connect(std::string& why, bool data_control)
{
    auto c = std::make_unique<Connection>();
    c->display.reset(wl_display_connect(nullptr));
    if (!c->display) {
        why = "cannot connect to the Wayland compositor";
        return nullptr;
    }
    // 1. The globals, in one round trip; the clipboard's are bound.
    c->registry.reset(wl_display_get_registry(c->display.get()));
    wl_registry_add_listener(c->registry.get(), &k_registry_listener, c.get());
    if (!connection_roundtrip(*c, k_roundtrip_timeout_ms)) {
        why = connection_error(*c);
        return nullptr;
    }
    c->data_control = DataControl::bind(c->registry.get(), c->data_control_globals);
    // 2. What the clipboard cannot do without.
    if (!c->data_control && data_control)
        why = "the Wayland compositor offers no data-control protocol (ext_data_control_manager_v1 or "
              "zwlr_data_control_manager_v1)";
    else if (!c->seat)
        why = "the Wayland compositor offers no seat";
    else
        return c;
    return nullptr;
}

bool connection_complete(Connection& c, std::string& why)
{
    // 1. The globals kept for the windows; a round trip brings the outputs' modes.
    c.complete = true;
    for (const Global& g : std::exchange(c.later, {}))
        bind_global(c, c.registry.get(), g.name, g.interface, g.version);
    if (c.wm_base)
        xdg_wm_base_add_listener(c.wm_base.get(), &k_wm_base_listener, &c);
    if (!connection_roundtrip(c, k_roundtrip_timeout_ms)) {
        why = connection_error(c);
        return false;
    }
    // 2. What the windows cannot do without.
    if (c.compositor && c.shm && c.wm_base)
        return true;
    why = "the Wayland compositor lacks wl_compositor, wl_shm or xdg_wm_base";
    return false;
}

std::unique_ptr<Connection> connection_open(std::string& why, bool data_control)
{
    auto c = connection_connect(why, data_control);
    if (!c || !connection_complete(*c, why))
        return nullptr;
    return c;
}

bool connection_roundtrip(Connection& c, int timeout_ms)
{
    using Clock = std::chrono::steady_clock;
    wl_display* display = c.display.get();
    bool answered = false;
    static const wl_callback_listener k_answer = {
        [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; },
    };
    Proxy<wl_callback> sync(wl_display_sync(display));
    if (!sync)
        return false;
    wl_callback_add_listener(sync.get(), &k_answer, &answered);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!answered) {
        // 1. Events already read, then a read of the socket that waits no longer than the deadline.
        if (wl_display_dispatch_pending(display) < 0)
            return false;
        if (answered)
            break;
        if (wl_display_prepare_read(display) != 0)
            continue;
        if (!connection_flush(c)) {
            wl_display_cancel_read(display);
            return false;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd fd = {wl_display_get_fd(display), POLLIN, 0};
        const int ready = left > 0 ? poll(&fd, 1, static_cast<int>(left)) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(display);
            if (ready == 0 || errno != EINTR)
                return false;
            continue;
        }
        if (wl_display_read_events(display) < 0)
            return false;
    }
    return true;
}

int connection_max_scale(const Connection& c)
{
    int scale = 1;
    for (const auto& o : c.outputs)
        scale = std::max(scale, o->scale);
    return scale;
}

std::string connection_error(const Connection& c)
{
    wl_display* display = c.display.get();
    const int code = wl_display_get_error(display);
    if (code == EPROTO) {
        // The compositor named the object and the error before it closed the connection.
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t error = wl_display_get_protocol_error(display, &interface, &id);
        return "the Wayland compositor ended the connection for a protocol error: " +
               std::string(interface ? interface->name : "unknown interface") + "@" + std::to_string(id) + ", code " +
               std::to_string(error);
    }
    if (code == 0)
        return "the Wayland compositor did not answer";
    return "the Wayland connection was lost: " + std::string(std::strerror(code));
}

bool connection_flush(Connection& c)
{
    while (wl_display_flush(c.display.get()) < 0) {
        if (errno == EAGAIN)
            return true;  // the rest goes out when the socket drains (the loop polls for it)
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool connection_drained(Connection& c)
{
    while (wl_display_flush(c.display.get()) < 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

}  // namespace pm::wayland
