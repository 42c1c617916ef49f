// Fuzzes the summary line of a history entry with every buffer size from 0 to 100.
#include "history/entry_summary.h"
#include "history/history_store.h"
#include "history/whitespace.h"
#include "tests/fuzz/fuzz_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The text with leading whitespace dropped and every whitespace run folded to one space.
std::string folded(const char* text)
{
    std::string out;
    bool after_space = true;
    for (const char* p = text; *p; ++p) {
        if (is_history_space(*p)) {
            if (!after_space)
                out += ' ';
            after_space = true;
        } else {
            out += *p;
            after_space = false;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The entry is a C string: the input up to its first NUL.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const char* text = input.c_str();
    const std::string whole = folded(text);
    const std::string shown = !whole.empty() && whole.back() == ' ' ? whole.substr(0, whole.size() - 1) : whole;
    const bool text_valid = fuzz::valid_utf8(std::string_view(text));

    for (std::size_t out_size = 0; out_size <= 100; ++out_size) {
        // Exactly out_size bytes, so that the address sanitizer sees any write past them.
        const auto out = std::make_unique<char[]>(out_size);
        std::memset(out.get(), 'Z', out_size);
        make_summary(text, out.get(), out_size);
        if (out_size == 0)
            continue;

        // 1. Terminated inside the buffer.
        const std::size_t length = strnlen(out.get(), out_size);
        FUZZ_CHECK(length < out_size);
        const std::string_view line(out.get(), length);

        // 2. Too small a buffer for a character and the "..." mark holds an empty line.
        if (out_size < 4) {
            FUZZ_CHECK(line.empty());
            continue;
        }

        // 3. The folded text whole (no trailing space), or a prefix of it marked as cut; never
        //    cut when it fits with room to spare.
        const std::size_t limit = std::min(out_size - 4, SUMMARY_MAX_CHARS);
        if (line != shown) {
            FUZZ_CHECK(line.size() >= 3 && line.substr(line.size() - 3) == "...");
            const std::string_view kept = line.substr(0, line.size() - 3);
            FUZZ_CHECK(kept.size() <= limit);
            FUZZ_CHECK(std::string_view(whole).substr(0, kept.size()) == kept);
        }
        if (whole.size() < limit)
            FUZZ_CHECK(line == shown);

        // 4. Valid UTF-8 in, valid UTF-8 out: a cut never splits a character.
        if (text_valid)
            FUZZ_CHECK(fuzz::valid_utf8(line));
    }
    return 0;
}
