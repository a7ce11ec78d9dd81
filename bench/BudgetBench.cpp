// Every budget figure of one month: the overall budget and one per category, each with a
// carry-over chain reaching back ten years, in stores of 1k to 1M expenses. The month sums are
// kept up to date as expenses change, so a drawing reads sums instead of scanning expenses.
#include "BenchSizes.h"
#include "BenchStores.h"

#include "Budgets/BudgetFigures.h"
#include "Models/BudgetPlan.h"
#include "Budgets/MonthSums.h"
#include "Localization/DateFormatting.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace purslet {
namespace {

constexpr std::size_t kCategories = 12;
constexpr double kDecember2024 = 1734264000.0; // 2024-12-15 12:00 UTC, the last generated month

struct BudgetStore {
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<MonthSums> sums;
    BudgetPlan plan;
};

BudgetStore& storeOf(std::size_t expenseCount) {
    static std::map<std::size_t, BudgetStore> stores;
    BudgetStore& store = stores[expenseCount];
    if (!store.container) {
        store.container = ModelContainer::open(bench::cachedStoreFile(expenseCount, kCategories));
        ModelContext& context = store.container->mainContext();
        store.sums = std::make_unique<MonthSums>(context);
        const MonthNumber first = monthNumber(Date(kDecember2024)) - 119; // ten years of months
        store.plan.set({BudgetKey::overall(), first, 250'000, CarryOver::leftAndOverspent});
        store.plan.set({BudgetKey::overall(), first + 60, 300'000, CarryOver::leftAndOverspent});
        for (const CategoryRef& category : context.categories())
            store.plan.set({BudgetKey::of(category->persistentModelID()), first, 20'000, CarryOver::left});
    }
    return store;
}

std::int64_t everyFigure(BudgetStore& store, MonthNumber month, Date today) {
    std::int64_t left = 0;
    for (const BudgetKey& key : store.plan.budgetsIn(month)) {
        const BudgetMonthResult result = budgetMonth(store.plan, *store.sums, key, month, today);
        left += result.figures.leftCents + result.figures.perDayCents;
    }
    return left;
}

void BM_BudgetMonth(benchmark::State& state) {
    BudgetStore& store = storeOf(static_cast<std::size_t>(state.range(0)));
    const Date today(kDecember2024);
    const MonthNumber month = monthNumber(today);
    benchmark::DoNotOptimize(everyFigure(store, month, today)); // the sums of each month, once
    for (auto _ : state)
        benchmark::DoNotOptimize(everyFigure(store, month, today));
    state.counters["budgets"] = static_cast<double>(store.plan.budgetsIn(month).size());
}
BENCHMARK(BM_BudgetMonth)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

// An edit of an expense in an early month, told to observers, then every figure again: the
// upkeep of the sums plus the drawing.
void BM_BudgetMonthAfterEdit(benchmark::State& state) {
    BudgetStore& store = storeOf(static_cast<std::size_t>(state.range(0)));
    ModelContext& context = store.container->mainContext();
    const Date today(kDecember2024);
    const MonthNumber month = monthNumber(today);
    benchmark::DoNotOptimize(everyFigure(store, month, today));
    const auto early = context.expenses(monthStart(month - 50), monthStart(month - 49));
    const ExpenseRef edited = early.empty() ? context.expenses().back() : early.front();
    const double amount = edited->amount();
    int turn = 0;
    for (auto _ : state) {
        edited->setAmount(amount + (++turn % 2));
        context.processPendingChanges();
        benchmark::DoNotOptimize(everyFigure(store, month, today));
    }
    edited->setAmount(amount);
    context.rollback();
}
BENCHMARK(BM_BudgetMonthAfterEdit)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace purslet
