// Markers made at run time and a search for them in the whole readable memory of a process:
// the evidence that no clipboard text outlives its entry.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ravlet_test {

// A set of markers: `count` texts of the form PREFIX-NNNN, where PREFIX is random for each set,
// and one random run of spaces, tabs and line breaks. The markers live only inside the set's
// own mapped buffer, which a scan of the test's own process leaves out, so that the test's
// copies of them are never what a scan finds.
class MarkerSet {
public:
    static constexpr std::size_t k_marker_length = 13;
    static constexpr std::size_t k_blank_length = 32;

    explicit MarkerSet(int count);
    ~MarkerSet();
    MarkerSet(const MarkerSet&) = delete;
    MarkerSet& operator=(const MarkerSet&) = delete;

    int count() const { return m_count; }
    // A text of `length` bytes (at least k_marker_length) of marker `index` repeated, one space
    // between the copies. The caller wipes it when done (explicit_bzero or wipe_text).
    std::string text_with(int index, std::size_t length) const;
    // A text of nothing but the blank marker.
    std::string blank_text() const;
    // Whether marker `index` occurs in `text`; the blank marker is index count().
    bool occurs_in(int index, std::string_view text) const;

    // For each marker (and last the blank one): whether it occurs in the readable memory of
    // process `pid`. An empty list when the memory cannot be read at all; *unreadable then
    // says why.
    std::vector<bool> scan(pid_t pid, std::string* unreadable) const;

private:
    // The marker `index` (count(): the blank one), inside the set's buffer.
    std::string_view marker(int index) const;

    int m_count;
    char* m_buffer = nullptr;  // mapped; markers first, then the scan's read buffer
    std::size_t m_buffer_size = 0;
};

// Zeros a test's plain copy of a text, inline buffer included.
void wipe_text(std::string& text);

}  // namespace ravlet_test
