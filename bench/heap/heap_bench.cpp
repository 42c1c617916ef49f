// The cost of the wiping heap: allocation-heavy work, built once on glibc's heap and once with
// the heap that wipes every block it frees (compare ravlet_heap_bench with ravlet_heap_bench_wiping).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// malloc and free of one block of the given size.
void BM_MallocFree(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void* block = std::malloc(size);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(256)->Arg(4096)->Arg(65536);

// Growing a string a byte at a time to the given length: every reallocation moves the text.
void BM_StringGrowth(benchmark::State& state)
{
    const auto length = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(static_cast<char>('a' + i % 26));
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_StringGrowth)->Arg(100)->Arg(16383);

// 64 lines of 80 characters built, kept and dropped, as a list refresh does.
void BM_SummaryLines(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::string> lines;
        for (int i = 0; i < 64; ++i)
            lines.emplace_back(80, static_cast<char>('a' + i % 26));
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_SummaryLines);

// A buffer grown by realloc in 4 KiB steps to 8 MiB, each step's bytes written, as a reader that
// appends what it receives does.
void BM_ReallocGrowth(benchmark::State& state)
{
    constexpr std::size_t k_step = 4096;
    constexpr std::size_t k_last = 8 << 20;
    for (auto _ : state) {
        char* buffer = nullptr;
        for (std::size_t size = k_step; size <= k_last; size += k_step) {
            buffer = static_cast<char*>(std::realloc(buffer, size));
            std::memset(buffer + size - k_step, 'x', k_step);
        }
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
}
BENCHMARK(BM_ReallocGrowth)->Unit(benchmark::kMillisecond);

// The peak of this process's resident memory in KiB since the last reset_peak().
long peak_resident_kib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A 512 MiB calloc'd block, one byte of it written, then freed: the peak of resident memory
// shows what the free touched.
void BM_LargeCallocFree(benchmark::State& state)
{
    constexpr std::size_t k_size = std::size_t{512} << 20;
    long growth = 0;
    for (auto _ : state) {
        char* block = static_cast<char*>(std::calloc(1, k_size));
        block[0] = 'x';
        benchmark::DoNotOptimize(block);
        state.PauseTiming();
        reset_peak();
        const long before = peak_resident_kib();
        state.ResumeTiming();
        std::free(block);
        state.PauseTiming();
        growth = peak_resident_kib() - before;
        state.ResumeTiming();
    }
    state.counters["free_peak_rss_MiB"] = static_cast<double>(growth) / 1024;
}
BENCHMARK(BM_LargeCallocFree)->Unit(benchmark::kMillisecond);

}  // namespace
