// What the benchmarks' clipboard owners (X11 and Wayland) share: the clock they time with, the
// texts they offer, their options and the statistics they print.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

inline long long now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A text of `size` bytes that starts with `seed`: distinct seeds give distinct texts.
inline std::string text_of(const std::string& seed, std::size_t size)
{
    std::string text = seed + ":";
    for (std::size_t i = 0; text.size() < size; ++i)
        text.push_back(static_cast<char>('a' + (i * 7 + seed.size()) % 26));
    text.resize(size);
    return text;
}

// The number after option `name` (the options start after the mode, argv[1]); `fallback` without.
inline long arg_number(int argc, char** argv, const char* name, long fallback)
{
    for (int i = 2; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], name))
            return std::atol(argv[i + 1]);
    return fallback;
}

// The value at fraction `p` (0.5: the median) of `values`; 0 when there are none.
inline double percentile(std::vector<long long> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    std::size_t index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return static_cast<double>(values[std::min(index, values.size() - 1)]);
}

}  // namespace bench
