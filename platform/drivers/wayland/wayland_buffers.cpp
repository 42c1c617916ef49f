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

// The shared memory under an image that make_shared_image made: the descriptor stays open so that
// a buffer can be made over it again on a new connection.
struct SharedMemory {
    int fd = -1;
    void* memory = MAP_FAILED;
    std::size_t size = 0;
    ~SharedMemory()
    {
        if (memory != MAP_FAILED)
            munmap(memory, size);
        if (fd >= 0)
            close(fd);
    }
};

const cairo_user_data_key_t k_shared_memory_key{};

SharedMemory* shared_memory_of(cairo_surface_t* image)
{
    return static_cast<SharedMemory*>(cairo_surface_get_user_data(image, &k_shared_memory_key));
}

// A memfd of `size` bytes mapped for reading and writing; false when either fails.
bool map_shared(std::size_t size, int& fd, void*& memory)
{
    fd = memfd_create("ravlet-buffer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return false;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0)
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return memory != MAP_FAILED;
}

}  // namespace

cairo_surface_t* make_shared_image(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (stride <= 0)
        return nullptr;
    auto shared = std::make_unique<SharedMemory>();
    shared->size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    if (!map_shared(shared->size, shared->fd, shared->memory))
        return nullptr;
    cairo_surface_t* image = cairo_image_surface_create_for_data(static_cast<unsigned char*>(shared->memory),
                                                                 CAIRO_FORMAT_ARGB32, width, height, stride);
    // The image owns its memory from here on: it is unmapped when the image goes.
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(image, &k_shared_memory_key, shared.get(), [](void* data) {
            delete static_cast<SharedMemory*>(data);
        }) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    shared.release();
    return image;
}

void ShmBuffer::release_listener(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->m_busy = false; }

bool ShmBuffer::make_buffer(wl_shm* shm, int fd, bool alpha)
{
    // cairo's 32-bit pixels are native-endian words, which is what wl_shm's formats mean. The
    // buffer keeps the memory; the pool is not needed again.
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(m_size));
    m_buffer.reset(wl_shm_pool_create_buffer(pool, 0, m_width, m_height, m_stride,
                                             alpha ? WL_SHM_FORMAT_ARGB8888 : WL_SHM_FORMAT_XRGB8888));
    wl_shm_pool_destroy(pool);
    if (!m_buffer)
        return false;
    wl_buffer_add_listener(m_buffer.get(), &k_buffer_listener, this);
    return true;
}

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
    int fd = -1;
    void* memory = MAP_FAILED;
    const bool mapped = map_shared(b->m_size, fd, memory);
    if (memory != MAP_FAILED)
        b->m_memory = memory;
    const bool made = mapped && b->make_buffer(shm, fd, alpha);
    if (fd >= 0)
        close(fd);
    return made ? std::move(b) : nullptr;
}

std::unique_ptr<ShmBuffer> ShmBuffer::over(wl_shm* shm, cairo_surface_t* image)
{
    SharedMemory* shared = shared_memory_of(image);
    if (!shared)
        return nullptr;
    std::unique_ptr<ShmBuffer> b(new ShmBuffer);
    b->m_image = cairo_surface_reference(image);
    b->m_width = cairo_image_surface_get_width(image);
    b->m_height = cairo_image_surface_get_height(image);
    b->m_stride = cairo_image_surface_get_stride(image);
    b->m_alpha = true;
    b->m_size = shared->size;
    return b->make_buffer(shm, shared->fd, true) ? std::move(b) : nullptr;
}

ShmBuffer::~ShmBuffer()
{
    m_buffer.reset();
    if (m_memory)
        munmap(m_memory, m_size);
    if (m_image)
        cairo_surface_destroy(m_image);
}

bool ShmBuffer::fits(cairo_surface_t* image) const
{
    if (m_image)
        return m_image == image;
    return cairo_image_surface_get_width(image) == m_width && cairo_image_surface_get_height(image) == m_height &&
           (cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32) == m_alpha;
}

void ShmBuffer::fill(cairo_surface_t* image)
{
    cairo_surface_flush(image);
    const unsigned char* from = cairo_image_surface_get_data(image);
    const int from_stride = cairo_image_surface_get_stride(image);
    auto* to = static_cast<unsigned char*>(m_memory);
    if (!from || !to)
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
    // 1. A buffer that no longer fits (an image replaced, a size changed) goes once the compositor
    //    let go of it; one it still holds is left alone: it reads it while composing.
    for (auto& b : m_buffers)
        if (b && !b->busy() && !b->fits(image))
            b.reset();
    // 2. The image's own memory, when the compositor does not hold it: nothing is copied, and a
    //    copy made while it did is no longer needed.
    if (shared_memory_of(image)) {
        auto own =
            std::find_if(m_buffers.begin(), m_buffers.end(), [&](const auto& b) { return b && b->image() == image; });
        if (own == m_buffers.end()) {
            own = std::find(m_buffers.begin(), m_buffers.end(), nullptr);
            if (own != m_buffers.end())
                *own = ShmBuffer::over(shm, image);
        }
        if (own != m_buffers.end() && *own && !(*own)->busy()) {
            for (auto& b : m_buffers)
                if (b && !b->image() && !b->busy())
                    b.reset();
            return own->get();
        }
    }
    // 3. Else a copy, in a buffer of our own. The whole image goes in: the buffer may have missed
    //    earlier changes. Only the dirty area is reported as damage, so the compositor recomposes
    //    that alone.
    auto copy =
        std::find_if(m_buffers.begin(), m_buffers.end(), [](const auto& b) { return b && !b->image() && !b->busy(); });
    if (copy == m_buffers.end()) {
        copy = std::find(m_buffers.begin(), m_buffers.end(), nullptr);
        if (copy == m_buffers.end() || !(*copy = ShmBuffer::create(shm, width, height, alpha)))
            return nullptr;
    }
    (*copy)->fill(image);
    return copy->get();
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
