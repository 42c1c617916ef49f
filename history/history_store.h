// The process-wide, newest-first store of clipboard texts and the rules by which texts enter it.
#pragma once

#include <cstddef>
#include <cstdint>

// Texts of this many bytes or more (terminator not counted) are refused; the longest kept is one less.
constexpr std::size_t TEXT_LIMIT = 16384;
// Most entries kept; the oldest is dropped to make room for a new one.
constexpr std::int32_t HISTORY_CAPACITY = 64;
// Text limit of the editor's text control, so that an edited text always fits the store.
constexpr std::size_t EDITOR_TEXT_LIMIT = TEXT_LIMIT - 1;
// Most characters of an entry shown in its summary line before any "...".
constexpr std::size_t SUMMARY_MAX_CHARS = 80;
// Summary buffer: the characters, "..." and the terminator.
constexpr std::size_t SUMMARY_BUFFER_SIZE = 88;

// A NUL-terminated clipboard text on the heap, allocated with exactly its length plus one byte.
using EntryText = char*;

// Slot 0 is the newest entry; slots 0 to count - 1 are occupied, the others are null.
struct HistoryStore {
    EntryText entries[HISTORY_CAPACITY];
    std::int32_t count;
};

// The one store of the process; it owns every entry, everyone else only borrows them.
extern HistoryStore g_history;

// Offers a text (which may be an entry itself); returns 1 when it became or moved to the newest
// entry, 0 when the store did not change (blank, too long, already newest, or out of memory).
int history_add(const char* text);

// Wipes, frees and removes entry index (0 to count - 1, checked by the caller) and closes the gap.
void history_delete(int index);

// Wipes, frees and removes every entry, oldest first; the store is empty afterwards.
void history_clear();

// Room for a text of size - 1 bytes from the store's allocator, for a text that will end in
// wipe_and_free; null when out of memory.
char* allocate_text(std::size_t size);

// Overwrites text with zero bytes up to its terminator, then frees it; does nothing for null.
void wipe_and_free(char* text);

// Overwrites `size` bytes at `bytes` with zeros that the compiler may not drop: the
// application's one wipe (history/ shares no code with the window system).
void wipe_bytes(void* bytes, std::size_t size);
