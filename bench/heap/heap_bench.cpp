// The cost of the wiping heap: allocation-heavy work, built once on glibc's heap and once with
// the heap that wipes every block it frees (compare ravlet_heap_bench with ravlet_heap_bench_wiping).
#include <benchmark/benchmark.h>

#include <cstdlib>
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

}  // namespace
