// The desktop program's driver choice: the display of the session it was started in.
//
// Wayland comes first when WAYLAND_DISPLAY names a compositor that offers a data-control protocol:
// only then does Ravlet see every copy without having the focus. Otherwise X11 (Xwayland
// included) when DISPLAY is set; a compositor without data-control (GNOME) is used through
// Xwayland, where the clipboard is seen only while a window of Ravlet's has the focus.
//
// Built a second time with RAVLET_X11_ONLY for the program's X11 display half, which the front
// loads for a start that will run on X11 (see desktop_front.cpp): without the Wayland driver,
// nothing of Wayland is loaded there.
#include "platform/core/driver_install.h"
#ifndef RAVLET_X11_ONLY
#include "platform/drivers/wayland/wayland_desktop_start.h"
#include "platform/drivers/wayland/wayland_driver.h"
#endif
#include "platform/drivers/x11/x11_desktop_start.h"
#include "platform/drivers/x11/x11_driver.h"

#include <cstdio>
#include <cstdlib>

namespace pm {

#ifndef RAVLET_X11_ONLY
namespace {

bool set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// A Wayland session: WAYLAND_DISPLAY names its compositor (whether it offers data-control is
// learnt by connecting).
bool wayland_session() { return set("WAYLAND_DISPLAY"); }

}  // namespace
#endif

std::unique_ptr<Driver> open_display_driver()
{
#ifndef RAVLET_X11_ONLY
    // 1. The session's own display protocol first, when it serves a clipboard history.
    if (wayland_session()) {
        std::string why;
        if (auto driver = wayland::WaylandDriver::open(why))
            return driver;
        if (!set("DISPLAY")) {
            std::fprintf(stderr, "ravlet: %s, and DISPLAY is not set\n", why.c_str());
            return nullptr;
        }
    }
#endif
    // 2. X11 (also Xwayland): the display DISPLAY names. When it cannot be opened the driver has
    //    said why on stderr and the program ends.
    return x11::X11Driver::open();
}

DesktopStart desktop_start(const DesktopOptions& options)
{
#ifndef RAVLET_X11_ONLY
    // 1. Wayland, when asked for by name or when the session is one with data-control.
    const bool forced_wayland = options.backend == "wayland";
    if (forced_wayland || (options.backend.empty() && wayland_session())) {
        std::string why;
        wayland::DesktopStartWayland start = wayland::start_desktop(options, why);
        if (start.already_running)
            return DesktopStart::AlreadyRunning;
        if (start.driver) {
            if (!options.hotkey.empty())
                std::fputs("ravlet: --hotkey works on X11 only; bind a key to run ravlet in the compositor instead\n",
                           stderr);
            install_driver(std::move(start.driver));
            return DesktopStart::Run;
        }
        if (forced_wayland || !set("DISPLAY")) {
            std::fprintf(stderr, "ravlet: %s\n", why.c_str());
            return DesktopStart::NoDisplay;
        }
    }
#endif
    // 2. X11.
    x11::DesktopStartX11 start = x11::start_desktop(options);
    if (start.already_running)
        return DesktopStart::AlreadyRunning;
    if (start.driver) {
        install_driver(std::move(start.driver));
        return DesktopStart::Run;
    }
    if (options.backend != "x11")
        return DesktopStart::Run;  // WinInitialize opens the display and says why it cannot
    // Asked for by name: the start looked for a running Ravlet and found no display before any
    // driver could say so.
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        std::fprintf(stderr, "ravlet: cannot open display \"%s\"\n", display);
    else
        std::fputs("ravlet: cannot open display (DISPLAY is not set)\n", stderr);
    return DesktopStart::NoDisplay;
}

}  // namespace pm
