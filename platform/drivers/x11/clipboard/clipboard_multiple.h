// The owner's answer to a MULTIPLE request, apart from the X calls that fetch its list and write
// the answer back, so that any list a requester can send is tested by itself.
#pragma once

#include "platform/drivers/x11/clipboard/clipboard_property.h"

#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <vector>

namespace pm::x11 {

// Most (target, property) pairs of a MULTIPLE request served; a longer list is refused whole.
inline constexpr long k_max_multiple_pairs = 64;

// The list to write back for the requester's (target, property) pairs in `list` (fetched with at
// most 2 * k_max_multiple_pairs units): the same pairs, each one `serve` refuses (or that names
// MULTIPLE itself or no property) with None as its property. Nothing when the list is refused:
// not pairs of 32-bit atoms, empty, or not read whole.
std::optional<std::vector<long>> clipboard_multiple_answer(const ClipboardProperty& list, Atom multiple,
                                                           const std::function<bool(Atom, Atom)>& serve);

}  // namespace pm::x11
