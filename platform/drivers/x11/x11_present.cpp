// Presenting cairo images in X windows: server-side pixmaps with XCopyArea, images in memory with
// XPutImage.
#include "platform/drivers/x11/x11_present.h"

#include <X11/Xutil.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace pm::x11 {

namespace {

int shift_of(unsigned long mask) { return mask ? std::countr_zero(mask) : 0; }

}  // namespace

void present_open(Connection& c, Presenter& p)
{
    p.gc = XCreateGC(c.display, c.root, 0, nullptr);
    // Exposures of the copy itself would only ask for what was just drawn.
    XSetGraphicsExposures(c.display, p.gc, False);
    const Visual* v = c.visual;
    p.red_shift = shift_of(v->red_mask);
    p.green_shift = shift_of(v->green_mask);
    p.blue_shift = shift_of(v->blue_mask);
    p.native_layout = v->red_mask == 0xFF0000 && v->green_mask == 0x00FF00 && v->blue_mask == 0x0000FF;
}

void present_close(Connection& c, Presenter& p)
{
    if (p.gc)
        XFreeGC(c.display, p.gc);
    p.gc = nullptr;
}

cairo_surface_t* present_make_backing(Connection& c, Window w, int width, int height, Pixmap& pixmap)
{
    pixmap = XCreatePixmap(c.display, w, static_cast<unsigned>(std::max(width, 1)),
                           static_cast<unsigned>(std::max(height, 1)), static_cast<unsigned>(c.depth));
    cairo_surface_t* surface = cairo_xlib_surface_create(c.display, pixmap, c.visual, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        XFreePixmap(c.display, pixmap);
        pixmap = 0;
        return nullptr;
    }
    return surface;
}

int present_image_height(cairo_surface_t* image)
{
    if (!image)
        return 0;
    if (cairo_surface_get_type(image) == CAIRO_SURFACE_TYPE_XLIB)
        return cairo_xlib_surface_get_height(image);
    if (cairo_surface_get_type(image) == CAIRO_SURFACE_TYPE_IMAGE)
        return cairo_image_surface_get_height(image);
    return 0;
}

namespace {

// The area (lower-left origin) of an image `image_height` high, in X's top-down coordinates,
// clipped to the image and the window; false when nothing is left.
bool clip_area(const ScreenRect& area, int image_width, int image_height, int width, int height, int& left, int& top,
               int& cx, int& cy)
{
    left = std::max(area.x, 0);
    top = std::max(image_height - (area.y + area.cy), 0);
    const int right = std::min({area.x + area.cx, image_width, width});
    const int bottom = std::min({image_height - area.y, image_height, height});
    cx = right - left;
    cy = bottom - top;
    return cx > 0 && cy > 0;
}

}  // namespace

bool present_area(Connection& c, Presenter& p, Window w, int width, int height, cairo_surface_t* image,
                  const ScreenRect& area)
{
    if (image && cairo_surface_get_type(image) == CAIRO_SURFACE_TYPE_XLIB) {
        // cairo's drawing went out on this connection before the copy does.
        cairo_surface_flush(image);
        int left = 0, top = 0, cx = 0, cy = 0;
        if (clip_area(area, cairo_xlib_surface_get_width(image), cairo_xlib_surface_get_height(image), width, height,
                      left, top, cx, cy))
            XCopyArea(c.display, cairo_xlib_surface_get_drawable(image), w, p.gc, left, top, static_cast<unsigned>(cx),
                      static_cast<unsigned>(cy), left, top);
        return true;
    }
    if (!image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    const cairo_format_t format = cairo_image_surface_get_format(image);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return false;
    cairo_surface_flush(image);
    const int image_width = cairo_image_surface_get_width(image);
    const int image_height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    if (!data)
        return false;

    // 1. The area in X's top-down coordinates, clipped to both the image and the window.
    int left = 0, top = 0, cx = 0, cy = 0;
    if (!clip_area(area, image_width, image_height, width, height, left, top, cx, cy))
        return true;

    // 2. The pixels: cairo's own memory when the visual lays pixels out as cairo does, else
    //    the area with its channels moved where the visual wants them.
    char* source = reinterpret_cast<char*>(data);
    int source_stride = stride;
    int src_x = left, src_y = top;
    if (!p.native_layout) {
        p.scratch.resize(static_cast<std::size_t>(cx) * cy);
        for (int y = 0; y < cy; ++y) {
            const auto* row =
                reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(top + y) * stride) + left;
            for (int x = 0; x < cx; ++x) {
                const std::uint32_t px = row[x];
                p.scratch[static_cast<std::size_t>(y) * cx + x] = (((px >> 16) & 0xFF) << p.red_shift) |
                                                                  (((px >> 8) & 0xFF) << p.green_shift) |
                                                                  ((px & 0xFF) << p.blue_shift);
            }
        }
        source = reinterpret_cast<char*>(p.scratch.data());
        source_stride = cx * 4;
        src_x = src_y = 0;
    }
    const int source_width = p.native_layout ? image_width : cx;
    const int source_height = p.native_layout ? image_height : cy;
    XImage* ximage =
        XCreateImage(c.display, c.visual, static_cast<unsigned>(c.depth), ZPixmap, 0, source,
                     static_cast<unsigned>(source_width), static_cast<unsigned>(source_height), 32, source_stride);
    if (!ximage)
        return false;
    // The words are in this machine's byte order; Xlib swaps them if the server's differs.
    ximage->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    ximage->bits_per_pixel = 32;
    if (!XInitImage(ximage)) {
        ximage->data = nullptr;
        XDestroyImage(ximage);
        return false;
    }

    // 3. Only the area travels; the server keeps the rest of the window as it is.
    XPutImage(c.display, w, p.gc, ximage, src_x, src_y, left, top, static_cast<unsigned>(cx),
              static_cast<unsigned>(cy));
    ximage->data = nullptr;  // cairo's or ours, not Xlib's to free
    XDestroyImage(ximage);
    return true;
}

}  // namespace pm::x11
