// Making markers and finding them in a process's memory through /proc/PID/maps and /proc/PID/mem.
#include "tests/support/marker_scan.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace ravlet_test {

namespace {

constexpr std::size_t k_read_size = 1 << 20;
constexpr std::size_t k_prefix_length = 9;  // 8 random letters and '-'

struct Region {
    std::uintptr_t start;
    std::uintptr_t end;
};

// The readable regions of the process, without the kernel's own pages (reading them fails or
// means nothing).
std::vector<Region> readable_regions(pid_t pid)
{
    std::vector<Region> regions;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        if (perms.empty() || perms[0] != 'r')
            continue;
        if (line.find("[vvar") != std::string::npos || line.find("[vsyscall]") != std::string::npos)
            continue;
        const std::size_t dash = range.find('-');
        regions.push_back(
            {std::stoull(range.substr(0, dash), nullptr, 16), std::stoull(range.substr(dash + 1), nullptr, 16)});
    }
    return regions;
}

}  // namespace

void wipe_text(std::string& text)
{
    text.resize(text.capacity());
    explicit_bzero(text.data(), text.size());
    text.clear();
}

MarkerSet::MarkerSet(int count) : m_count(count)
{
    // 1. One mapping for the markers and the read buffer, so that a scan of this process can
    // leave exactly it out.
    const std::size_t markers = static_cast<std::size_t>(count) * k_marker_length + k_blank_length;
    m_buffer_size = ((markers + 4095) / 4096) * 4096 + k_read_size + 4096;
    void* buffer = mmap(nullptr, m_buffer_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buffer == MAP_FAILED)
        std::abort();
    m_buffer = static_cast<char*>(buffer);

    // 2. A random prefix for this set, written straight into the buffer.
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> letter('A', 'Z');
    char* prefix = m_buffer;
    for (std::size_t i = 0; i + 1 < k_prefix_length; ++i)
        prefix[i] = static_cast<char>(letter(random));
    prefix[k_prefix_length - 1] = '-';
    for (int i = 0; i < count; ++i) {
        char* m = m_buffer + static_cast<std::size_t>(i) * k_marker_length;
        std::memcpy(m, prefix, k_prefix_length);
        // Four digits after the prefix: which marker it is.
        m[k_prefix_length + 0] = static_cast<char>('0' + i / 1000 % 10);
        m[k_prefix_length + 1] = static_cast<char>('0' + i / 100 % 10);
        m[k_prefix_length + 2] = static_cast<char>('0' + i / 10 % 10);
        m[k_prefix_length + 3] = static_cast<char>('0' + i % 10);
    }

    // 3. The blank marker: 32 random spaces, tabs and line feeds (4^-32 to meet by chance).
    static constexpr char k_blanks[] = {' ', '\t', '\n', '\r'};
    std::uniform_int_distribution<int> blank(0, 3);
    char* b = m_buffer + static_cast<std::size_t>(count) * k_marker_length;
    for (std::size_t i = 0; i < k_blank_length; ++i)
        b[i] = k_blanks[blank(random)];
}

MarkerSet::~MarkerSet() { munmap(m_buffer, m_buffer_size); }

std::string_view MarkerSet::marker(int index) const
{
    if (index == m_count)
        return {m_buffer + static_cast<std::size_t>(m_count) * k_marker_length, k_blank_length};
    return {m_buffer + static_cast<std::size_t>(index) * k_marker_length, k_marker_length};
}

std::string MarkerSet::text_with(int index, std::size_t length) const
{
    // The marker over and over: a piece of the text left behind anywhere (the tail of a buffer
    // whose start a later text overwrote) still holds a whole marker once it is 2 markers long.
    std::string text;
    text.reserve(length + k_marker_length + 1);
    do {
        text.append(marker(index));
        text.push_back(' ');
    } while (text.size() < length);
    text.resize(std::max(length, k_marker_length));
    return text;
}

std::string MarkerSet::blank_text() const { return std::string(marker(m_count)); }

bool MarkerSet::occurs_in(int index, std::string_view text) const
{
    return text.find(marker(index)) != std::string_view::npos;
}

std::vector<bool> MarkerSet::scan(pid_t pid, std::string* unreadable) const
{
    std::vector<bool> found(static_cast<std::size_t>(m_count) + 1, false);
    const int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
    if (mem < 0) {
        *unreadable = std::string("cannot open /proc/PID/mem: ") + std::strerror(errno);
        return {};
    }
    char* read_buffer = m_buffer + m_buffer_size - k_read_size;
    const auto own_start = reinterpret_cast<std::uintptr_t>(m_buffer);
    const auto own_end = own_start + m_buffer_size;
    const std::string_view prefix(m_buffer, k_prefix_length);
    const std::string_view blank = marker(m_count);
    std::size_t bytes_read = 0;

    for (Region region : readable_regions(pid)) {
        // 1. Leave out the set's own buffer (markers and read buffer) when it is in this region.
        std::vector<Region> parts;
        if (pid == getpid() && own_start < region.end && own_end > region.start) {
            if (region.start < own_start)
                parts.push_back({region.start, own_start});
            if (own_end < region.end)
                parts.push_back({own_end, region.end});
        } else {
            parts.push_back(region);
        }
        // 2. Read each part in overlapping pieces, so that a marker across a piece's end is seen.
        for (Region part : parts) {
            for (std::uintptr_t at = part.start; at < part.end;) {
                const std::size_t want = std::min<std::uintptr_t>(k_read_size, part.end - at);
                const ssize_t got = pread(mem, read_buffer, want, static_cast<off_t>(at));
                if (got <= 0)
                    break;  // a page that cannot be read (a guard page, a device mapping)
                bytes_read += static_cast<std::size_t>(got);
                const std::string_view piece(read_buffer, static_cast<std::size_t>(got));
                // 3. Every hit of the prefix names its marker by the four digits after it.
                for (std::size_t p = piece.find(prefix); p != std::string_view::npos; p = piece.find(prefix, p + 1)) {
                    if (p + k_marker_length > piece.size())
                        break;
                    int index = 0;
                    bool digits = true;
                    for (std::size_t d = 0; d < 4; ++d) {
                        const char c = piece[p + k_prefix_length + d];
                        digits = digits && c >= '0' && c <= '9';
                        index = index * 10 + (c - '0');
                    }
                    if (digits && index < m_count)
                        found[static_cast<std::size_t>(index)] = true;
                }
                if (piece.find(blank) != std::string_view::npos)
                    found[static_cast<std::size_t>(m_count)] = true;
                explicit_bzero(read_buffer, static_cast<std::size_t>(got));
                if (static_cast<std::size_t>(got) < want)
                    break;
                at += static_cast<std::size_t>(got) > k_marker_length + k_blank_length
                          ? static_cast<std::size_t>(got) - k_blank_length
                          : static_cast<std::size_t>(got);
            }
        }
    }
    close(mem);
    if (bytes_read == 0) {
        *unreadable = "no byte of /proc/PID/mem could be read";
        return {};
    }
    return found;
}

}  // namespace ravlet_test
