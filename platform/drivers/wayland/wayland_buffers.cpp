// wl_shm buffers filled from the window system's cairo images.
#include "platform/drivers/wayland/wayland_buffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace pm::wayland {

namespace {

const wl_buffer_listener k_buffer_listener = {
    [](void* data, wl_buffer* b) { ShmBuffer::release_listener(data, b); },
};

}  // namespace

void ShmBuffer::release_listener(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->m_busy = false; }

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, int width, int height, bool alpha)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    std::unique_ptr<ShmBuffer> b(new ShmBuffer);
    b->m_width = width;
    b->m_height = height;
    b->m_alpha = alpha;
    b->m_stride = width * 4;
    b->m_size = static_cast<std::size_t>(b->m_stride) * static_cast<std::size_t>(height);
    // 1. Anonymous shared memory the compositor maps through the descriptor we hand it.
    const int fd = memfd_create("ravlet-buffer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return nullptr;
    if (ftruncate(fd, static_cast<off_t>(b->m_size)) != 0) {
        close(fd);
        return nullptr;
    }
    void* memory = mmap(nullptr, b->m_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    b->m_memory = memory;
    // 2. cairo's 32-bit pixels are native-endian words, which is what wl_shm's formats mean.
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(b->m_size));
    b->m_buffer.reset(wl_shm_pool_create_buffer(pool, 0, width, height, b->m_stride,
                                                alpha ? WL_SHM_FORMAT_ARGB8888 : WL_SHM_FORMAT_XRGB8888));
    wl_shm_pool_destroy(pool);  // the buffer keeps the memory; the pool is not needed again
    close(fd);
    if (!b->m_buffer)
        return nullptr;
    wl_buffer_add_listener(b->m_buffer.get(), &k_buffer_listener, b.get());
    return b;
}

ShmBuffer::~ShmBuffer()
{
    m_buffer.reset();
    if (m_memory)
        munmap(m_memory, m_size);
}

void ShmBuffer::fill(cairo_surface_t* image)
{
    cairo_surface_flush(image);
    const unsigned char* from = cairo_image_surface_get_data(image);
    const int from_stride = cairo_image_surface_get_stride(image);
    auto* to = static_cast<unsigned char*>(m_memory);
    if (!from)
        return;
    if (from_stride == m_stride) {
        std::memcpy(to, from, m_size);
        return;
    }
    for (int y = 0; y < m_height; ++y)
        std::memcpy(to + static_cast<std::size_t>(y) * m_stride, from + static_cast<std::size_t>(y) * from_stride,
                    static_cast<std::size_t>(m_stride));
}

ShmBuffer* SurfaceBuffers::take(wl_shm* shm, cairo_surface_t* image)
{
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const bool alpha = cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32;
    if (cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32 &&
        cairo_image_surface_get_format(image) != CAIRO_FORMAT_RGB24)
        return nullptr;
    // 1. A free buffer of the right size; one of another size is made anew. A buffer still held
    //    by the compositor is left alone: it reads it while composing.
    for (auto& b : m_buffers) {
        if (b && !b->busy() && (b->width() != width || b->height() != height || b->alpha() != alpha))
            b.reset();
        if (!b)
            b = ShmBuffer::create(shm, width, height, alpha);
        if (b && !b->busy()) {
            // 2. The whole image goes in: the other buffer may have missed the last changes. Only
            //    the dirty area is reported as damage, so the compositor recomposes that alone.
            b->fill(image);
            return b.get();
        }
    }
    return nullptr;
}

int image_scale(cairo_surface_t* image)
{
    double scale = 1;
    cairo_surface_get_device_scale(image, &scale, &scale);
    return std::max(static_cast<int>(scale), 1);
}

ScreenRect whole_image(cairo_surface_t* image)
{
    const int scale = image_scale(image);
    return {0, 0, cairo_image_surface_get_width(image) / scale, cairo_image_surface_get_height(image) / scale};
}

void SurfaceBuffers::clear()
{
    for (auto& b : m_buffers)
        b.reset();
}

bool present_image(Connection& c, wl_surface* surface, SurfaceBuffers& buffers, cairo_surface_t* image,
                   const ScreenRect& dirty)
{
    ShmBuffer* b = buffers.take(c.shm.get(), image);
    if (!b)
        return false;
    b->set_busy();
    // The image is painted at its device scale; the compositor shows it that much smaller.
    const int scale = image_scale(image);
    wl_surface_set_buffer_scale(surface, scale);
    wl_surface_attach(surface, b->buffer(), 0, 0);
    // Wayland's y runs down from the top; the window system's up from the bottom.
    const int top = b->height() - (dirty.y + dirty.cy) * scale;
    wl_surface_damage_buffer(surface, dirty.x * scale, top, dirty.cx * scale, dirty.cy * scale);
    wl_surface_commit(surface);
    return true;
}

}  // namespace pm::wayland
