// The program's heap: glibc's allocator, with every block wiped before glibc takes it back, so
// that the buffers of the libraries that saw a text (pango and harfbuzz layouts, Xlib replies,
// cairo, stdio) are wiped when they free them.
//
// Where it lives, and why: in the ravlet program's executable, never in a library. The dynamic
// linker looks every symbol up in the executable first, so the malloc, free and the rest defined
// (and exported) here are the ones every library calls: libc's own strdup and stdio, libstdc++'s
// operator new, the display half and the forty libraries behind it. A shared library's would
// come first only if it happened to be loaded before libc, and only an executable can have the
// .preinit_array entry that sets this heap up before any library's code runs. A sanitizer build
// has none: the sanitizers' runtime brings a heap of its own.
//
// Every block is glibc's, through glibc's own functions. When a preloaded allocator (jemalloc,
// mimalloc, tcmalloc, hardened_malloc..., through LD_PRELOAD or /etc/ld.so.preload) replaces
// glibc's, every call goes to it unchanged and nothing is wiped: some of its entry points never
// pass through here (jemalloc's operator new), so its blocks must stay its own, and glibc's
// functions must never see them. The program says so once.
#include "platform/privacy/wipe_memory.h"

#include <dlfcn.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#ifndef __GLIBC__
#error "The wiping heap hands its blocks to glibc's allocator and reads glibc's block headers: it needs glibc."
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#error "The wiping heap replaces malloc, as the sanitizers' runtime does: a sanitizer build goes without it."
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#error "The wiping heap replaces malloc, as the sanitizers' runtime does: a sanitizer build goes without it."
#endif
#endif

