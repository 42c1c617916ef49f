// The desktop start on Wayland: show the Ravlet that runs in this session, or become it.
#include "platform/drivers/wayland/wayland_desktop_start.h"

#include "platform/drivers/gnome/shell_channel.h"
#include "platform/drivers/wayland/wayland_connection.h"
#include "platform/session/instance_socket.h"

#include <cstdlib>
#include <utility>

namespace pm::wayland {

namespace {

// A token of this start's own, for the running Ravlet to activate its window with. This process
// has no window and no input event to name, so the token names none: the compositor grants it
// as it grants one to any program just started. A token the running Ravlet asked for itself
// would name its last input event, and a compositor refuses that to a window without the focus,
// which is just when it is needed. Empty when the compositor gives none.
std::string ask_activation_token()
{
    std::string why;
    const auto c = connection_open(why, false);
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

DesktopStartWayland start_desktop(DesktopOptions& options, std::string& why,
                                  std::unique_ptr<gnome::ShellChannel> shell_channel)
{
    // 1. The Ravlet that runs is asked first (what the launcher found is checked with one
    //    connect), with an activation token: the launcher's is ours to pass on, once (a child
    //    process must not reuse it). Without one from a launcher, this start asks for its own,
    //    only once a Ravlet of ours is found listening, and only to show it.
    const std::string path = instance_socket_path();
    std::string token = instance_start_token();
    unsetenv("XDG_ACTIVATION_TOKEN");
    const auto asked = options.hand_over.asked;
    const InstanceAnswer found = instance_ask(
        path, options.ask, [&] { return token.empty() ? ask_activation_token() : token; }, asked);
    if (found.answered()) {
        instance_tell_declined(options.ask, found);
        return {true, nullptr};
    }
    instance_tell(found);
    // 2. This process is the one: its driver listens for later starts.
    auto driver = shell_channel
                      ? WaylandDriver::open_on_shell(why, std::move(shell_channel), options.start_paused)
                      : WaylandDriver::open(why, std::move(options.hand_over.early_read), options.start_paused);
    if (!driver)
        return {};
    if (auto server = InstanceServer::listen_at(path, found.hung()))
        driver->serve_instance(std::move(server));
    if (options.start_minimized)
        driver->start_minimized();
    return {false, std::move(driver)};
}

}  // namespace pm::wayland
