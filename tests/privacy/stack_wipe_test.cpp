// The stack wipe before the program waits: what deeper calls left below the caller is gone, and
// the wipe makes no page of stack resident that no call had used.
#include "platform/privacy/wipe_memory.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t k_stack_size = 512 * 1024;
constexpr std::size_t k_wiped = 128 * 1024;
constexpr std::string_view k_marker = "stack-wipe-marker:a-removed-text";

struct StackRun {
    unsigned char* stack = nullptr;
    std::size_t resident_before_wipe = 0;
};

std::size_t resident_pages(const unsigned char* area, std::size_t size)
{
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t count = 0;
    unsigned char vec[k_stack_size / 4096];
    if (mincore(const_cast<unsigned char*>(area), size, vec) != 0)
        return 0;
    for (std::size_t i = 0; i < size / page; ++i)
        count += vec[i] & 1;
    return count;
}

// Leaves copies of the marker in a frame 16 KiB deep, as a library's text buffer would.
[[gnu::noinline]] void use_stack_with_marker()
{
    char buffer[16 * 1024];
    for (std::size_t at = 0; at + k_marker.size() <= sizeof buffer; at += 1024)
        std::memcpy(buffer + at, k_marker.data(), k_marker.size());
    asm volatile("" : : "r"(buffer) : "memory");
}

void* run_on_fresh_stack(void* argument)
{
    auto* run = static_cast<StackRun*>(argument);
    use_stack_with_marker();
    run->resident_before_wipe = resident_pages(run->stack, k_stack_size);
    pm::wipe_unused_stack(k_wiped);
    return nullptr;
}

TEST(StackWipe, RemovesWhatDeeperCallsLeftAndTouchesNoUnusedPage)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer lays out stack frames of its own (redzones, locals moved aside): the normal "
                    "build tests the wipe";
#endif
    // A stack of our own, mapped but untouched: its resident pages are those the thread used.
    void* mapping =
        mmap(nullptr, k_stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    StackRun run;
    run.stack = static_cast<unsigned char*>(mapping);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, mapping, k_stack_size);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, run_on_fresh_stack, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);

    // The wipe reaches 128 KiB, eight times what was used: a page more than before, at most.
    // (Counted before the search below, whose reading maps every page.)
    EXPECT_LE(resident_pages(run.stack, k_stack_size), run.resident_before_wipe + 1);
    const std::string_view stack(reinterpret_cast<const char*>(run.stack), k_stack_size);
    EXPECT_EQ(stack.find(k_marker), std::string_view::npos) << "a text's copy outlived the wipe on the stack";
    munmap(mapping, k_stack_size);
}

}  // namespace
