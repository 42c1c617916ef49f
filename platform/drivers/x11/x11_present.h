// Putting a surface's image on screen: the changed area of the window system's backing image is
// copied into the window, nothing else drawn, so nothing flickers. The backing image is a pixmap
// on the server, painted through cairo's Xlib surface, so the pixels stay there and a copy is one
// small request; an image in memory still goes with XPutImage.
#pragma once

#include "platform/drivers/driver.h"
#include "platform/drivers/x11/connection/x11_connection.h"

#include <X11/Xlib.h>
#include <cairo.h>

#include <vector>

namespace pm::x11 {

// What presenting needs to know of the visual, and a buffer reused for channel reordering.
struct Presenter {
    GC gc = nullptr;
    // True when the visual's pixels are cairo's (0x00RRGGBB in a 32-bit word): the image's
    // memory goes to the server as it is.
    bool native_layout = false;
    int red_shift = 16;
    int green_shift = 8;
    int blue_shift = 0;
    std::vector<std::uint32_t> scratch;
};

// Prepares presenting for the connection's visual (checked by connection_prepare).
void present_open(Connection& c, Presenter& p);
// Frees the graphics context.
void present_close(Connection& c, Presenter& p);

// A cairo surface on a new pixmap of `width` x `height` for window `w`, its pixmap in `pixmap`
// (the caller frees it); nullptr when cairo cannot make one.
cairo_surface_t* present_make_backing(Connection& c, Window w, int width, int height, Pixmap& pixmap);

// The height of a backing image in pixels (0 for a surface of neither kind).
int present_image_height(cairo_surface_t* image);

// Copies `area` (surface coordinates, lower-left origin) of `image` into window `w` of size
// `width` x `height`; the image's top-left corner is the window's. What lies outside the image
// or the window is skipped; an image in memory of a format other than ARGB32 / RGB24 is not
// presented (false).
bool present_area(Connection& c, Presenter& p, Window w, int width, int height, cairo_surface_t* image,
                  const ScreenRect& area);

}  // namespace pm::x11
