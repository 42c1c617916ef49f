// Presenting a surface's image: wl_shm buffers in shared memory that the compositor reads, two per
// surface so that one can be filled while the compositor still holds the other.
#pragma once

#include "platform/drivers/driver.h"
#include "platform/drivers/wayland/wayland_connection.h"

#include <cairo.h>

#include <array>
#include <cstddef>
#include <memory>

namespace pm::wayland {

// One buffer: a mapping of shared memory and the wl_buffer the compositor knows it by.
class ShmBuffer {
public:
    // Makes a buffer of `width` x `height` pixels in cairo's 32-bit layout (XRGB or ARGB); nullptr
    // when the memory or the buffer cannot be made.
    static std::unique_ptr<ShmBuffer> create(wl_shm* shm, int width, int height, bool alpha);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    wl_buffer* buffer() const { return m_buffer.get(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool alpha() const { return m_alpha; }
    // True while the compositor may still read it (attached and not released).
    bool busy() const { return m_busy; }
    void set_busy() { m_busy = true; }
    // Copies `image` (same size and layout) into the buffer.
    void fill(cairo_surface_t* image);
    // The compositor let go of the buffer (wl_buffer.release).
    static void release_listener(void* data, wl_buffer*);

private:
    ShmBuffer() = default;

    Proxy<wl_buffer> m_buffer;
    void* m_memory = nullptr;
    std::size_t m_size = 0;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    bool m_alpha = false;
    bool m_busy = false;
};

// The buffers of one surface.
class SurfaceBuffers {
public:
    // A buffer of the image's size and layout that the compositor does not hold, with the image
    // copied in; nullptr when none can be made.
    ShmBuffer* take(wl_shm* shm, cairo_surface_t* image);
    // Drops every buffer (the surface is unmapped or gone).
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
