// Recurring expenses: the planned rows and the "Planned" sum of a month with 200 rules of every
// kind, beside stores of 1k to 1M expenses and a ledger holding five years of their arrivals;
// and a catch-up of 10,000 occurrences.
#include "BenchRules.h"
#include "BenchSizes.h"
#include "BenchStores.h"

#include "Recurrence/BulkArrival.h"
#include "Recurrence/DayNumber.h"
#include "Recurrence/Occurrences.h"
#include "Recurrence/RecurrenceRule.h"
#include "Recurrence/RuleRepository.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Support/Clock.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace purslet {
namespace {

constexpr CalendarDay kToday{2025, 6, 15};

struct Fixture {
    std::unique_ptr<ModelContainer> store;
    std::size_t expenseCount = 0;
    std::vector<RecurrenceRule> rules = bench::twoHundredRules(kToday);
    OccurrenceLedger ledger = bench::arrivedLedger(rules, kToday);
};

Fixture& fixtureOf(std::size_t expenseCount) {
    static Fixture fixture;
    if (!fixture.store || fixture.expenseCount != expenseCount) {
        fixture.store.reset();
        fixture.store = ModelContainer::open(bench::cachedStoreFile(expenseCount));
        fixture.expenseCount = expenseCount;
    }
    return fixture;
}

void BM_RecurringMonth(benchmark::State& state) {
    Fixture& fixture = fixtureOf(static_cast<std::size_t>(state.range(0)));
    std::size_t planned = 0;
    for (auto _ : state) {
        const MonthPlan plan = planMonth(fixture.rules, fixture.ledger, kToday.year, kToday.month, kToday);
        benchmark::DoNotOptimize(plan.plannedCents);
        planned = plan.planned.size();
    }
    state.counters["planned"] = static_cast<double>(planned);
    state.counters["ledger"] = static_cast<double>(fixture.ledger.size());
}
BENCHMARK(BM_RecurringMonth)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

// A store of 10,000 expenses with a daily rule last run `count` days ago (saved as asking, so
// its past did not arrive, then made automatic), ready to catch up.
struct CatchUpStore {
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<RuleRepository> rules;

    explicit CatchUpStore(civil::DayNumber count) {
        const std::filesystem::path copy = bench::scratchDirectory() / "catch-up.sqlite";
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(copy.string() + suffix);
        std::filesystem::copy_file(bench::cachedStoreFile(10'000, 8, 1), copy);
        container = ModelContainer::open(copy);
        rules = std::make_unique<RuleRepository>(container->mainContext());
        const CalendarDay start = civil::adding(kToday, -(count - 1));
        RecurrenceRule daily;
        daily.amountCents = 350;
        daily.note = "Coffee";
        daily.start = start;
        daily.frequency = RecurrenceFrequency::daily;
        daily.arrival = RecurrenceArrival::asked;
        if (rules->add(daily, start))
            throw std::runtime_error("could not add the rule");
        daily.arrival = RecurrenceArrival::automatic;
        if (rules->changeAll(daily, start))
            throw std::runtime_error("could not change the rule");
    }
    ~CatchUpStore() {
        rules.reset();
        container.reset();
    }
};

// A daily rule last run 10,000 days ago catching up as the app does with that many: the
// expenses and their ledger rows written in one transaction on a connection of their own,
// then taken into the context in slices. Compare with BM_Baseline_SqliteBulkInsert/10000,
// which writes as many rows on a store of as many in raw SQLite.
void BM_RecurringCatchUp(benchmark::State& state) {
    const auto count = static_cast<civil::DayNumber>(state.range(0));
    const Date now = atLocalHour(kToday, 9);
    Clock::setOverride([now] { return now; });
    std::size_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<CatchUpStore>(count);
        state.ResumeTiming();

        ModelContext& context = store->container->mainContext();
        auto job = BulkArrival::begin(*store->rules, context, kToday);
        if (!job) {
            state.SkipWithError("no catch-up written elsewhere");
            break;
        }
        BulkArrival::Written written = BulkArrival::write(std::move(*job), [](std::size_t) {});
        ArrivalResult arrival;
        while (!BulkArrival::adopt(*store->rules, context, written, 5'000, &arrival)) {
        }
        added = arrival.count();

        state.PauseTiming();
        arrival = {};
        written = {};
        store.reset();
        state.ResumeTiming();
    }
    Clock::clearOverride();
    state.counters["added"] = static_cast<double>(added);
}
BENCHMARK(BM_RecurringCatchUp)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same catch-up in one save of the main context (what a few due occurrences take).
void BM_RecurringCatchUpOneSave(benchmark::State& state) {
    const auto count = static_cast<civil::DayNumber>(state.range(0));
    const Date now = atLocalHour(kToday, 9);
    Clock::setOverride([now] { return now; });
    std::size_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<CatchUpStore>(count);
        state.ResumeTiming();

        ArrivalResult arrival;
        if (store->rules->arrive(kToday, &arrival))
            state.SkipWithError("arrival failed");
        added = arrival.count();

        state.PauseTiming();
        arrival = {};
        store.reset();
        state.ResumeTiming();
    }
    Clock::clearOverride();
    state.counters["added"] = static_cast<double>(added);
}
BENCHMARK(BM_RecurringCatchUpOneSave)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace purslet
