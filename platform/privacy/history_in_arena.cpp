// The ravlet program keeps its history's texts in the text arena: linked into the program
// itself (not into tests, which put their own allocator into the seam), it installs the arena
// into the history's allocator seam before main() runs, while the store is still empty.
#include "history/history_allocator.h"
#include "platform/privacy/text_arena.h"

namespace {

constexpr HistoryAllocator k_history_in_arena = {
    [](std::size_t size) { return pm::text_arena().allocate(size); },
    [](void* block) { pm::text_arena().release(block); },
};

// The history itself stays free of platform code; the program chooses where its texts live.
[[maybe_unused]] const bool g_history_in_arena = (history_set_allocator(&k_history_in_arena), true);

}  // namespace