namespace {

// An allocator's entry points, under their own names.
struct Allocator {
    void* (*malloc)(std::size_t) = nullptr;
    void (*free)(void*) = nullptr;
    void* (*calloc)(std::size_t, std::size_t) = nullptr;
    void* (*realloc)(void*, std::size_t) = nullptr;
    void* (*memalign)(std::size_t, std::size_t) = nullptr;
    void* (*aligned_alloc)(std::size_t, std::size_t) = nullptr;
    int (*posix_memalign)(void**, std::size_t, std::size_t) = nullptr;
    void* (*valloc)(std::size_t) = nullptr;
    void* (*pvalloc)(std::size_t) = nullptr;
    std::size_t (*malloc_usable_size)(void*) = nullptr;
};

// The process's one heap. Set once, from the program's first code, before any thread exists.
struct Heap {
    Allocator allocator;
    bool known = false;  // false until the first code: blocks then come from EarlyBlocks
    bool wipes = false;  // glibc's own allocator: blocks are wiped before they go back
    // The random word glibc writes into the second word of a block it keeps in a thread's cache
    // and looks for when a block is freed, to catch a double free; 0 when glibc keeps no cache.
    std::uintptr_t cache_key = 0;
};
constinit Heap g_heap;

// Blocks asked for before the heap is set up: by the dynamic loader before the program's first
// code (none with glibc 2.36, but nothing promises that), and by dlsym and dladdr while the
// allocator is being found. Each follows a header with its size; wiped when given back, never
// reused, so the buffer stays zero where it was never handed out.
struct EarlyBlocks {
    static constexpr std::size_t k_size = 64 * 1024;
    alignas(16) unsigned char bytes[k_size] = {};
    std::size_t used = 0;
};
constinit EarlyBlocks g_early;

bool is_early(const void* block)
{
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const auto start = reinterpret_cast<std::uintptr_t>(g_early.bytes);
    return address >= start && address < start + EarlyBlocks::k_size;
}

std::size_t early_size(const void* block) { return static_cast<const std::size_t*>(block)[-1]; }

// A block of `size` bytes aligned to at least `alignment` from the early buffer; nullptr with
// ENOMEM when it is full.
void* early_allocate(std::size_t size, std::size_t alignment)
{
    const std::size_t header = 16;
    if (alignment > EarlyBlocks::k_size || size > EarlyBlocks::k_size) {
        errno = ENOMEM;
        return nullptr;
    }
    std::size_t power = header;
    while (power < alignment)
        power *= 2;
    const auto start = reinterpret_cast<std::uintptr_t>(g_early.bytes);
    const std::uintptr_t at = (start + g_early.used + header + power - 1) & ~(power - 1);
    if (at - start + size > EarlyBlocks::k_size) {
        errno = ENOMEM;
        return nullptr;
    }
    reinterpret_cast<std::size_t*>(at)[-1] = size;
    g_early.used = at - start + size;
    return reinterpret_cast<void*>(at);
}

// What the header before a block of glibc's says about it. glibc's malloc_usable_size and free
// trust that header; a pointer glibc never handed out makes it say anything, and a wipe sized by
// it would write wherever it pointed. So the header is checked first, as glibc's own free checks
// it before it aborts, and bounded by where the block can lie.
enum class Chunk { Implausible, Mapped, InHeap };

// glibc's chunk layout: two words of header before the block, the second the chunk's size (a
// multiple of 16, header included) with flags in its three low bits.
constexpr std::size_t k_mapped_flag = 2;
constexpr std::size_t k_thread_arena_flag = 4;
constexpr std::size_t k_flag_bits = 7;
constexpr std::uintptr_t k_chunk_header = 2 * sizeof(std::size_t);
constexpr std::size_t k_smallest_chunk = 4 * sizeof(std::size_t);
// A thread's arena is made of heaps of at most this size, each aligned to it (glibc's
// HEAP_MAX_SIZE, 64 MiB on a 64-bit system). The tunable glibc.malloc.hugetlb sizes them by the
// huge page instead: smaller ones still lie inside one such span; with 1 GiB pages a block may
// not, and is then freed unwiped.
constexpr std::uintptr_t k_thread_heap_span = 2 * 4 * 1024 * 1024 * sizeof(long);

// The program break as last seen. Asking for it costs a tenth of a small block's free, and a
// block of the main arena lies below it, so it is asked again only for a block that ends above
// the last value seen. (A value from before glibc gave memory back bounds less tightly: only a
// pointer glibc never handed out can lie between the two.)
std::atomic<std::uintptr_t> g_break{0};

bool below_the_break(std::uintptr_t end)
{
    if (end <= g_break.load(std::memory_order_relaxed))
        return true;
    const auto now = reinterpret_cast<std::uintptr_t>(sbrk(0));
    g_break.store(now, std::memory_order_relaxed);
    return end <= now;
}

Chunk classify(const void* block)
{
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    if (address % 16 != 0)
        return Chunk::Implausible;
    const std::size_t head = static_cast<const std::size_t*>(block)[-1];
    if ((head & k_mapped_flag) != 0)
        return Chunk::Mapped;
    const std::size_t size = head & ~k_flag_bits;
    const std::uintptr_t chunk = address - k_chunk_header;
    // Through the next chunk's header, which malloc_usable_size reads.
    const std::uintptr_t end = chunk + size + k_chunk_header;
    if (size < k_smallest_chunk || size % 16 != 0 || end < chunk)
        return Chunk::Implausible;
    if ((head & k_thread_arena_flag) != 0) {
        if ((chunk & ~(k_thread_heap_span - 1)) != ((end - 1) & ~(k_thread_heap_span - 1)))
            return Chunk::Implausible;
    } else if (!below_the_break(end)) {
        // The main arena lies below the program break. (Should the break ever be unable to
        // grow, glibc maps more memory for it elsewhere; blocks there are then freed unwiped.)
        return Chunk::Implausible;
    }
    return Chunk::InHeap;
}

// Wipes a heap block of glibc's before glibc takes it back. A block that carries glibc's cache
// key may already be in glibc's cache, freed twice: its first two words (glibc's link and the
// key) are then left for glibc's free to find, which aborts.
void wipe_heap_block(void* block)
{
    const std::size_t usable = g_heap.allocator.malloc_usable_size(block);  // 0 when glibc holds it already
    const auto* words = static_cast<const std::uintptr_t*>(block);
    const std::size_t keep =
        g_heap.cache_key != 0 && usable >= k_chunk_header && words[1] == g_heap.cache_key ? k_chunk_header : 0;
    pm::wipe_memory(static_cast<char*>(block) + keep, usable - keep);
}

void release(void* block) noexcept
{
    if (block == nullptr)
        return;
    if (is_early(block)) {
        pm::wipe_memory(block, early_size(block));
        return;
    }
    if (!g_heap.known)
        return;  // cannot happen: before the first code there are only early blocks
    // A block glibc mapped by itself (128 KiB and more) is not wiped: its free unmaps it, and the
    // kernel zeroes a page before it hands it to any process again (until then the bytes lie in
    // free memory, out of every program's reach). Wiping would fault in every page of it that
    // was never touched (a large calloc'd block).
    if (g_heap.wipes && classify(block) == Chunk::InHeap)
        wipe_heap_block(block);
    g_heap.allocator.free(block);
}

void* allocate(std::size_t size) { return g_heap.known ? g_heap.allocator.malloc(size) : early_allocate(size, 16); }

void* move_early_block(void* block, std::size_t size)
{
    void* moved = size == 0 ? nullptr : allocate(size);
    if (size != 0 && moved == nullptr)
        return nullptr;
    const std::size_t old_size = early_size(block);
    if (moved != nullptr)
        std::memcpy(moved, block, old_size < size ? old_size : size);
    release(block);
    return moved;
}

// glibc's realloc leaves the old bytes behind whenever it moves a heap block, and whether it will
// grow one in place or move it cannot be asked. So a heap block moves here, with room to grow
// (half as much again), so that a buffer grown in steps moves a logarithmic number of times. A
// block that fits stays where it is. A block that shrinks to less than half its room is shrunk by
// glibc, where it is, after the tail it gives back is wiped. A block glibc mapped by itself is
// grown or shrunk by glibc, which remaps its pages (the kernel moves them, copying nothing) or
// maps a new block and unmaps the old one.
void* resize(void* block, std::size_t size) noexcept
{
    if (block == nullptr)
        return allocate(size);
    if (is_early(block))
        return move_early_block(block, size);
    if (!g_heap.known) {
        errno = ENOMEM;
        return nullptr;
    }
    if (!g_heap.wipes)
        return g_heap.allocator.realloc(block, size);
    if (size == 0) {
        release(block);
        return nullptr;
    }
    const Chunk chunk = classify(block);
    if (chunk == Chunk::Implausible)
        return g_heap.allocator.realloc(block, size);  // which refuses it

    const std::size_t usable = g_heap.allocator.malloc_usable_size(block);
    if (size <= usable && size >= usable / 2)
        return block;
    if (size < usable) {
        if (chunk == Chunk::InHeap)
            pm::wipe_memory(static_cast<char*>(block) + size, usable - size);
        return g_heap.allocator.realloc(block, size);
    }
    const std::size_t roomy = usable + usable / 2 > size ? usable + usable / 2 : size;
    if (chunk == Chunk::Mapped) {
        void* moved = g_heap.allocator.realloc(block, roomy);
        return moved != nullptr || roomy == size ? moved : g_heap.allocator.realloc(block, size);
    }
    void* moved = g_heap.allocator.malloc(roomy);
    if (moved == nullptr && roomy != size)
        moved = g_heap.allocator.malloc(size);
    if (moved == nullptr)
        return nullptr;  // the old block stays with the caller, as realloc promises
    std::memcpy(moved, block, usable);
    release(block);
    return moved;
}

template <class Function> bool find(void* handle, const char* name, Function& out)
{
    out = reinterpret_cast<Function>(dlsym(handle, name));
    return out != nullptr;
}

bool find_allocator(void* handle, Allocator& out)
{
    return find(handle, "malloc", out.malloc) && find(handle, "free", out.free) && find(handle, "calloc", out.calloc) &&
           find(handle, "realloc", out.realloc) && find(handle, "memalign", out.memalign) &&
           find(handle, "aligned_alloc", out.aligned_alloc) && find(handle, "posix_memalign", out.posix_memalign) &&
           find(handle, "valloc", out.valloc) && find(handle, "pvalloc", out.pvalloc) &&
           find(handle, "malloc_usable_size", out.malloc_usable_size);
}

// glibc's cache key, read from a block glibc has just taken into its cache. The block is glibc's
// from then on; reading it is safe, as it stays in glibc's memory.
std::uintptr_t learn_cache_key(const Allocator& glibc)
{
    auto* probe = static_cast<std::uintptr_t*>(glibc.malloc(2 * sizeof(std::uintptr_t)));
    if (probe == nullptr)
        return 0;
    probe[1] = 0;  // stays 0 when glibc keeps no cache (tunable glibc.malloc.tcache_count=0)
    glibc.free(probe);
    return reinterpret_cast<volatile std::uintptr_t*>(probe)[1];
}

// One line on stderr, written without the heap.
void say(const char* format, const char* detail)
{
    char line[512];
    const int length = std::snprintf(line, sizeof line, format, detail);
    if (length <= 0)
        return;
    const std::size_t size = static_cast<std::size_t>(length) < sizeof line ? length : sizeof line - 1;
    // Nothing to do when stderr is gone.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, size);
}

// The load address of the object that holds `function`; nullptr when none does.
const void* object_of(void* function)
{
    Dl_info info{};
    return dladdr(function, &info) != 0 ? info.dli_fbase : nullptr;
}

// True when every one of `next` is defined in libc itself.
bool all_in_libc(const Allocator& next)
{
    // A function of glibc's that no allocator defines.
    const void* libc = object_of(dlsym(RTLD_NEXT, "gnu_get_libc_version"));
    void* const functions[] = {
        reinterpret_cast<void*>(next.malloc),         reinterpret_cast<void*>(next.free),
        reinterpret_cast<void*>(next.calloc),         reinterpret_cast<void*>(next.realloc),
        reinterpret_cast<void*>(next.memalign),       reinterpret_cast<void*>(next.aligned_alloc),
        reinterpret_cast<void*>(next.posix_memalign), reinterpret_cast<void*>(next.valloc),
        reinterpret_cast<void*>(next.pvalloc),        reinterpret_cast<void*>(next.malloc_usable_size)};
    if (libc == nullptr)
        return false;
    for (void* function : functions)
        if (object_of(function) != libc)
            return false;
    return true;
}

// Run by the dynamic loader before any library's constructor (DT_PREINIT_ARRAY): the allocator
// every block will come from, found once. The definitions that come after the program's own in
// the lookup order are glibc's unless something was preloaded in front of libc: where each one
// lives tells. (Not dlopen("libc.so.6", RTLD_NOLOAD) and dlsym on its handle: this code runs
// before libc's own start, and dlopen would run that start early, without the program's
// environment and arguments: getenv then found nothing.)
void start_heap(int, char**, char**)
{
    Allocator next;
    if (!find_allocator(RTLD_NEXT, next)) {
        say("ravlet: cannot find the C library's allocator%s\n", "");
        abort();
    }
    g_heap.allocator = next;
    if (all_in_libc(next)) {
        g_heap.wipes = true;
        g_heap.cache_key = learn_cache_key(next);
    } else {
        Dl_info where{};
        const bool named = dladdr(reinterpret_cast<void*>(next.malloc), &where) != 0 && where.dli_fname;
        say("ravlet: a preloaded allocator (%s) replaces glibc's: freed memory is not wiped\n",
            named ? where.dli_fname : "a preloaded library");
    }
    g_heap.known = true;
}

[[gnu::used, gnu::section(".preinit_array")]] void (*g_start_heap)(int, char**, char**) = start_heap;

}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept { return allocate(size); }

