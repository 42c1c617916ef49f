// Wiping with explicit_bzero: memset that no optimisation may drop as a dead store.
#include "platform/privacy/wipe_memory.h"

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

}  // namespace pm
