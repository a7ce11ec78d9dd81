#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace purslet::bench {

// The store sizes every workload runs at: from a small store to a decade of heavy use.
inline constexpr std::array<std::int64_t, 4> storeSizes{1'000, 10'000, 100'000, 1'000'000};

// Registers a benchmark once per store size (its range(0)).
inline void atStoreSizes(benchmark::internal::Benchmark* benchmark) {
    for (const std::int64_t size : storeSizes)
        benchmark->Arg(size);
}

} // namespace purslet::bench
