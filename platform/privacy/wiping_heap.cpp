// The process's heap with every block wiped before it is freed: the libraries that see a text
// (pango and harfbuzz layouts, Xlib replies, cairo) free their buffers through here.
//
// Linked into the ravlet program only, never into a sanitizer build (the sanitizers bring a
// heap of their own). Every call goes on to glibc's own allocator, so glibc's
// malloc_usable_size stays exact for these blocks and is not replaced.
#include "platform/privacy/wipe_memory.h"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

extern "C" {

// glibc's allocator under the names it exports for a replacement heap like this one.
void* __libc_malloc(std::size_t size) noexcept;
void __libc_free(void* block) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;

void* malloc(std::size_t size) noexcept { return __libc_malloc(size); }

void free(void* block) noexcept
{
    if (block == nullptr)
        return;
    // The whole usable block, not just what was asked for: a caller may have used it all.
    pm::wipe_memory(block, malloc_usable_size(block));
    __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size) noexcept { return __libc_calloc(count, size); }

// A new block, the old bytes copied over, the old block wiped and freed: glibc's realloc would
// leave the old bytes behind whenever it moves a block.
void* realloc(void* block, std::size_t size) noexcept
{
    if (block == nullptr)
        return __libc_malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    const std::size_t old_size = malloc_usable_size(block);
    void* moved = __libc_malloc(size);
    if (moved == nullptr)
        return nullptr;  // the old block stays with the caller, as realloc promises
    std::memcpy(moved, block, old_size < size ? old_size : size);
    free(block);
    return moved;
}

void* memalign(std::size_t alignment, std::size_t size) noexcept { return __libc_memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
{
    // A power of two and a multiple of sizeof(void*), as the call requires.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr)
        return ENOMEM;
    *out = block;
    return 0;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return __libc_memalign(alignment, size); }

void* valloc(std::size_t size) noexcept
{
    return __libc_memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size);
}

void* pvalloc(std::size_t size) noexcept
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t rounded = (size + page - 1) / page * page;
    if (rounded < size) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_memalign(page, rounded == 0 ? page : rounded);
}

}  // extern "C"
