// Presenting a surface's image: the window system paints into shared memory that the compositor
// reads itself, and a copy is made only while the compositor still holds that memory.
#pragma once

#include "platform/drivers/driver.h"
#include "platform/drivers/wayland/wayland_connection.h"

#include <cairo.h>

#include <array>
#include <cstddef>
#include <memory>

namespace pm::wayland {

// A backing image of `width` x `height` pixels (cairo's ARGB32) whose pixels lie in shared memory
// that a wl_buffer can be made over, so that presenting it copies nothing. The memory lives as
// long as the image. The caller owns the reference; nullptr when the memory cannot be had.
cairo_surface_t* make_shared_image(int width, int height);

// One buffer the compositor knows: either over a shared image's own memory (nothing copied), or
// over a mapping of its own that an image is copied into.
class ShmBuffer {
public:
    // A buffer of `width` x `height` pixels of its own, in cairo's 32-bit layout (XRGB or ARGB);
    // nullptr when the memory or the buffer cannot be made.
    static std::unique_ptr<ShmBuffer> create(wl_shm* shm, int width, int height, bool alpha);
    // A buffer over the memory of `image`, which make_shared_image made; it holds a reference to
    // the image. nullptr when `image` has no shared memory or the buffer cannot be made.
    static std::unique_ptr<ShmBuffer> over(wl_shm* shm, cairo_surface_t* image);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    wl_buffer* buffer() const { return m_buffer.get(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The image whose memory this buffer is, nullptr for a buffer of its own.
    cairo_surface_t* image() const { return m_image; }
    // Whether this buffer can show `image` now or after a copy: it is the image's own memory, or a
    // buffer of its own of the image's size and layout.
    bool fits(cairo_surface_t* image) const;
    // True while the compositor may still read it (attached and not released).
    bool busy() const { return m_busy; }
    void set_busy() { m_busy = true; }
    // Copies `image` (same size and layout) into a buffer of its own.
    void fill(cairo_surface_t* image);
    // The compositor let go of the buffer (wl_buffer.release).
    static void release_listener(void* data, wl_buffer*);

private:
    ShmBuffer() = default;
    // Makes the wl_buffer over `fd` and listens for its release; false when it cannot be made.
    bool make_buffer(wl_shm* shm, int fd, bool alpha);

    Proxy<wl_buffer> m_buffer;
    void* m_memory = nullptr;            // a mapping of its own, nullptr over an image
    cairo_surface_t* m_image = nullptr;  // the image it is over, referenced
    std::size_t m_size = 0;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    bool m_alpha = false;
    bool m_busy = false;
};

// The buffers of one surface: the image's own memory whenever the compositor does not hold it,
// and a copy only while it does.
class SurfaceBuffers {
public:
    // A buffer that shows `image` and that the compositor does not hold: the image's own memory,
    // else a buffer of its own with the image copied in; nullptr when none can be had now.
    ShmBuffer* take(wl_shm* shm, cairo_surface_t* image);
    // Drops every buffer (the surface is unmapped or gone, or the connection is).
    void clear();

private:
    std::array<std::unique_ptr<ShmBuffer>, 2> m_buffers;
};

// The image's device scale: how many of its pixels make one window-system pixel.
int image_scale(cairo_surface_t* image);
// All of the image, in window-system pixels.
ScreenRect whole_image(cairo_surface_t* image);

// Attaches `image` to `surface`, marks the area `dirty` (window-system coordinates: y up) as
// damaged, and commits. False when no buffer could be made.
bool present_image(Connection& c, wl_surface* surface, SurfaceBuffers& buffers, cairo_surface_t* image,
                   const ScreenRect& dirty);

}  // namespace pm::wayland
