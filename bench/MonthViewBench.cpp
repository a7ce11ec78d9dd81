// What the expenses tab derives for one drawing of a month: the month's slice of the date-sorted
// list, its day groups, each day's total and the month's total, in stores of 1k to 1M expenses.
#include "BenchSizes.h"
#include "BenchStores.h"

#include "Analysis/ExpenseDays.h"
#include "Analysis/MonthExpenses.h"
#include "Localization/DateFormatting.h"
#include "Models/Expense.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace purslet {
namespace {

constexpr int kMonthExpenses = 300;
constexpr double kJune2025 = 1750000000.0; // 2025-06-15, after the generated years (2020-2024)

// The generated store of `expenseCount` expenses (2020-2024) plus exactly 300 in June 2025,
// spread over its 30 days at varying times, unsaved. One store is kept at a time (a million
// records is large).
const ModelContext& storeOf(std::size_t expenseCount) {
    static std::unique_ptr<ModelContainer> store;
    static std::size_t storedCount = 0;
    if (!store || storedCount != expenseCount) {
        store.reset();
        store = ModelContainer::open(bench::cachedStoreFile(expenseCount));
        storedCount = expenseCount;
        ModelContext& context = store->mainContext();
        const auto& categories = context.categories();
        const Date start = startOfMonth(Date(kJune2025));
        std::optional<ModelContext::Batch> batch(std::in_place, context); // the inserts in one pass
        for (int i = 0; i < kMonthExpenses; ++i) {
            const CategoryRef category =
                i % 12 == 0 ? nullptr : categories[static_cast<std::size_t>(i) % categories.size()];
            const Date date = start + 30.0 + i * (30.0 * 86400.0 / kMonthExpenses) + (i * 7919 % 3600);
            context.insert(makeExpense(0.25 + (i * 37 % 9000) / 100.0, date, "", category, date));
        }
        batch.reset();
    }
    return store->mainContext();
}

void BM_MonthView(benchmark::State& state) {
    const ModelContext& context = storeOf(static_cast<std::size_t>(state.range(0)));
    const Date shown = startOfMonth(Date(kJune2025));
    std::size_t monthCount = 0;
    std::size_t dayCount = 0;
    for (auto _ : state) {
        const auto month = monthExpenses(context, shown);
        const std::int64_t monthTotal = totalCents(month);
        const auto groups = days(month);
        std::int64_t dayTotals = 0;
        for (const ExpenseDay& day : groups)
            dayTotals += day.totalCents();
        benchmark::DoNotOptimize(monthTotal);
        benchmark::DoNotOptimize(dayTotals);
        monthCount = month.size();
        dayCount = groups.size();
    }
    state.counters["monthExpenses"] = static_cast<double>(monthCount);
    state.counters["days"] = static_cast<double>(dayCount);
}
BENCHMARK(BM_MonthView)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace purslet
