// The text arena: power-of-two blocks carved from mmap'ed chunks, one free list per size, and
// large texts in mappings of their own.
#include "platform/privacy/text_arena.h"

#include "platform/privacy/wipe_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pm {

namespace {

constexpr std::size_t k_smallest_block = 32;
// Every page of a chunk is locked, so resident, from the start: what is carved from it should
// fill it. Blocks of a page and more come from chunks of their own, so that a short text or a
// summary carved in between never leaves a chunk's rest too small for the next long text (the
// rest is kept only for smaller blocks); each kind of chunk is as small as its largest block
// allows, so that the newest, partly used one costs little.
constexpr int k_first_page_class = 7;  // 4 KiB blocks
constexpr std::size_t k_small_chunk_size = 16 * 1024;
constexpr std::size_t k_page_chunk_size = 64 * 1024;
constexpr std::size_t k_large = static_cast<std::size_t>(-1);

// In front of every block, keeping the text 16-byte aligned: the block's size class, or
// k_large and the length of the block's own mapping.
struct alignas(16) Header {
    std::size_t size_class;
    std::size_t mapping_length;
};

std::size_t block_size(int size_class) { return k_smallest_block << size_class; }

// The smallest class whose blocks hold `total` bytes, header included.
int class_for(std::size_t total)
{
    if (total <= k_smallest_block)
        return 0;
    return std::bit_width((total - 1) / k_smallest_block);
}

std::size_t round_to_pages(std::size_t n)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (n + page - 1) / page * page;
}

}  // namespace

TextArena::~TextArena()
{
    for (const Mapping& chunk : m_chunks)
        unmap_pages(chunk.start, chunk.length);
}

void TextArena::check_thread()
{
    // The window system runs on one thread; the free lists have no lock.
    if (m_thread == std::thread::id())
        m_thread = std::this_thread::get_id();
    assert(m_thread == std::this_thread::get_id());
}

void* TextArena::map_pages(std::size_t length)
{
    void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return nullptr;
    // A core dump is a file: texts must not end up in one.
    madvise(start, length, MADV_DONTDUMP);
    // Swap is a disk: texts must not be written there. Without the right to lock (a low
    // RLIMIT_MEMLOCK) texts are still wiped, so Ravlet says so once and runs on.
    if (!m_lock_refused && mlock(start, length) != 0) {
        m_lock_refused = true;
        std::fprintf(stderr, "ravlet: cannot lock text memory against swap: %s\n", std::strerror(errno));
    }
    m_mapped_bytes += length;
    return start;
}

void TextArena::unmap_pages(void* start, std::size_t length) noexcept
{
    wipe_memory(start, length);
    munmap(start, length);
    m_mapped_bytes -= length;
}

// A fresh block of `size_class` from the newest chunk of its region, mapping a new chunk when
// it is used up.
void* TextArena::carve(int size_class)
{
    const bool pages = size_class >= k_first_page_class;
    Region& region = m_regions[pages ? 1 : 0];
    const std::size_t chunk_size = pages ? k_page_chunk_size : k_small_chunk_size;
    const std::size_t size = block_size(size_class);
    if (region.left < size) {
        // 1. What is left of the old chunk goes to the free lists, largest blocks first.
        for (int c = k_classes - 1; c >= 0; --c) {
            while (region.left >= block_size(c)) {
                m_free[c] = new (region.bump) FreeBlock{m_free[c]};
                region.bump += block_size(c);
                region.left -= block_size(c);
            }
        }
        // 2. A new chunk.
        void* chunk = map_pages(chunk_size);
        if (chunk == nullptr)
            return nullptr;
        m_chunks.push_back({chunk, chunk_size});
        region.bump = static_cast<char*>(chunk);
        region.left = chunk_size;
    }
    void* block = region.bump;
    region.bump += size;
    region.left -= size;
    return block;
}

void* TextArena::allocate(std::size_t size)
{
#ifdef RAVLET_PLAIN_TEXT_MEMORY
    // The benchmarks' plain build: texts on the ordinary heap, to measure what the arena costs.
    return std::malloc(size == 0 ? 1 : size);
#endif
    check_thread();
    if (size > static_cast<std::size_t>(-1) / 2)
        return nullptr;
    const std::size_t total = size + sizeof(Header);

    // 1. A large text gets pages of its own, given back to the system when it goes.
    if (total > block_size(k_classes - 1)) {
        const std::size_t length = round_to_pages(total);
        void* start = map_pages(length);
        if (start == nullptr)
            return nullptr;
        auto* header = new (start) Header{k_large, length};
        return header + 1;
    }

    // 2. Otherwise a block of its class, reused when one is free.
    const int size_class = class_for(total);
    void* block = nullptr;
    if (m_free[size_class] != nullptr) {
        FreeBlock* free_block = m_free[size_class];
        m_free[size_class] = free_block->next;
        free_block->next = nullptr;
        block = free_block;
    } else {
        block = carve(size_class);
        if (block == nullptr)
            return nullptr;
    }
    auto* header = new (block) Header{static_cast<std::size_t>(size_class), 0};
    return header + 1;
}

void TextArena::release(void* text) noexcept
{
    if (text == nullptr)
        return;
#ifdef RAVLET_PLAIN_TEXT_MEMORY
    std::free(text);
    return;
#endif
    check_thread();
    Header* header = static_cast<Header*>(text) - 1;
    if (header->size_class == k_large) {
        unmap_pages(header, header->mapping_length);
        return;
    }
    const auto size_class = static_cast<int>(header->size_class);
    assert(size_class >= 0 && size_class < k_classes);
    // Every byte of the block, header included, is zero before it waits on its free list.
    wipe_memory(header, block_size(size_class));
    m_free[size_class] = new (header) FreeBlock{m_free[size_class]};
}

TextArena& text_arena()
{
    // A union member is never destroyed unless its union's destructor says so.
    union Holder {
        TextArena arena;
        Holder() : arena() {}
        ~Holder() {}
    };
    static Holder holder;
    return holder.arena;
}

}  // namespace pm
