// MULTIPLE: the requester's pairs converted one by one.
#include "platform/drivers/x11/clipboard/clipboard_multiple.h"

namespace pm::x11 {

std::optional<std::vector<long>> clipboard_multiple_answer(const ClipboardProperty& list, Atom multiple,
                                                           const std::function<bool(Atom, Atom)>& serve)
{
    // A list longer than what was fetched is refused whole: answering its first pairs only would
    // hand the requester a list of other length than its own, with its later pairs lost.
    if (!list.ok() || list.format() != 32 || list.count() % 2 != 0 || list.count() == 0 || list.more())
        return std::nullopt;
    std::vector<long> pairs(list.longs(), list.longs() + list.count());
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        Atom target = static_cast<Atom>(pairs[i]);
        Atom into = static_cast<Atom>(pairs[i + 1]);
        if (target == multiple || into == None || !serve(target, into))
            pairs[i + 1] = None;
    }
    return pairs;
}

}  // namespace pm::x11
