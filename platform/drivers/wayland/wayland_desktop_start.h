// The desktop start on Wayland: show the Ravlet that runs in this session, or become it.
#pragma once

#include "platform/drivers/driver.h"
#include "platform/drivers/wayland/wayland_driver.h"

#include <memory>

namespace pm::wayland {

struct DesktopStartWayland {
    bool already_running = false;           // another Ravlet runs here and answered
    std::unique_ptr<WaylandDriver> driver;  // this process's driver, listening for later starts
};

// Asks the Ravlet running in this session to show itself (passing XDG_ACTIVATION_TOKEN on, and
// waiting a second at most for a hung one); when there is none, opens the driver and listens for
// later starts, completing the connection the program's front made (taken from the options'
// hand-over). Neither set: the compositor could not be used (`why` says why).
//
// With `shell_channel` (GNOME: the extension started this process), the driver's clipboard comes
// through that channel and the compositor needs no data-control protocol.
DesktopStartWayland start_desktop(DesktopOptions& options, std::string& why,
                                  std::unique_ptr<gnome::ShellChannel> shell_channel = nullptr);

}  // namespace pm::wayland
