// The desktop start on X11: show the Ravlet that runs on this display, or become it.
#include "platform/drivers/x11/x11_desktop_start.h"

#include "platform/session/instance_socket.h"

namespace pm::x11 {

DesktopStartX11 start_desktop(DesktopOptions& options)
{
    // 1. The Ravlet that runs is asked first, before any connection to the display. What the
    //    launcher or the front found before is checked with one connect.
    const auto asked = options.hand_over.asked;
    const InstanceAnswer found = instance_ask(instance_socket_path(), options.ask, instance_start_token, asked);
    if (found.answered()) {
        instance_tell_declined(options.ask, found);
        return {true, nullptr};
    }
    instance_tell(found);
    // 2. This process is the one: its driver listens for later starts and waits for WinInitialize.
    //    Without a display nothing is claimed, quietly: WinInitialize says why, once.
    auto driver = X11Driver::open(false, std::move(options.hand_over.early_read), options.start_paused);
    if (!driver)
        return {};
    driver->claim_instance(found.hung());
    if (options.start_minimized)
        driver->start_iconic();
    if (!options.hotkey.empty())
        driver->grab_hotkey(options.hotkey);
    return {false, std::move(driver)};
}

}  // namespace pm::x11
