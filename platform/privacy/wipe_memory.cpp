// Wiping with explicit_bzero: memset that no optimisation may drop as a dead store.
#include "platform/privacy/wipe_memory.h"

#include <alloca.h>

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

// Not inlined: the area comes from this call's own frame, below the caller's.
[[gnu::noinline]] void wipe_unused_stack(std::size_t size) noexcept
{
    void* below = alloca(size);
    wipe_memory(below, size);
    // The area is used after the wipe, so that the stores and the area itself stay.
    asm volatile("" : : "r"(below) : "memory");
}

}  // namespace pm
