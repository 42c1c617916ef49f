// The fuzzer's bytes read as a stream of small choices; past the end every choice is zero, so
// that any input is a whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_pos >= m_size; }
    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // A number below `bound` (bound > 0).
    unsigned below(unsigned bound) { return byte() % bound; }
    bool flag() { return byte() & 1; }
    // Up to `size` bytes as they come.
    std::string bytes(std::size_t size)
    {
        std::string out;
        while (out.size() < size && !empty())
            out.push_back(static_cast<char>(byte()));
        return out;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

}  // namespace fuzz
