// The one way the window system overwrites memory that held a text before it lets it go.
#pragma once

#include <cstddef>

namespace pm {

// Overwrites `size` bytes at `bytes` with zeros with stores the compiler must keep although the
// memory is released right after. Does nothing for a size of 0.
void wipe_memory(void* bytes, std::size_t size) noexcept;

}  // namespace pm
