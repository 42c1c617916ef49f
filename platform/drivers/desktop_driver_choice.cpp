// The desktop program's driver choice: the display of the session it was started in.
#include "platform/core/driver_install.h"
#include "platform/drivers/x11/x11_desktop_start.h"
#include "platform/drivers/x11/x11_driver.h"

namespace pm {

std::unique_ptr<Driver> open_display_driver()
{
    // A session's own display protocol comes first: a Wayland driver, once there is one, takes
    // the session here when WAYLAND_DISPLAY names a compositor, before X11 is tried.

    // X11 (also Xwayland): the display DISPLAY names. When it cannot be opened the driver has
    // said why on stderr and the program ends.
    return x11::X11Driver::open();
}

DesktopStart desktop_start(const DesktopOptions& options)
{
    x11::DesktopStartX11 start = x11::start_desktop(options);
    if (start.already_running)
        return DesktopStart::AlreadyRunning;
    if (start.driver)
        install_driver(std::move(start.driver));
    return DesktopStart::Run;
}

}  // namespace pm
