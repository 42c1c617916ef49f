// The desktop start on Wayland: show the Ravlet that runs in this session, or become it.
#include "platform/drivers/wayland/wayland_desktop_start.h"

#include "platform/drivers/wayland/wayland_instance.h"

#include <cstdio>
#include <cstdlib>

namespace pm::wayland {

namespace {

// A running Ravlet answers at once; one that does not within this time is taken as hung.
constexpr int k_patience_ms = 1000;

}  // namespace

DesktopStartWayland start_desktop(const DesktopOptions& options, std::string& why)
{
    // 1. The Ravlet that runs is asked first. The launcher's activation token is ours to pass
    //    on, once: a child process must not reuse it.
    const std::string path = instance_socket_path();
    const char* given = std::getenv("XDG_ACTIVATION_TOKEN");
    const std::string token = given ? given : "";
    unsetenv("XDG_ACTIVATION_TOKEN");
    if (!path.empty()) {
        switch (instance_find(path, !options.start_minimized, token, k_patience_ms)) {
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
