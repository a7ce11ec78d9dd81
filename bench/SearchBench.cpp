// Searching every expense in stores of 1k to 1M: one query over a built index, the interface
// thread's share (the value snapshot), the worker's index build and one incremental update, and
// the bare baseline: std::string::find over the same notes.
#include "BenchSizes.h"
#include "BenchStores.h"

#include "Models/Expense.h"
#include "Search/ExpenseSearch.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace purslet {
namespace {

// The query as typed ("Кофе") and the notes' own spelling of it, which is what a case-sensitive
// scan must look for to find the same notes.
const std::string kQuery = "Кофе";
const std::string kBaselineNeedle = "кофе";

using bench::EnglishScope;

// The generated store of `expenseCount` expenses; one store is kept at a time.
ModelContext& storeOf(std::size_t expenseCount) {
    static std::unique_ptr<ModelContainer> store;
    static std::size_t storedCount = 0;
    if (!store || storedCount != expenseCount) {
        store.reset();
        store = ModelContainer::open(bench::cachedStoreFile(expenseCount));
        storedCount = expenseCount;
    }
    return store->mainContext();
}

// The index of that store, built once per size.
std::shared_ptr<const SearchIndex> indexOf(std::size_t expenseCount) {
    static std::shared_ptr<const SearchIndex> index;
    static std::size_t indexedCount = 0;
    if (!index || indexedCount != expenseCount) {
        index.reset();
        index = SearchIndex::build(SearchSnapshot::capture(storeOf(expenseCount)));
        indexedCount = expenseCount;
    }
    return index;
}

void runSearch(benchmark::State& state, const std::string& query) {
    EnglishScope scope;
    const auto index = indexOf(static_cast<std::size_t>(state.range(0)));
    std::size_t hits = 0;
    for (auto _ : state) {
        const auto results = index->search(query);
        hits = results ? results->count() : 0;
        benchmark::DoNotOptimize(results);
    }
    state.counters["hits"] = static_cast<double>(hits);
}

// One query over every expense: folded note and category match, amount parse, month groups.
void BM_Search(benchmark::State& state) {
    runSearch(state, kQuery);
}
BENCHMARK(BM_Search)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);

// A query that reads as an amount ("12": 12.00 to 12.99 € and every note holding "12").
void BM_SearchAmount(benchmark::State& state) {
    runSearch(state, "12");
}
BENCHMARK(BM_SearchAmount)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);

// One letter: a large share of the store matches, so the cost of collecting results shows.
void BM_SearchOneLetter(benchmark::State& state) {
    runSearch(state, "a");
}
BENCHMARK(BM_SearchOneLetter)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);

// The bare job: std::string::find of the same text in every note of the store.
void BM_Baseline_SearchScan(benchmark::State& state) {
    const ModelContext& context = storeOf(static_cast<std::size_t>(state.range(0)));
    const auto& expenses = context.expenses();
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const ExpenseRef& expense : expenses)
            if (expense->note().find(kBaselineNeedle) != std::string::npos)
                ++hits;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_Baseline_SearchScan)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);

// The interface thread's longest stay: one step of the snapshot capture (the first, which also
// reserves the buffers for the whole store).
void BM_SearchSnapshotStep(benchmark::State& state) {
    EnglishScope scope;
    const ModelContext& context = storeOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        SearchSnapshotCapture capture;
        benchmark::DoNotOptimize(capture.step(context));
        state.PauseTiming(); // the capture's buffers are freed outside the measurement
        capture = SearchSnapshotCapture();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchSnapshotStep)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);

// The interface thread's whole share, summed over the steps: the value copy of the store.
void BM_SearchSnapshot(benchmark::State& state) {
    EnglishScope scope;
    const ModelContext& context = storeOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SearchSnapshot::capture(context));
}
BENCHMARK(BM_SearchSnapshot)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);

// The worker's share: folding the snapshot into an index.
void BM_SearchIndexBuild(benchmark::State& state) {
    EnglishScope scope;
    const SearchSnapshot snapshot =
        SearchSnapshot::capture(storeOf(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(SearchIndex::build(snapshot));
}
BENCHMARK(BM_SearchIndexBuild)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);

// One saved expense reaching the index: a delta of one insertion applied on the worker.
void BM_SearchIndexUpdate(benchmark::State& state) {
    EnglishScope scope;
    const auto index = indexOf(static_cast<std::size_t>(state.range(0)));
    SearchDelta delta;
    delta.addedExpenses.push_back(ExpenseCopy{99'999'999, Date(1'700'000'000.0), 1250, 0, "кофе с собой"});
    for (auto _ : state)
        benchmark::DoNotOptimize(index->applying(delta));
}
BENCHMARK(BM_SearchIndexUpdate)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace purslet
