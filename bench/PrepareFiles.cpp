// Makes the generated files the workloads read (store files and backup files) ahead of the
// measured runs, so that a workload's process, whose peak memory is measured, finds them on
// disk instead of generating them. Registered only when PURSLET_BENCH_PREPARE is set (with
// PURSLET_BENCH_CACHE naming where the files stay); scripts/bench runs it once per size.
#include "BenchSizes.h"
#include "BenchStores.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace purslet {
namespace {

void BM_PrepareFiles(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        (void)bench::cachedStoreFile(count, 8, 1);  // most workloads
        (void)bench::cachedStoreFile(count, 12, 1); // the analysis workloads
        (void)bench::cachedStoreFile(count, 8, 2);  // the records a backup brings in
        (void)bench::cachedBackupFile(count, 2);
    }
}

[[maybe_unused]] const bool kRegistered =
    std::getenv("PURSLET_BENCH_PREPARE") && benchmark::RegisterBenchmark("BM_PrepareFiles", BM_PrepareFiles)
                                                    ->Apply(bench::atStoreSizes)
                                                    ->Iterations(1) != nullptr;

} // namespace
} // namespace purslet
