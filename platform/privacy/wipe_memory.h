// The one way the window system overwrites memory that held a text before it lets it go.
#pragma once

#include <cstddef>

namespace pm {

// Overwrites `size` bytes at `bytes` with zeros with stores the compiler must keep although the
// memory is released right after. Does nothing for a size of 0.
void wipe_memory(void* bytes, std::size_t size) noexcept;

// Overwrites `size` bytes of the stack below the caller's frame: what functions called earlier
// (the libraries' among them) left there, a text's bytes included, is gone before the program
// waits. Called where the stack is shallow, so that it reaches below every deeper frame.
void wipe_unused_stack(std::size_t size) noexcept;

}  // namespace pm
