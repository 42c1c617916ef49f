// Wiping with explicit_bzero: memset that no optimisation may drop as a dead store.
#include "platform/privacy/wipe_memory.h"

#include <alloca.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include <cstring>

namespace pm {

void wipe_memory(void* bytes, std::size_t size) noexcept
{
#ifdef RAVLET_PLAIN_TEXT_MEMORY
    // The benchmarks' plain build measures what wiping costs by leaving it out.
    (void)bytes;
    (void)size;
#else
    if (size != 0)
        explicit_bzero(bytes, size);
#endif
}

namespace {

// How many bytes below `top` (down to `size` bytes) lie on stack pages some call has used: a
// page never touched holds nothing, and writing to it would only make it resident. Pages below
// the lowest one in use count as unused even where a page in between was, since the calls that
// reached them went through every page above.
std::size_t used_stack_below(std::uintptr_t top, std::size_t size) noexcept
{
    constexpr std::size_t k_most_pages = 256;
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t top_page = top & ~(page - 1);
    std::size_t pages = std::min(size / page + 1, k_most_pages);
    if (pages * page > top_page)
        return 0;
    unsigned char resident[k_most_pages];
    // The stack's mapping grows down as it is used: whatever lies below its end is not mapped,
    // and mincore refuses a range that reaches there.
    while (pages != 0 && mincore(reinterpret_cast<void*>(top_page - (pages - 1) * page), pages * page, resident) != 0)
        --pages;
    std::size_t lowest = pages;
    for (std::size_t i = 0; i < pages; ++i) {
        if (resident[i] & 1) {
            lowest = i;
            break;
        }
    }
    if (lowest == pages)
        return 0;
    const std::uintptr_t bottom = top_page - (pages - 1 - lowest) * page;
    return std::min<std::size_t>(top - bottom, size);
}

}  // namespace

// Not inlined: the area comes from this call's own frame, below the caller's.
[[gnu::noinline]] void wipe_unused_stack(std::size_t size) noexcept
{
    // The wiping calls below the area take a few frames of their own: they stay above the
    // lowest used page by this much.
    constexpr std::size_t k_calls_below = 256;
    unsigned char here = 0;
    const std::size_t used = used_stack_below(reinterpret_cast<std::uintptr_t>(&here), size);
    if (used <= k_calls_below)
        return;
    void* below = alloca(used - k_calls_below);
    wipe_memory(below, used - k_calls_below);
    // The area is used after the wipe, so that the stores and the area itself stay.
    asm volatile("" : : "r"(below), "r"(&here) : "memory");
}

}  // namespace pm
