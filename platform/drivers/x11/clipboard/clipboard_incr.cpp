// Receiving INCR transfers with the size limit enforced while the bytes arrive.
#include "platform/drivers/x11/clipboard/clipboard_incr.h"

#include <cstring>

namespace pm::x11 {

void ClipboardIncr::incr_begin(Atom property, Atom type_a, Atom type_b, ClipboardText* into)
{
    m_property = property;
    m_type_a = type_a;
    m_type_b = type_b;
    m_type = None;
    m_into = into;
    m_needs_drain = false;
    m_into->wipe();
    m_into->reserve(k_clipboard_text_limit);
    // Deleting the INCR property is the requestor's "go": the owner answers with the first chunk.
    m_wire.wire_delete(property);
    m_wire.wire_flush();
}

void ClipboardIncr::incr_end()
{
    m_property = None;
    m_into = nullptr;
}

ClipboardIncr::Step ClipboardIncr::incr_chunk()
{
    // 1. Fetch no more than still fits below the limit (rounded up to whole 32-bit units, as the
    //    request counts them): whatever the owner announced or writes, we never take more.
    std::size_t room = k_clipboard_text_limit - m_into->size();
    ClipboardProperty chunk = m_wire.wire_read(m_property, static_cast<long>((room + 3) / 4));
    if (!chunk.ok())
        return Step::More;
    Atom type = chunk.type();
    unsigned long count = chunk.count();
    const char* data = chunk.bytes();

    // 2. Deleted between its NewValue and our read: not a chunk; wait for the next event.
    if (type == None)
        return Step::More;
    // Delete it at once: that asks the owner for the next chunk.
    m_wire.wire_delete(m_property);
    m_wire.wire_flush();

    // 3. A zero-length chunk ends the transfer (its type is not checked: some owners write it
    //    with none of the text types).
    if (count == 0 && !chunk.more())
        return Step::Finished;

    // 4. Every chunk is text in format 8, all of one type, the first one among those we asked for.
    if (chunk.format() != 8)
        return Step::Failed;
    if (m_type == None) {
        if (type != m_type_a && type != m_type_b)
            return Step::Failed;
        m_type = type;
    } else if (type != m_type) {
        return Step::Failed;
    }

    // 5. The text ends at its first NUL; what follows is drained, not kept.
    std::size_t usable = count < room ? count : room;
    const void* nul = usable ? std::memchr(data, 0, usable) : nullptr;
    if (nul) {
        m_into->append(data, static_cast<std::size_t>(static_cast<const char*>(nul) - data));
        m_needs_drain = true;
        return Step::Finished;
    }
    m_into->append(data, usable);
    // 6. At the limit without a NUL the text is too long, whatever is still to come.
    if (m_into->size() >= k_clipboard_text_limit) {
        m_into->wipe();
        m_needs_drain = true;
        return Step::TooLong;
    }
    return Step::More;
}

bool clipboard_incr_drain(ClipboardWire& wire, Atom property)
{
    // Length 0: the server tells the size without sending a byte of the chunk.
    ClipboardProperty chunk = wire.wire_read(property, 0);
    if (!chunk.ok() || chunk.type() == None)
        return false;
    wire.wire_delete(property);
    wire.wire_flush();
    return !chunk.more();
}

}  // namespace pm::x11
