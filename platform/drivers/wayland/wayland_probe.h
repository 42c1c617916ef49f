// Whether the session's Wayland compositor can run Ravlet natively, asked before anything of
// the display half is loaded: libwayland-client alone, opened only when this is asked.
#pragma once

#include <string>

namespace pm::wayland {

// True when WAYLAND_DISPLAY names a compositor that offers a data-control protocol, the only
// way to see every copy without the focus. False otherwise, with `why` set (no libwayland-client,
// no connection, no such protocol) or left empty (no WAYLAND_DISPLAY: not a Wayland session).
bool compositor_offers_data_control(std::string& why);

}  // namespace pm::wayland
