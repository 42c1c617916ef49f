// Title bars and borders drawn by the client, through libdecor, where the compositor draws none
// (mutter offers no xdg-decoration): the owning handles of its context and frames.
#pragma once

#include <memory>

struct libdecor;
struct libdecor_frame;
struct libdecor_configuration;
struct wl_display;

namespace pm::wayland {

struct DecorContextDeleter {
    void operator()(libdecor* context) const;
};
struct DecorFrameDeleter {
    void operator()(libdecor_frame* frame) const;
};
// A libdecor context on one connection; it must outlive the frames made with it.
using DecorContext = std::unique_ptr<libdecor, DecorContextDeleter>;
// One decorated toplevel: libdecor's xdg_surface and xdg_toplevel for a surface of ours, and the
// decoration surfaces around it. Released, they go and the surface has no role.
using DecorFrame = std::unique_ptr<libdecor_frame, DecorFrameDeleter>;

// A libdecor context on `display`, which loads the plugin that draws the title bars. nullptr
// when libdecor cannot start; the windows then have no title bar and still work from the
// keyboard.
DecorContext decor_open(wl_display* display);
// The descriptor libdecor reads apart from the connection's, -1 when it reads only the
// connection's, whose events (libdecor's among them, on the same queue) the driver's own wait
// reads and dispatches.
int decor_extra_fd(libdecor* context, wl_display* display);
// Dispatches what libdecor has on that descriptor, without blocking; false when it failed.
bool decor_dispatch(libdecor* context);

}  // namespace pm::wayland
