// The history store: which offered texts enter it, the newest-first order, and wiping on the way out.
#include "history/history_store.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "history/history_allocator.h"
#include "history/whitespace.h"

HistoryStore g_history = {};

namespace {

// Wrapped, because the standard library's functions may not have their address taken.
constexpr HistoryAllocator k_default_allocator = {
    [](std::size_t size) -> void* { return std::malloc(size); },
    [](void* block) { std::free(block); },
};

HistoryAllocator g_allocator = k_default_allocator;

bool is_blank(const char* text)
{
    while (is_history_space(*text))
        ++text;
    return *text == '\0';
}

int find_entry(const char* text)
{
    for (int i = 0; i < g_history.count; ++i) {
        if (std::strcmp(g_history.entries[i], text) == 0)
            return i;
    }
    return -1;
}

// Moves entries 0 to end - 1 one slot towards the end and puts entry in slot 0.
void put_on_top(EntryText entry, int end)
{
    for (int i = end; i > 0; --i)
        g_history.entries[i] = g_history.entries[i - 1];
    g_history.entries[0] = entry;
}

}  // namespace

void history_set_allocator(const HistoryAllocator* allocator)
{
    g_allocator = allocator != nullptr ? *allocator : k_default_allocator;
}

int history_add(const char* text)
{
    // 1-2. Refuse blank and over-long texts; the length counts the leading whitespace too.
    if (is_blank(text))
        return 0;
    const std::size_t len = std::strlen(text);
    if (len >= TEXT_LIMIT)
        return 0;

    // 3-5. An equal entry moves to the front; text may be that very entry, so only pointers move.
    const int found = find_entry(text);
    if (found == 0)
        return 0;
    if (found > 0) {
        put_on_top(g_history.entries[found], found);
        return 1;
    }

    // 6. Copy first: a failed allocation must not have cost the oldest entry.
    EntryText copy = allocate_text(len + 1);
    if (copy == nullptr)
        return 0;
    std::memcpy(copy, text, len + 1);

    // 7-8. Make room, then put the copy on top.
    if (g_history.count == HISTORY_CAPACITY)
        history_delete(HISTORY_CAPACITY - 1);
    put_on_top(copy, g_history.count);
    ++g_history.count;
    return 1;
}

void history_delete(int index)
{
    assert(index >= 0 && index < g_history.count);
    wipe_and_free(g_history.entries[index]);
    for (int i = index; i < g_history.count - 1; ++i)
        g_history.entries[i] = g_history.entries[i + 1];
    --g_history.count;
    g_history.entries[g_history.count] = nullptr;
}

void history_clear()
{
    while (g_history.count > 0)
        history_delete(g_history.count - 1);
}

char* allocate_text(std::size_t size) { return static_cast<char*>(g_allocator.allocate(size)); }

void wipe_and_free(char* text)
{
    if (text == nullptr)
        return;
    // The text was allocated to its exact size: up to the terminator is the whole block.
    wipe_bytes(text, std::strlen(text));
    g_allocator.release(text);
}

void wipe_bytes(void* bytes, std::size_t size)
{
    // explicit_bzero is memset that the compiler must keep although the memory is freed next.
    if (size != 0)
        explicit_bzero(bytes, size);
}
