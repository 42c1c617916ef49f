/*
 * Stores accelerator tables under handles counted up from 1 and tests keys against them. A lookup
 * gives a pointer into the map, good only until that table is destroyed. The key test needs no
 * stored state: it walks the table it is given in order, so an earlier entry wins over a later one
 * for the same key.
 */
#include "platform/core/accelerators.h"

namespace pm {

namespace {

constexpr USHORT shift_bits = KC_SHIFT | KC_CTRL | KC_ALT;
static_assert(AF_SHIFT == KC_SHIFT && AF_CONTROL == KC_CTRL && AF_ALT == KC_ALT);

USHORT ascii_lower(USHORT ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<USHORT>(ch - 'A' + 'a') : ch; }

bool matches(const ACCEL& a, USHORT flags, USHORT ch, USHORT vkey)
{
    // Shift, Ctrl and Alt must agree exactly: an entry for Ctrl+C does not fire on Ctrl+Shift+C.
    if ((a.fs & shift_bits) != (flags & shift_bits))
        return false;
    if ((a.fs & AF_VIRTUALKEY) && (flags & KC_VIRTUALKEY) && vkey == a.key)
        return true;
    // Case is folded on both sides, for A to Z only: a typed 'S' fits an AF_SHIFT entry written as
    // 's'.
    return (a.fs & AF_CHAR) && (flags & KC_CHAR) && ascii_lower(ch) == ascii_lower(a.key);
}

}  // namespace

HACCEL AcceleratorTables::create(const ACCEL* first, std::size_t count)
{
    const HACCEL handle = m_next++;
    m_tables.emplace(handle, std::vector<ACCEL>(first, first + count));
    return handle;
}

bool AcceleratorTables::destroy(HACCEL haccel) { return m_tables.erase(haccel) > 0; }

const std::vector<ACCEL>* AcceleratorTables::find(HACCEL haccel) const
{
    const auto it = m_tables.find(haccel);
    return it == m_tables.end() ? nullptr : &it->second;
}

std::optional<USHORT> AcceleratorTables::command_for(const std::vector<ACCEL>& table, MPARAM mp1, MPARAM mp2)
{
    const USHORT flags = SHORT1FROMMP(mp1);
    if (flags & KC_KEYUP)
        return std::nullopt;
    for (const ACCEL& a : table) {
        if (matches(a, flags, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2)))
            return a.cmd;
    }
    return std::nullopt;
}

}  // namespace pm
