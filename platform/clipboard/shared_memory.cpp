// The shared-memory table behind DosAllocSharedMem and DosFreeMem.
#include "platform/clipboard/shared_memory.h"

#include "platform/privacy/wipe_memory.h"

#include <cstring>
#include <new>

namespace pm {

SharedMemory::~SharedMemory()
{
    // Held blocks are wiped too; the map frees them only after this loop.
    for (auto& [address, block] : m_blocks)
        wipe_memory(block.bytes.get(), block.size);
}

APIRET SharedMemory::allocate(void** out, std::size_t size)
{
    std::unique_ptr<char, ArenaRelease> bytes(static_cast<char*>(text_arena().allocate(size)));
    if (!bytes)
        return ERROR_NOT_ENOUGH_MEMORY;
    std::memset(bytes.get(), 0, size);
    // Read before the move below: once bytes is moved from, its get() gives null and the key would
    // be lost.
    void* address = bytes.get();
    m_blocks.emplace(address, Block{std::move(bytes), size, false});
    *out = address;
    return NO_ERROR;
}

APIRET SharedMemory::release(void* p)
{
    auto it = m_blocks.find(p);
    if (it == m_blocks.end() || it->second.held)
        return ERROR_INVALID_ADDRESS;
    // Erasing the entry frees the block, so the wipe has to come first.
    wipe_memory(it->second.bytes.get(), it->second.size);
    m_blocks.erase(it);
    return NO_ERROR;
}

APIRET SharedMemory::release_held(void* p)
{
    // The flag is cleared first because release() refuses a held block; an unknown address already
    // fails here.
    if (!set_held(p, false))
        return ERROR_INVALID_ADDRESS;
    return release(p);
}

std::size_t SharedMemory::size_of(const void* p) const
{
    // Only a block's start address matches; a pointer into its middle gives 0, which
    // ClipboardStore::set_text rejects.
    auto it = m_blocks.find(p);
    return it == m_blocks.end() ? 0 : it->second.size;
}

bool SharedMemory::is_held(const void* p) const
{
    auto it = m_blocks.find(p);
    return it != m_blocks.end() && it->second.held;
}

bool SharedMemory::set_held(const void* p, bool held)
{
    auto it = m_blocks.find(p);
    if (it == m_blocks.end())
        return false;
    it->second.held = held;
    return true;
}

}  // namespace pm
