// The wiping heap, linked into this test as into the program: every entry point keeps its
// contract, every way a block is given back wipes it, glibc's own checks still catch a double free
// and a bad pointer, and a block that fits is resized where it is.
#include "tests/privacy/library_frees.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The tests read blocks after giving them back, on purpose: that is where a text would be left.
#pragma GCC diagnostic ignored "-Wuse-after-free"

namespace {

constexpr unsigned char k_text = 'S';
// A run this long of the text's bytes in freed memory is the text left behind: glibc's own words
// (sizes, list pointers, its random cache key) are never eight such bytes in a row.
constexpr std::size_t k_run = 8;

// A block's address as a number: what a test compares after the block was given back.
std::uintptr_t address_of(const void* block) { return reinterpret_cast<std::uintptr_t>(block); }

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// The bytes [from, to) of `block` as they are now, read one by one: after a free the block is
// glibc's, and the compiler must not assume anything about it.
void copy_out(const void* block, std::size_t from, std::size_t to, std::vector<unsigned char>& out)
{
    const auto* bytes = static_cast<const volatile unsigned char*>(block);
    out.resize(to - from);
    for (std::size_t i = from; i < to; ++i)
        out[i - from] = bytes[i];
}

// The longest run of the text's bytes.
std::size_t longest_run(const std::vector<unsigned char>& bytes)
{
    std::size_t longest = 0;
    std::size_t run = 0;
    for (const unsigned char b : bytes) {
        run = b == k_text ? run + 1 : 0;
        longest = run > longest ? run : longest;
    }
    return longest;
}

struct Allocation {
    const char* name;
    std::size_t size;
    std::size_t alignment;  // what the call promises beyond malloc's 16
    std::function<void*(std::size_t)> allocate;
    bool zeroed = false;
};

std::vector<Allocation> allocations()
{
    const std::size_t page = page_size();
    return {
        {"malloc", 100, 16, [](std::size_t n) { return std::malloc(n); }},
        {"calloc", 300, 16, [](std::size_t n) { return std::calloc(3, n / 3); }, true},
        {"realloc of null", 200, 16, [](std::size_t n) { return std::realloc(nullptr, n); }},
        {"reallocarray of null", 200, 16, [](std::size_t n) { return reallocarray(nullptr, 2, n / 2); }},
        {"aligned_alloc", 256, 64, [](std::size_t n) { return aligned_alloc(64, n); }},
        {"posix_memalign", 1000, 256,
         [](std::size_t n) {
             void* block = nullptr;
             return posix_memalign(&block, 256, n) == 0 ? block : nullptr;
         }},
        {"memalign", 300, 128, [](std::size_t n) { return memalign(128, n); }},
        {"valloc", 100, page, [](std::size_t n) { return valloc(n); }},
        {"pvalloc", page, page, [](std::size_t) { return pvalloc(1); }},
        {"large malloc", 1 << 20, 16, [](std::size_t n) { return std::malloc(n); }},
        {"large calloc", 1 << 20, 16, [](std::size_t n) { return std::calloc(1, n); }},
    };
}

TEST(WipingHeap, EveryEntryPointKeepsItsContract)
{
    for (const Allocation& a : allocations()) {
        SCOPED_TRACE(a.name);
        void* block = a.allocate(a.size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % a.alignment, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        const std::size_t usable = malloc_usable_size(block);
        EXPECT_GE(usable, a.size);
        if (a.zeroed) {
            std::vector<unsigned char> bytes;
            copy_out(block, 0, a.size, bytes);
            EXPECT_EQ(bytes, std::vector<unsigned char>(a.size, 0));
        }
        std::memset(block, k_text, usable);
        std::free(block);
    }
}

TEST(WipingHeap, RefusedRequestsFailAsTheCallsPromise)
{
    for (const std::size_t alignment : {std::size_t{0}, std::size_t{3}, sizeof(void*) / 2, std::size_t{48}}) {
        SCOPED_TRACE(alignment);
        void* block = reinterpret_cast<void*>(1);
        EXPECT_EQ(posix_memalign(&block, alignment, 16), EINVAL);
        EXPECT_EQ(block, reinterpret_cast<void*>(1)) << "the out pointer is left alone";
    }
    // Sizes whose product overflows, kept from the compiler, which would warn about them.
    volatile std::size_t huge = SIZE_MAX / 2;
    errno = 0;
    EXPECT_EQ(std::calloc(huge, 4), nullptr);
    EXPECT_EQ(errno, ENOMEM);

    // A refused reallocarray leaves the block to the caller, as it was.
    char* kept = static_cast<char*>(std::malloc(32));
    ASSERT_NE(kept, nullptr);
    std::memcpy(kept, "still here", 11);
    const std::uintptr_t kept_address = address_of(kept);
    errno = 0;
    EXPECT_EQ(reallocarray(kept, huge, 4), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_STREQ(reinterpret_cast<const char*>(kept_address), "still here");
    std::free(reinterpret_cast<void*>(kept_address));

    EXPECT_EQ(malloc_usable_size(nullptr), 0u);
    std::free(nullptr);
}

// The heap is set up by the program's first code, before libc's own start: libc must still find
// the program's environment and name. (Opening libc with dlopen there ran libc's start early,
// with neither, and the program saw no DISPLAY.)
TEST(WipingHeap, LeavesTheProgramsStartAlone)
{
    EXPECT_NE(std::getenv("PATH"), nullptr);
    EXPECT_STREQ(program_invocation_short_name, "wiping_heap_test");
}

// A block filled with the text is given back in one of the ways a program does it; what is left
// of the freed bytes is read at once.
struct Release {
    const char* name;
    std::size_t size;
    // Gives the block of `usable` bytes back (all of it, or its bytes past those the caller
    // keeps); says how many of its first bytes the caller keeps and what it must free later.
    std::function<std::pair<std::size_t, void*>(void*, std::size_t)> give_back;
};

std::pair<std::size_t, void*> freed(void* block)
{
    std::free(block);
    return {0, nullptr};
}

// What a call that shrank the block at `address` to 100 bytes leaves to the caller.
std::pair<std::size_t, void*> shrunk(std::uintptr_t address, void* result)
{
    const bool in_place = reinterpret_cast<std::uintptr_t>(result) == address;
    EXPECT_TRUE(in_place) << "a shrinking block stays where it is";
    return {in_place ? 100 : 0, result};
}

TEST(WipingHeap, EveryWayToGiveABlockBackWipesIt)
{
    const std::vector<Release> releases = {
        {"free of a small block", 24, [](void* b, std::size_t) { return freed(b); }},
        {"free of a cached block", 500, [](void* b, std::size_t) { return freed(b); }},
        {"free of a binned block", 5000, [](void* b, std::size_t) { return freed(b); }},
        {"realloc to 0", 300,
         [](void* b, std::size_t) {
             EXPECT_EQ(std::realloc(b, 0), nullptr);
             return std::pair<std::size_t, void*>{0, nullptr};
         }},
        {"realloc that moves the block", 300,
         [](void* b, std::size_t usable) {
             const std::uintptr_t old_address = address_of(b);
             auto* moved = static_cast<unsigned char*>(std::realloc(b, 64 * usable));
             EXPECT_NE(address_of(moved), old_address);
             EXPECT_EQ(longest_run(std::vector<unsigned char>(moved, moved + usable)), usable)
                 << "the text moved along";
             std::free(moved);
             return std::pair<std::size_t, void*>{0, nullptr};
         }},
        {"realloc that shrinks the block", 4000,
         [](void* b, std::size_t) { return shrunk(address_of(b), std::realloc(b, 100)); }},
        {"reallocarray that shrinks the block", 4000,
         [](void* b, std::size_t) { return shrunk(address_of(b), reallocarray(b, 10, 10)); }},
        // libc's strdup allocates it and another library frees it: both reach this heap, because
        // the program's malloc and free come before libc's in every library's lookup.
        {"free inside a library", 0,
         [](void* b, std::size_t) {
             ravlet_test_library_frees(b);
             return std::pair<std::size_t, void*>{0, nullptr};
         }},
    };
    std::vector<unsigned char> left;
    left.reserve(1 << 16);
    for (const Release& r : releases) {
        SCOPED_TRACE(r.name);
        void* block = nullptr;
        if (r.size == 0) {
            const std::string text(200, static_cast<char>(k_text));
            block = ravlet_test_library_strdup(text.c_str());
        } else {
            block = std::malloc(r.size);
        }
        ASSERT_NE(block, nullptr);
        const std::size_t usable = malloc_usable_size(block);
        std::memset(block, k_text, usable);
        const auto [kept, later] = r.give_back(block, usable);
        copy_out(block, kept, usable, left);
        EXPECT_LT(longest_run(left), k_run) << "the freed bytes still hold the text";
        std::free(later);
    }
}

TEST(WipingHeap, ReallocKeepsABlockThatFitsWhereItIs)
{
    char* block = static_cast<char*>(std::malloc(4000));
    ASSERT_NE(block, nullptr);
    const std::size_t usable = malloc_usable_size(block);
    std::memset(block, 'a', usable);
    EXPECT_EQ(std::realloc(block, usable), block) << "growing into the block's own room";
    EXPECT_EQ(std::realloc(block, 1000), block) << "shrinking";
    EXPECT_EQ(std::string(block, 1000), std::string(1000, 'a'));
    std::free(block);
}

// glibc keeps a freed small block in a per-thread cache and marks it with a random key, which
// is how its free knows a second free of the same block. A wipe that erased the mark let the
// second free through, and two later mallocs then returned the same block.
TEST(WipingHeapDeathTest, ADoubleFreeStillAbortsInGlibc)
{
    // glibc writes its message to the terminal when there is one; the test reads stderr.
    setenv("LIBC_FATAL_STDERR_", "1", 1);
    for (const std::size_t size : {24, 500, 5000}) {
        SCOPED_TRACE(size);
        EXPECT_DEATH(
            {
                void* volatile block = std::malloc(size);
                std::free(block);
                std::free(block);
                void* first = std::malloc(size);
                void* second = std::malloc(size);
                if (first == second)
                    std::fprintf(stderr, "the same block twice\n");
            },
            "double free");
    }
}

// A pointer glibc never handed out, with a header that claims a size: glibc's free refuses it
// with a message; the wipe must not first write (or read) where the false size points.
TEST(WipingHeapDeathTest, ABadPointerIsLeftToGlibc)
{
    setenv("LIBC_FATAL_STDERR_", "1", 1);
    const std::size_t page = page_size();
    struct Case {
        const char* name;
        std::size_t head;  // the size word before the block, with glibc's flag bits
        const char* message;
    };
    const Case cases[] = {
        // A heap block of two pages: its end lies in the inaccessible page after the mapping.
        {"a heap chunk past its memory", 2 * page, "double free or corruption \\(out\\)"},
        // A block glibc would have mapped by itself, 1 GiB long.
        {"a mapped chunk of 1 GiB", (std::size_t{1} << 30) | 2, "munmap_chunk\\(\\): invalid pointer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                // One readable page, then one that faults on any access.
                auto* pages = static_cast<unsigned char*>(
                    mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
                mprotect(pages + page, page, PROT_NONE);
                auto* block = pages + page / 2;
                // Written through volatile: the compiler drops plain stores to memory that is
                // freed right after.
                reinterpret_cast<volatile std::size_t*>(block)[-1] = c.head;
                reinterpret_cast<volatile std::size_t*>(block)[-2] = 0;
                std::free(block);
            },
            c.message);
    }
}

// The peak of this process's resident memory in KiB, reset to now by reset_peak().
long peak_resident_kib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

bool reset_peak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

// A large calloc'd block has pages no one ever touched; wiping them on free would fault each in
// (64 MiB of memory for nothing). glibc maps such a block by itself and its free unmaps it.
TEST(WipingHeap, FreeingALargeCallocedBlockTouchesNoneOfItsPages)
{
    constexpr std::size_t k_size = 64 << 20;
    void* block = std::calloc(1, k_size);
    ASSERT_NE(block, nullptr);
    static_cast<char*>(block)[0] = k_text;
    if (!reset_peak())
        GTEST_SKIP() << "this kernel cannot reset the peak of resident memory";
    const long before = peak_resident_kib();
    std::free(block);
    const long growth = peak_resident_kib() - before;
    EXPECT_LT(growth, 8 << 10) << "KiB faulted in by the free";
}

}  // namespace