void free(void* block) noexcept { release(block); }

void* calloc(std::size_t count, std::size_t size) noexcept
{
    if (g_heap.known)
        return g_heap.allocator.calloc(count, size);
    std::size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return early_allocate(total, 16);  // zero: never handed out before
}

void* realloc(void* block, std::size_t size) noexcept { return resize(block, size); }

void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept
{
    std::size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return resize(block, total);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    return g_heap.known ? g_heap.allocator.memalign(alignment, size) : early_allocate(size, alignment);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    return g_heap.known ? g_heap.allocator.aligned_alloc(alignment, size) : early_allocate(size, alignment);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
{
    if (g_heap.known)
        return g_heap.allocator.posix_memalign(out, alignment, size);
    if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* block = early_allocate(size, alignment);
    if (block == nullptr)
        return ENOMEM;
    *out = block;
    return 0;
}

void* valloc(std::size_t size) noexcept
{
    return g_heap.known ? g_heap.allocator.valloc(size)
                        : early_allocate(size, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
}

void* pvalloc(std::size_t size) noexcept
{
    if (g_heap.known)
        return g_heap.allocator.pvalloc(size);
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return early_allocate(size == 0 ? page : (size + page - 1) / page * page, page);
}

std::size_t malloc_usable_size(void* block) noexcept
{
    if (block == nullptr)
        return 0;
    if (is_early(block))
        return early_size(block);
    return g_heap.known ? g_heap.allocator.malloc_usable_size(block) : 0;
}

#if __GLIBC_PREREQ(2, 43)
// C23's sized frees, which glibc has from 2.43 on: the same wipe as free. Untested: the glibc
// this was written on is 2.36, which has neither, and there they are not compiled.
void free_sized(void* block, std::size_t) noexcept { release(block); }
void free_aligned_sized(void* block, std::size_t, std::size_t) noexcept { release(block); }
#endif

}  // extern "C"
