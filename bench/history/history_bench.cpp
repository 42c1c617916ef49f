// Benchmarks of the history core: offering texts to a full store, and building summary lines.
// Adding runs twice side by side: with the texts on the plain heap (as before the text arena)
// and in the locked, wiped text arena the ravlet program puts them in.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "history/entry_summary.h"
#include "history/history_allocator.h"
#include "history/history_store.h"
#include "platform/privacy/text_arena.h"

namespace {

constexpr HistoryAllocator k_arena = {
    [](std::size_t size) { return pm::text_arena().allocate(size); },
    [](void* block) { pm::text_arena().release(block); },
};

// Where the store's texts live for a benchmark's run: argument 1 of the benchmark, 0 for
// malloc and free, 1 for the text arena.
void choose_memory(const benchmark::State& state) { history_set_allocator(state.range(1) ? &k_arena : nullptr); }

// Texts that differ only in their last bytes, so every comparison runs to the end.
std::vector<std::string> distinct_texts(std::size_t count, std::size_t length)
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) {
        std::string text(length, 'x');
        const std::string tag = std::to_string(i);
        text.replace(length - tag.size(), tag.size(), tag);
        texts.push_back(text);
    }
    return texts;
}

// A new text to a full store: compare with all 64, copy, wipe and drop the oldest.
void BM_HistoryAddNewToFullStore(benchmark::State& state)
{
    const auto texts = distinct_texts(2 * HISTORY_CAPACITY, static_cast<std::size_t>(state.range(0)));
    history_clear();
    choose_memory(state);
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(history_add(texts[next].c_str()));
        next = (next + 1) % texts.size();
    }
    history_clear();
}
BENCHMARK(BM_HistoryAddNewToFullStore)->ArgNames({"bytes", "arena"})->ArgsProduct({{64, 4096, TEXT_LIMIT - 1}, {0, 1}});

// The oldest entry of a full store offered again: 64 comparisons and a move, no allocation.
void BM_HistoryAddOldestToFront(benchmark::State& state)
{
    const auto texts = distinct_texts(HISTORY_CAPACITY, static_cast<std::size_t>(state.range(0)));
    history_clear();
    choose_memory(state);
    for (const auto& text : texts)
        history_add(text.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(history_add(g_history.entries[HISTORY_CAPACITY - 1]));
    history_clear();
}
BENCHMARK(BM_HistoryAddOldestToFront)->ArgNames({"bytes", "arena"})->ArgsProduct({{64, TEXT_LIMIT - 1}, {0, 1}});

// One summary line, as the list refill makes it for every entry.
void BM_MakeSummary(benchmark::State& state)
{
    std::string text;
    while (text.size() < TEXT_LIMIT - 16)
        text += "Gr\xC3\xBC\xC3\x9F"
                "e,  \tWelt \xE2\x82\xAC\r\n";
    char out[SUMMARY_BUFFER_SIZE];
    for (auto _ : state) {
        make_summary(text.c_str(), out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MakeSummary);

}  // namespace
