// The system clipboard store: one CF_TEXT item, the open/close lock, ownership of the memory
// handed over with CFI_POINTER, another program's text kept as a private copy, and the viewer.
#pragma once

#include "platform/clipboard/shared_memory.h"
#include "platform/drivers/driver.h"
#include "platform/pm.h"
#include "platform/privacy/wiped_text.h"

#include <optional>
#include <string_view>

namespace pm {

class ClipboardStore {
public:
    explicit ClipboardStore(SharedMemory& memory) : m_memory(memory) {}
    // Releases what it holds (wiped).
    ~ClipboardStore();
    ClipboardStore(const ClipboardStore&) = delete;
    ClipboardStore& operator=(const ClipboardStore&) = delete;

    // Takes the lock; false while it is taken.
    bool open();
    // Gives the lock back and applies a change another program made meanwhile. False when it was
    // not open. *changed tells whether the contents changed while it was open.
    bool close(bool* changed);
    bool is_open() const { return m_open; }

    // Releases the contents; false when not open.
    bool empty();
    // Takes the block at `address` (from DosAllocSharedMem, NUL-terminated within its size, not
    // held yet) as the text and publishes it through `driver`. False, leaving the block with the
    // caller and the store as it was, when not open, for a bad block or when the driver refuses.
    bool set_text(ULONG_PTR address, Driver& driver);
    // The NUL-terminated text, nullptr when there is none.
    const char* text() const;

    // Another program changed the clipboard: the store takes `text` over (nothing: no
    // text). Applied at once, or when the lock is given back if it is taken now. True when the
    // viewer should be told now.
    bool peer_changed(std::optional<WipedText> text);

    // `text` left the history: `driver` forgets it and gives the clipboard up when it serves it.
    // When it did, the store holds nothing either (at once, or when the lock is given back).
    // True when the clipboard was given up.
    bool forget(std::string_view text, Driver& driver);

    HWND viewer() const { return m_viewer; }
    void set_viewer(HWND hwnd) { m_viewer = hwnd; }

    // While paused, `driver` asks no other program for the clipboard, and a change another
    // program makes empties the store whatever text came with it: the one place every driver's
    // changes pass. Resuming takes nothing until the next change.
    void set_paused(bool paused, Driver& driver);
    bool paused() const { return m_paused; }

private:
    void release_contents();
    // Makes `text` the contents.
    void take_peer_text(std::optional<WipedText> text);

    SharedMemory& m_memory;
    bool m_open = false;
    bool m_changed = false;
    void* m_block = nullptr;          // held shared memory, or
    std::optional<WipedText> m_copy;  // another program's text
    bool m_peer_pending = false;
    std::optional<WipedText> m_peer_text;
    HWND m_viewer = 0;
    bool m_paused = false;
};

}  // namespace pm
