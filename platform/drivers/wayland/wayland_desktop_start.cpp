// The desktop start on Wayland: show the Ravlet that runs in this session, or become it.
#include "platform/drivers/wayland/wayland_desktop_start.h"

#include "platform/drivers/wayland/wayland_connection.h"
#include "platform/session/instance_socket.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace pm::wayland {

namespace {

// A running Ravlet answers at once; one that does not within this time is taken as hung.
constexpr int k_patience_ms = 1000;

// A token of this start's own, for the running Ravlet to activate its window with. This process
// has no window and no input event to name, so the token names none: the compositor grants it
// as it grants one to any program just started. A token the running Ravlet asked for itself
// would name its last input event, and a compositor refuses that to a window without the focus,
// which is just when it is needed. Empty when the compositor gives none.
std::string ask_activation_token()
{
    std::string why;
    const auto c = connection_open(why);
    if (!c || !c->activation)
        return {};
    std::string token;
    xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(c->activation.get());
    static const xdg_activation_token_v1_listener listener = {
        [](void* data, xdg_activation_token_v1*, const char* granted) { *static_cast<std::string*>(data) = granted; },
    };
    xdg_activation_token_v1_add_listener(request, &listener, &token);
    xdg_activation_token_v1_set_app_id(request, "ravlet");
    xdg_activation_token_v1_commit(request);
    // The answer comes with the commit's; one round trip brings it.
    wl_display_roundtrip(c->display.get());
    xdg_activation_token_v1_destroy(request);
    wl_display_flush(c->display.get());
    return token;
}

}  // namespace

DesktopStartWayland start_desktop(const DesktopOptions& options, std::string& why)
{
    // 1. The Ravlet that runs is asked first (unless the launcher asked already), with an
    //    activation token: the launcher's is ours to pass on, once (a child process must not
    //    reuse it).
    const std::string path = instance_socket_path();
    std::string token = instance_start_token();
    unsetenv("XDG_ACTIVATION_TOKEN");
    const auto asked = options.hand_over.asked;
    // Without one from a launcher, this start asks for its own, only when a Ravlet seems to run
    // (its socket is there) and only to show it.
    if (!asked && token.empty() && !path.empty() && !options.start_minimized && access(path.c_str(), F_OK) == 0)
        token = ask_activation_token();
    if (!path.empty()) {
        switch (asked ? *asked : instance_find(path, !options.start_minimized, token, k_patience_ms)) {
        case InstanceFound::Answered: return {true, nullptr};
        case InstanceFound::Silent:
            std::fputs("ravlet: the Ravlet running in this session does not answer; starting anyway\n", stderr);
            break;
        case InstanceFound::Nobody: break;
        }
    }
    // 2. This process is the one: its driver listens for later starts.
    auto driver = WaylandDriver::open(why);
    if (!driver)
        return {};
    if (!path.empty()) {
        if (auto server = InstanceServer::listen_at(path))
            driver->serve_instance(std::move(server));
    }
    if (options.start_minimized)
        driver->start_minimized();
    return {false, std::move(driver)};
}

}  // namespace pm::wayland
