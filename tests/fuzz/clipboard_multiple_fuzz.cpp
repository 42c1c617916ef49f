// Fuzzes the owner's answer to MULTIPLE with any list a requester can send: odd lengths, None
// atoms, MULTIPLE inside MULTIPLE, lists longer than what is fetched. The answer keeps the
// requester's pairs, one for one; only a refused pair's property becomes None.
#include "platform/drivers/x11/clipboard/clipboard_multiple.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using pm::x11::ClipboardProperty;
using pm::x11::k_max_multiple_pairs;

namespace {

constexpr Atom k_multiple = 104;

int release(void* data)
{
    std::free(data);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput in(data, size);
    // 1. The requester's list: its format, then its atoms (small numbers, so that None, MULTIPLE
    //    and repeats are common), as long as the input lasts or as a huge run of one pair.
    const int formats[] = {32, 8, 16, 0};
    const int format = formats[in.below(4)];
    std::vector<long> items;
    const bool huge = in.below(8) == 0;
    const unsigned repeat = huge ? 1000u + in.byte() * 100u : 1u;
    std::vector<long> unit;
    for (unsigned n = in.below(16); n > 0 && !in.empty(); --n)
        unit.push_back(static_cast<long>(in.below(110)));
    for (unsigned r = 0; r < repeat; ++r)
        items.insert(items.end(), unit.begin(), unit.end());
    const std::vector<std::uint8_t> served_bits = [&] {
        std::vector<std::uint8_t> bits;
        while (!in.empty())
            bits.push_back(in.byte());
        return bits;
    }();

    // 2. What the server hands out for a fetch of at most 2 * k_max_multiple_pairs units.
    const std::size_t fetched = std::min<std::size_t>(items.size(), 2 * k_max_multiple_pairs);
    auto* copy = static_cast<long*>(std::calloc(fetched + 1, sizeof(long)));
    std::copy_n(items.begin(), fetched, copy);
    const unsigned long after = (items.size() - fetched) * 4;
    ClipboardProperty list(format == 0 ? None : 5, format, format == 0 ? 0 : fetched, after,
                           reinterpret_cast<unsigned char*>(copy), release);

    std::size_t calls = 0;
    auto answer = pm::x11::clipboard_multiple_answer(list, k_multiple, [&](Atom target, Atom into) {
        FUZZ_CHECK(target != k_multiple && into != None);
        const std::size_t i = calls++;
        return served_bits.empty() || (served_bits[(i / 8) % served_bits.size()] >> (i % 8) & 1);
    });

    // 3. The invariants: an answer only for a whole list of pairs, which it keeps one for one.
    if (!answer)
        return 0;
    FUZZ_CHECK(format == 32);
    FUZZ_CHECK(after == 0);
    FUZZ_CHECK(answer->size() == items.size());
    FUZZ_CHECK(!answer->empty() && answer->size() % 2 == 0);
    FUZZ_CHECK(calls <= answer->size() / 2);
    for (std::size_t i = 0; i < answer->size(); i += 2) {
        FUZZ_CHECK((*answer)[i] == items[i]);
        FUZZ_CHECK((*answer)[i + 1] == items[i + 1] || (*answer)[i + 1] == None);
        if (items[i] == static_cast<long>(k_multiple) || items[i + 1] == None)
            FUZZ_CHECK((*answer)[i + 1] == None);
    }
    return 0;
}
