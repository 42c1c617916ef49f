// Memory for clipboard texts: pages of their own, locked against swap, left out of core dumps,
// and every block wiped with zeros when it is given back.
#pragma once

#include <cstddef>
#include <thread>
#include <vector>

namespace pm {

class TextArena {
public:
    TextArena() = default;
    // Wipes and unmaps every page it mapped.
    ~TextArena();
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;

    // A block of at least `size` bytes, aligned to 16, in locked and undumped pages; nullptr
    // when no page can be mapped. A refused lock is said once on stderr and otherwise ignored.
    void* allocate(std::size_t size);
    // Wipes the whole block and keeps it for the next text (a large one is unmapped); does
    // nothing for null.
    void release(void* block) noexcept;

    // Bytes of pages mapped now (0 before the first text).
    std::size_t mapped_bytes() const { return m_mapped_bytes; }
    // False once the system refused to lock a page.
    bool locking() const { return !m_lock_refused; }

private:
    static constexpr int k_classes = 12;  // blocks of 32 B to 64 KiB, header included

    struct FreeBlock {
        FreeBlock* next;
    };
    struct Mapping {
        void* start;
        std::size_t length;
    };

    void* map_pages(std::size_t length);
    void unmap_pages(void* start, std::size_t length) noexcept;
    // Chunks carved for blocks of a range of classes: the unused rest of the newest one.
    struct Region {
        char* bump = nullptr;
        std::size_t left = 0;
    };

    void* carve(int size_class);
    void check_thread();

    FreeBlock* m_free[k_classes] = {};
    Region m_regions[2];  // small blocks (summaries, short texts) and page-sized ones
    std::vector<Mapping> m_chunks;
    std::size_t m_mapped_bytes = 0;
    bool m_lock_refused = false;
    std::thread::id m_thread;
};

// The process's one arena. It is never destroyed, so that texts held by objects that outlive
// every other static can still be given back.
TextArena& text_arena();

// Gives a block back to text_arena(), for std::unique_ptr.
struct ArenaRelease {
    void operator()(void* block) const noexcept { text_arena().release(block); }
};

}  // namespace pm
