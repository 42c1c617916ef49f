// The backends in the order they are tried, each saying whether it can run in this session.
#include "program/backend_choice.h"

#include "platform/drivers/gnome/shell_bus.h"
#include "platform/drivers/wayland/wayland_probe.h"

#include <cstdlib>

namespace pm {

namespace {

// A session's X server, Xwayland included: whether it can be opened is learnt by opening it,
// which the X11 start does at once and reports itself.
bool x11_display_named(std::string& why)
{
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        return true;
    why = "cannot open display (DISPLAY is not set)";
    return false;
}

struct BackendProbe {
    Backend backend;
    const char* name;                   // as --backend names it
    bool (*can_run)(std::string& why);  // true when this backend can run here
};

// clang-format off
// Tried in this order: the first that can run is chosen. GNOME Shell first, when Ravlet's
// extension serves it there (mutter offers no data-control); then Wayland, when its compositor
// lets a background program see every copy; else the X server (a Wayland session without either,
// such as GNOME's without the extension, reaches Ravlet through Xwayland).
const BackendProbe k_backends[] = {
    // backend              name       can_run
    {Backend::GnomeShell,   "gnome",   gnome::shell_extension_can_run},
    {Backend::Wayland,      "wayland", wayland::compositor_offers_data_control},
    {Backend::X11,          "x11",     x11_display_named},
};
// clang-format on

}  // namespace

BackendChoice choose_backend(std::string_view forced)
{
    BackendChoice choice;
    std::string why;
    for (const BackendProbe& probe : k_backends) {
        if (!forced.empty() && forced != probe.name)
            continue;
        std::string probe_why;
        if (probe.can_run(probe_why)) {
            choice.backend = probe.backend;
            if (forced.empty() && probe.backend != Backend::GnomeShell)
                choice.notice = gnome::fallback_notice();
            return choice;
        }
        // The reasons of every backend tried, in order: "no data-control, and no DISPLAY". A
        // backend whose session is simply absent has none, unless it was asked for by name.
        if (probe_why.empty() && !forced.empty())
            probe_why = std::string("no ") + probe.name + " session here";
        if (!probe_why.empty())
            why += (why.empty() ? "" : ", and ") + probe_why;
    }
    choice.why = why.empty() ? "unknown display system \"" + std::string(forced) + "\"" : why;
    return choice;
}

}  // namespace pm
