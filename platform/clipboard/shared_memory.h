// The blocks DosAllocSharedMem hands out: tracked, so that a bad address is refused instead of
// freed, and wiped with zeros before release (they carry clipboard text).
#pragma once

#include "platform/pm.h"
#include "platform/privacy/text_arena.h"

#include <cstddef>
#include <map>
#include <memory>

namespace pm {

class SharedMemory {
public:
    SharedMemory() = default;
    // Wipes and releases every block still allocated.
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // A new zeroed block of `size` bytes in *out; ERROR_NOT_ENOUGH_MEMORY when it cannot be had.
    APIRET allocate(void** out, std::size_t size);
    // Wipes and releases a block; ERROR_INVALID_ADDRESS for an address that is not a live block
    // or that the clipboard holds (its holder releases it).
    APIRET release(void* p);
    // Releases a block the clipboard held; same results as release().
    APIRET release_held(void* p);
    // The size of the live block starting at `p`, 0 when there is none.
    std::size_t size_of(const void* p) const;
    // Whether the clipboard holds the block; marks it so (false for an unknown block).
    bool is_held(const void* p) const;
    bool set_held(const void* p, bool held);

private:
    struct Block {
        std::unique_ptr<char, ArenaRelease> bytes;  // in the text arena
        std::size_t size = 0;
        bool held = false;
    };
    std::map<const void*, Block> m_blocks;
};

}  // namespace pm
