// The desktop start on X11: show the Ravlet that runs on this display, or become it.
#include "platform/core/driver_install.h"
#include "platform/drivers/x11/x11_driver.h"
#include "platform/drivers/x11/x11_instance.h"

#include <cstdio>

namespace pm {

namespace {

// A running Ravlet answers at once; one that does not within this time is taken as hung.
constexpr int k_patience_ms = 1000;

}  // namespace

DesktopStart desktop_start(const DesktopOptions& options)
{
    // 1. The Ravlet that runs is asked first, before anything heavier than a connection.
    switch (x11::instance_find(!options.start_minimized, x11::instance_startup_time(), k_patience_ms)) {
    case x11::InstanceFound::Answered: return DesktopStart::AlreadyRunning;
    case x11::InstanceFound::NoDisplay: return DesktopStart::Run;  // WinInitialize says why
    case x11::InstanceFound::Silent:
        std::fputs("ravlet: the Ravlet running on this display does not answer; starting anyway\n", stderr);
        break;
    case x11::InstanceFound::Nobody: break;
    }
    // 2. This process is the one: its driver holds the selection and waits for WinInitialize.
    auto driver = x11::X11Driver::open();
    if (!driver)
        return DesktopStart::Run;
    driver->claim_instance();
    if (options.start_minimized)
        driver->start_iconic();
    if (!options.hotkey.empty())
        driver->grab_hotkey(options.hotkey);
    install_driver(std::move(driver));
    return DesktopStart::Run;
}

}  // namespace pm
