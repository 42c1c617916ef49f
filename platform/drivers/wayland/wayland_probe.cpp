// The compositor's globals read with libwayland-client loaded by hand: the program's front links
// no Wayland library, so that an X11 start never loads one, and asks this only in a Wayland
// session. The protocol headers give the types; every call goes through the loaded library.
#include "platform/drivers/wayland/wayland_probe.h"

#include <dlfcn.h>
#include <wayland-client-protocol.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace pm::wayland {

namespace {

// libwayland-client's entry points that one registry round trip needs.
struct Client {
    wl_display* (*connect)(const char*);
    void (*disconnect)(wl_display*);
    int (*roundtrip)(wl_display*);
    wl_proxy* (*marshal_flags)(wl_proxy*, std::uint32_t, const wl_interface*, std::uint32_t, std::uint32_t, ...);
    int (*add_listener)(wl_proxy*, void (**)(void), void*);
    std::uint32_t (*get_version)(wl_proxy*);
    void (*destroy)(wl_proxy*);
    const wl_interface* registry_interface;
};

// Loads the library (kept loaded: the display half's driver links it anyway). False when it is
// missing or lacks an entry point.
bool load(Client& c)
{
    void* lib = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!lib)
        return false;
    auto get = [lib](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        return fn != nullptr;
    };
    return get(c.connect, "wl_display_connect") && get(c.disconnect, "wl_display_disconnect") &&
           get(c.roundtrip, "wl_display_roundtrip") && get(c.marshal_flags, "wl_proxy_marshal_flags") &&
           get(c.add_listener, "wl_proxy_add_listener") && get(c.get_version, "wl_proxy_get_version") &&
           get(c.destroy, "wl_proxy_destroy") && get(c.registry_interface, "wl_registry_interface");
}

// The data-control managers, the standard one first; either serves.
constexpr const char* k_data_control_managers[] = {"ext_data_control_manager_v1", "zwlr_data_control_manager_v1"};

void on_global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t)
{
    for (const char* name : k_data_control_managers)
        if (std::strcmp(interface, name) == 0)
            *static_cast<bool*>(data) = true;
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

}  // namespace

bool compositor_offers_data_control(std::string& why)
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name)
        return false;
    Client c{};
    if (!load(c)) {
        why = "libwayland-client cannot be loaded";
        return false;
    }
    wl_display* display = c.connect(nullptr);
    if (!display) {
        why = std::string("cannot connect to the Wayland compositor \"") + name + "\"";
        return false;
    }
    // 1. wl_display.get_registry, as the protocol header's inline function sends it.
    auto* display_proxy = reinterpret_cast<wl_proxy*>(display);
    wl_proxy* registry = c.marshal_flags(display_proxy, WL_DISPLAY_GET_REGISTRY, c.registry_interface,
                                         c.get_version(display_proxy), 0, nullptr);
    // 2. One round trip brings every global.
    bool offered = false;
    static const wl_registry_listener listener = {on_global, on_global_remove};
    if (registry) {
        c.add_listener(registry, reinterpret_cast<void (**)(void)>(const_cast<wl_registry_listener*>(&listener)),
                       &offered);
        c.roundtrip(display);
        c.destroy(registry);
    }
    c.disconnect(display);
    if (!offered)
        why = "the Wayland compositor offers no data-control protocol (ext_data_control_manager_v1 or "
              "zwlr_data_control_manager_v1)";
    return offered;
}

}  // namespace pm::wayland
