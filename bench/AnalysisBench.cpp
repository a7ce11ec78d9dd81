// What the analysis screen computes for one drawing: the month's total, its slices and the
// six-month series, in stores of 1k to 1M expenses; and the same with budgets (each category's
// figures for its row, the overall budget of each month of the series).
#include "BenchSizes.h"
#include "BenchStores.h"

#include "Analysis/AnalysisComputations.h"
#include "Budgets/BudgetFigures.h"
#include "Budgets/MonthSums.h"
#include "Localization/DateFormatting.h"
#include "Models/BudgetPlan.h"
#include "Models/Category.h"
#include "Models/Expense.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>

namespace purslet {
namespace {

constexpr std::size_t kCategories = 12;
constexpr int kMonthExpenses = 300;
constexpr double kMarch2025 = 1740787200.0; // 2025-03-01 00:00 UTC, inside March in any zone
constexpr double kJune2024 = 1717200000.0;  // 2024-06-01 00:00 UTC

// The generated store (2020-2024) plus a month of 300 expenses in March 2025, so the shown month
// holds 300 while three of the series' months (October to December 2024) are full generated ones.
ModelContext& storeOf(std::size_t expenseCount) {
    static std::map<std::size_t, std::unique_ptr<ModelContainer>> stores;
    std::unique_ptr<ModelContainer>& slot = stores[expenseCount];
    if (!slot) {
        slot = ModelContainer::open(bench::cachedStoreFile(expenseCount, kCategories));
        ModelContext& context = slot->mainContext();
        const auto& categories = context.categories();
        const Date start = startOfMonth(Date(kMarch2025));
        std::optional<ModelContext::Batch> batch(std::in_place, context); // the inserts in one pass
        for (int i = 0; i < kMonthExpenses; ++i) {
            // Every tenth one uncategorised, the rest spread over the categories.
            CategoryRef category =
                i % 10 == 0 ? nullptr : categories[static_cast<std::size_t>(i) % categories.size()];
            const Date date = start + 60.0 + i * (30.0 * 86400.0 / kMonthExpenses);
            context.insert(makeExpense(0.5 + (i * 37 % 9000) / 100.0, date, "", category, date));
        }
        batch.reset();
    }
    return slot->mainContext();
}

using bench::EnglishScope;

void runAnalysis(benchmark::State& state, Date shown) {
    EnglishScope scope;
    const ModelContext& context = storeOf(static_cast<std::size_t>(state.range(0)));
    std::size_t monthCount = 0;
    for (auto _ : state) {
        const auto month = monthExpenses(context, shown);
        monthCount = month.size();
        benchmark::DoNotOptimize(totalCents(month));
        benchmark::DoNotOptimize(slices(month));
        benchmark::DoNotOptimize(monthlyTotals(context, shown));
    }
    state.counters["monthExpenses"] = static_cast<double>(monthCount);
}

// A month of 300 expenses, the series reaching back into three full generated months.
void BM_Analysis(benchmark::State& state) {
    runAnalysis(state, Date(kMarch2025));
}
BENCHMARK(BM_Analysis)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

// For comparison: a month inside the generated years, where every month of the series is full
// (about 1,700 expenses a month at 100k, 17,000 at 1M).
void BM_AnalysisFullMonths(benchmark::State& state) {
    runAnalysis(state, Date(kJune2024));
}
BENCHMARK(BM_AnalysisFullMonths)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

// The month of 300 expenses with an overall budget and one for each of the twelve categories,
// carrying over for ten years of months.
void BM_AnalysisWithBudgets(benchmark::State& state) {
    EnglishScope scope;
    ModelContext& context = storeOf(static_cast<std::size_t>(state.range(0)));
    const Date shown(kMarch2025);
    const Date today(kMarch2025 + 14 * 86400.0);
    const MonthNumber month = monthNumber(shown);
    MonthSums sums(context);
    BudgetPlan plan;
    plan.set({BudgetKey::overall(), month - 119, 250'000, CarryOver::leftAndOverspent});
    for (const CategoryRef& category : context.categories())
        plan.set({BudgetKey::of(category->persistentModelID()), month - 119, 20'000, CarryOver::left});
    const auto budgetFigures = [&] {
        std::int64_t figures = 0;
        for (const CategoryRef& category : context.categories())
            figures += budgetMonth(plan, sums, BudgetKey::of(category->persistentModelID()), month, today)
                           .figures.availableCents();
        for (int k = 0; k < 6; ++k)
            figures += budgetMonth(plan, sums, BudgetKey::overall(), month - k, today).figures.availableCents();
        return figures;
    };
    benchmark::DoNotOptimize(budgetFigures()); // each month's sums once, as the app's are by then
    std::size_t monthCount = 0;
    for (auto _ : state) {
        const auto expenses = monthExpenses(context, shown);
        monthCount = expenses.size();
        benchmark::DoNotOptimize(totalCents(expenses));
        benchmark::DoNotOptimize(slices(expenses));
        benchmark::DoNotOptimize(monthlyTotals(context, shown));
        benchmark::DoNotOptimize(budgetFigures());
    }
    state.counters["monthExpenses"] = static_cast<double>(monthCount);
}
BENCHMARK(BM_AnalysisWithBudgets)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace purslet
