// The receiving side of INCR: a reply too large for one request arrives in chunks, each written
// by the owner to our property after we delete the previous one, until a chunk of length zero.
#pragma once

#include "platform/drivers/shared/clipboard_text.h"
#include "platform/drivers/x11/clipboard/clipboard_wire.h"

#include <X11/Xlib.h>

namespace pm::x11 {

class ClipboardIncr {
public:
    enum class Step {
        More,      // a chunk was taken (or the event was not one); the next one is awaited
        Finished,  // the whole text is in; needs_drain() tells whether the owner still sends more
        TooLong,   // the text reached the size limit: nothing of it is kept
        Failed,    // a malformed chunk (wrong format, or a type other than the first chunk's)
    };

    explicit ClipboardIncr(ClipboardWire& wire) : m_wire(wire) {}

    // Starts a transfer announced on `property` (its INCR value is never used: the size a peer
    // claims is not trusted). The chunks must be of type `type_a` or `type_b` in format 8 and are
    // appended to `into`, at most up to the size limit.
    void incr_begin(Atom property, Atom type_a, Atom type_b, ClipboardText* into);
    // Takes the chunk the owner has just written to property() (after a PropertyNotify with
    // NewValue) and asks for the next one by deleting it.
    Step incr_chunk();
    // Forgets the transfer; chunks still on the way are then not ours any more.
    void incr_end();

    // True between incr_begin() and incr_end().
    bool active() const { return m_property != None; }
    // The property the chunks arrive on, None when no transfer runs.
    Atom property() const { return m_property; }
    // The text ended early (at a NUL or at the limit) while the owner still has chunks to send.
    bool needs_drain() const { return m_needs_drain; }

private:
    ClipboardWire& m_wire;
    Atom m_property = None;
    Atom m_type_a = None;
    Atom m_type_b = None;
    Atom m_type = None;  // type of the first chunk; every later one must match it
    ClipboardText* m_into = nullptr;
    bool m_needs_drain = false;
};

// Takes and deletes one chunk of a transfer we no longer want, without reading its bytes, so its
// owner can finish instead of waiting on us. True when that was the last (zero-length) chunk.
bool clipboard_incr_drain(ClipboardWire& wire, Atom property);

}  // namespace pm::x11
