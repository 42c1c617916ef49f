// The display half's drivers: the one the start's backend names is opened, and the program's
// start (a running Ravlet shown, or this one prepared) is that driver's.
//
// Built a second time with RAVLET_X11_ONLY for the program's X11 display half, which the front
// loads for a start that runs on X11: without the Wayland driver, nothing of Wayland is loaded
// there.
#include "platform/core/driver_install.h"
#include "program/backend_choice.h"
#ifndef RAVLET_X11_ONLY
#include "platform/drivers/gnome/shell_channel.h"
#include "platform/drivers/wayland/wayland_desktop_start.h"
#include "platform/drivers/wayland/wayland_driver.h"
#endif
#include "platform/drivers/x11/x11_desktop_start.h"
#include "platform/drivers/x11/x11_driver.h"

#include <cstdio>
#include <cstdlib>

namespace pm {

namespace {

// What a start without a decision (a program that did not come through the front) runs on.
Backend decided(Backend backend, std::string_view forced, std::string& why)
{
    if (backend != Backend::Undecided)
        return backend;
    BackendChoice choice = choose_backend(forced);
    why = std::move(choice.why);
    return choice.backend;
}

}  // namespace

std::unique_ptr<Driver> open_display_driver()
{
    std::string why;
    switch (decided(Backend::Undecided, {}, why)) {
#ifndef RAVLET_X11_ONLY
    case Backend::Wayland:
        if (auto driver = wayland::WaylandDriver::open(why))
            return driver;
        std::fprintf(stderr, "ravlet: %s\n", why.c_str());
        return nullptr;
    case Backend::GnomeShell:
        if (auto channel = gnome::ShellChannel::from_environment())
            if (auto driver = wayland::WaylandDriver::open_on_shell(why, std::move(channel)))
                return driver;
        std::fprintf(stderr, "ravlet: %s\n", why.empty() ? "no channel from the GNOME Shell extension" : why.c_str());
        return nullptr;
#endif
    case Backend::X11: return x11::X11Driver::open();
    default: std::fprintf(stderr, "ravlet: %s\n", why.c_str()); return nullptr;
    }
}

DesktopStart desktop_start(DesktopOptions options)
{
    std::string why;
    const Backend backend = decided(options.hand_over.backend, options.backend, why);
#ifndef RAVLET_X11_ONLY
    // 1. Wayland: the compositor offered data-control when the backend was chosen, or this is
    //    GNOME, and the shell's extension started this process with its channel.
    if (backend == Backend::Wayland || backend == Backend::GnomeShell) {
        std::unique_ptr<gnome::ShellChannel> channel;
        if (backend == Backend::GnomeShell && !(channel = gnome::ShellChannel::from_environment())) {
            std::fputs("ravlet: the GNOME Shell extension's channel cannot be used\n", stderr);
            return DesktopStart::NoDisplay;
        }
        wayland::DesktopStartWayland start = wayland::start_desktop(options, why, std::move(channel));
        if (start.already_running)
            return DesktopStart::AlreadyRunning;
        if (!start.driver) {
            std::fprintf(stderr, "ravlet: %s\n", why.c_str());
            return DesktopStart::NoDisplay;
        }
        if (!options.hotkey.empty())
            std::fputs("ravlet: --hotkey works on X11 only; bind a key to run ravlet in the compositor instead\n",
                       stderr);
        install_driver(std::move(start.driver));
        return DesktopStart::Run;
    }
#endif
    // 2. X11. When the display cannot be opened, WinInitialize says why.
    if (backend == Backend::X11) {
        x11::DesktopStartX11 start = x11::start_desktop(options);
        if (start.already_running)
            return DesktopStart::AlreadyRunning;
        if (start.driver)
            install_driver(std::move(start.driver));
        return DesktopStart::Run;
    }
    // 3. Nothing to run on (or, in the X11 half, a backend it does not carry).
    std::fprintf(stderr, "ravlet: %s\n", why.empty() ? "this display half runs on X11 only" : why.c_str());
    return DesktopStart::NoDisplay;
}

}  // namespace pm
