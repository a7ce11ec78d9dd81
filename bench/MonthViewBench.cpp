// What the expenses tab derives for one drawing of a month: the month's slice of the date-sorted
// list, its day groups, each day's total and the month's total, in stores of 1k to 1M expenses;
// and the same with what recurring rules and budgets add to the drawing (the month's planned
// rows and their sum; every budget's figures), to hold against the drawing without them.
#include "BenchRules.h"
#include "BenchSizes.h"
#include "BenchStores.h"

#include "Analysis/ExpenseDays.h"
#include "Analysis/MonthExpenses.h"
#include "Budgets/BudgetFigures.h"
#include "Budgets/MonthSums.h"
#include "Localization/DateFormatting.h"
#include "Models/BudgetPlan.h"
#include "Models/Expense.h"
#include "Recurrence/MonthPlanCache.h"
#include "Recurrence/Occurrences.h"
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
ModelContext& storeOf(std::size_t expenseCount) {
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

// The month's expenses, day groups and totals, as the list draws them.
std::int64_t drawMonth(const ModelContext& context, Date shown, std::size_t& monthCount, std::size_t& dayCount) {
    const auto month = monthExpenses(context, shown);
    const std::int64_t monthTotal = totalCents(month);
    const auto groups = days(month);
    std::int64_t dayTotals = 0;
    for (const ExpenseDay& day : groups)
        dayTotals += day.totalCents();
    monthCount = month.size();
    dayCount = groups.size();
    return monthTotal + dayTotals;
}

void BM_MonthView(benchmark::State& state) {
    const ModelContext& context = storeOf(static_cast<std::size_t>(state.range(0)));
    const Date shown = startOfMonth(Date(kJune2025));
    std::size_t monthCount = 0;
    std::size_t dayCount = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(drawMonth(context, shown, monthCount, dayCount));
    state.counters["monthExpenses"] = static_cast<double>(monthCount);
    state.counters["days"] = static_cast<double>(dayCount);
}
BENCHMARK(BM_MonthView)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

// The same month beside 200 rules whose occurrences have arrived for five years: the drawing
// adds the month's planned rows and the "Planned" sum as the app reads them, from the plan the
// rules keep until they or their ledger change (MonthPlanCache).
enum class Replan {
    none,       // the rules as they were: after an expense was added or edited
    everything, // a month not planned lately, or anything may have changed
    oneRule,    // a rule saved (its amount changed)
    dueAnswer,  // a Due entry answered (an asking rule's ledger)
};

void drawMonthWithRules(benchmark::State& state, Replan replan) {
    const ModelContext& context = storeOf(static_cast<std::size_t>(state.range(0)));
    const Date shown = startOfMonth(Date(kJune2025));
    const CalendarDay today = calendarDay(Date(kJune2025));
    std::vector<RecurrenceRule> rules = bench::twoHundredRules(today);
    OccurrenceLedger ledger = bench::arrivedLedger(rules, today);
    // The asking rules' last occurrences, each answered and unanswered in turn.
    std::vector<LedgerEntry> answers;
    for (const RecurrenceRule& rule : rules) {
        if (rule.arrival == RecurrenceArrival::asked)
            answers.push_back(ledger.entries(rule.id).back());
    }
    MonthPlanCache plans;
    std::size_t turn = 0;
    std::size_t monthCount = 0;
    std::size_t dayCount = 0;
    std::size_t planned = 0;
    for (auto _ : state) {
        switch (replan) {
        case Replan::none:
            break;
        case Replan::everything:
            plans.forgetAll();
            break;
        case Replan::oneRule: {
            RecurrenceRule& rule = rules[turn % rules.size()];
            rule.amountCents += (turn / rules.size()) % 2 == 0 ? 1 : -1;
            plans.forget(rule.id);
            break;
        }
        case Replan::dueAnswer: {
            const LedgerEntry& answer = answers[turn % answers.size()];
            if (!ledger.add(answer))
                ledger.remove(answer.rule, answer.day);
            plans.forget(answer.rule);
            break;
        }
        }
        ++turn;
        benchmark::DoNotOptimize(drawMonth(context, shown, monthCount, dayCount));
        const auto plan = plans.plan(rules, ledger, today.year, today.month, today);
        benchmark::DoNotOptimize(plan->plannedCents);
        planned = plan->planned.size();
    }
    state.counters["monthExpenses"] = static_cast<double>(monthCount);
    state.counters["planned"] = static_cast<double>(planned);
}

// The month drawn again with the rules as they were: after an expense was added or edited
// (neither changes the rules or their ledger), and the budget summary beside it.
void BM_MonthViewWithRules(benchmark::State& state) {
    drawMonthWithRules(state, Replan::none);
}
BENCHMARK(BM_MonthViewWithRules)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

// Every drawing plans the month from nothing: the month was not shown lately, a new day began,
// or something changed that may touch every rule (an arrival, a restore).
void BM_MonthViewWithRulesReplanned(benchmark::State& state) {
    drawMonthWithRules(state, Replan::everything);
}
BENCHMARK(BM_MonthViewWithRulesReplanned)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

// A rule was saved before every drawing: its part of the plan is planned again, the rest kept.
void BM_MonthViewWithRulesOneRuleSaved(benchmark::State& state) {
    drawMonthWithRules(state, Replan::oneRule);
}
BENCHMARK(BM_MonthViewWithRulesOneRuleSaved)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

// A Due entry was answered (or its answer undone) before every drawing.
void BM_MonthViewWithRulesDueAnswered(benchmark::State& state) {
    drawMonthWithRules(state, Replan::dueAnswer);
}
BENCHMARK(BM_MonthViewWithRulesDueAnswered)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

// The same month with an overall budget and one for every category, each carrying over for ten
// years of months: the drawing adds every budget's figures, read from the month sums kept
// beside the store.
void BM_MonthViewWithBudgets(benchmark::State& state) {
    ModelContext& context = storeOf(static_cast<std::size_t>(state.range(0)));
    const Date shown = startOfMonth(Date(kJune2025));
    const Date today(kJune2025);
    const MonthNumber month = monthNumber(today);
    MonthSums sums(context);
    BudgetPlan plan;
    plan.set({BudgetKey::overall(), month - 119, 250'000, CarryOver::leftAndOverspent});
    for (const CategoryRef& category : context.categories())
        plan.set({BudgetKey::of(category->persistentModelID()), month - 119, 20'000, CarryOver::left});
    const std::vector<BudgetKey> keys = plan.budgetsIn(month);
    const auto everyFigure = [&] {
        std::int64_t left = 0;
        for (const BudgetKey& key : keys)
            left += budgetMonth(plan, sums, key, month, today).figures.leftCents;
        return left;
    };
    benchmark::DoNotOptimize(everyFigure()); // each month's sums once, as the app's are by then
    std::size_t monthCount = 0;
    std::size_t dayCount = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(drawMonth(context, shown, monthCount, dayCount));
        benchmark::DoNotOptimize(everyFigure());
    }
    state.counters["monthExpenses"] = static_cast<double>(monthCount);
    state.counters["budgets"] = static_cast<double>(keys.size());
}
BENCHMARK(BM_MonthViewWithBudgets)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace purslet
