// The seam through which the history store takes and gives back the memory of its texts.
#pragma once

#include <cstddef>

// A pair of functions that behave like malloc and free.
struct HistoryAllocator {
    void* (*allocate)(std::size_t size);
    void (*release)(void* block);
};

// Makes the store allocate and free entry texts with allocator; null restores malloc and free.
// Only call it while the store is empty, so that no text is freed by another allocator.
void history_set_allocator(const HistoryAllocator* allocator);
