// The desktop start on X11: show the Ravlet that runs on this display, or become it.
#include "platform/drivers/x11/x11_desktop_start.h"

#include "platform/session/instance_socket.h"

#include <cstdio>
#include <string>

namespace pm::x11 {

namespace {

// A running Ravlet answers at once; one that does not within this time is taken as hung.
constexpr int k_patience_ms = 1000;

}  // namespace

DesktopStartX11 start_desktop(DesktopOptions& options)
{
    // 1. The Ravlet that runs is asked first, before any connection to the display (unless the
    //    launcher asked already, before the program was even loaded).
    const auto asked = options.hand_over.asked;
    const std::string socket = instance_socket_path();
    switch (asked ? *asked : instance_find(socket, !options.start_minimized, instance_start_token(), k_patience_ms)) {
    case InstanceFound::Answered: return {true, nullptr};
    case InstanceFound::Silent:
        std::fputs("ravlet: the Ravlet running in this session does not answer; starting anyway\n", stderr);
        break;
    case InstanceFound::Nobody: break;
    }
    // 2. This process is the one: its driver listens for later starts and waits for WinInitialize.
    //    Without a display nothing is claimed, quietly: WinInitialize says why, once.
    auto driver = X11Driver::open(false, std::move(options.hand_over.early_read));
    if (!driver)
        return {};
    driver->claim_instance();
    if (options.start_minimized)
        driver->start_iconic();
    if (!options.hotkey.empty())
        driver->grab_hotkey(options.hotkey);
    return {false, std::move(driver)};
}

}  // namespace pm::x11
