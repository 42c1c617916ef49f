// The desktop start on X11: find the Ravlet already running on this display, or become it.
#pragma once

#include "platform/drivers/driver.h"
#include "platform/drivers/x11/x11_driver.h"

#include <memory>

namespace pm::x11 {

struct DesktopStartX11 {
    bool already_running = false;       // another Ravlet runs here and answered
    std::unique_ptr<X11Driver> driver;  // this process's driver, holding the instance selection
};

// Asks the Ravlet running on this display to show itself (waiting a second at most for a hung
// one); when there is none, opens the driver that claims the display for this process. Neither
// set: no display could be opened.
DesktopStartX11 start_desktop(DesktopOptions& options);

}  // namespace pm::x11
