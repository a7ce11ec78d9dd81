#pragma once

#include "Models/BudgetPlan.h"
#include "Budgets/MonthSums.h"
#include "Support/Date.h"

#include <cstdint>
#include <optional>

namespace purslet {

// Where a month stands against today.
enum class MonthTiming : std::uint8_t { past, current, future };

// What a budget shows for one month.
//
// carried: what the month took over from the month before under its carry-over mode, computed
// from the months' sums (never stored), so changing an old expense changes every later month.
// available = amount + carried. left = available - spent - planned (planned only in the
// current month: what recurring expenses still due this month will take). A past month shows
// spent against available; a future month the amount alone (spent, planned and carried 0).
struct BudgetFigures {
    BudgetKey key;
    MonthNumber month = 0;
    MonthTiming timing = MonthTiming::current;
    CarryOver carryOver = CarryOver::none;
    std::int64_t amountCents = 0;
    std::int64_t carriedCents = 0; // negative: an overspend taken over
    std::int64_t spentCents = 0;
    std::int64_t plannedCents = 0;
    std::int64_t leftCents = 0;
    int daysLeft = 0;              // current month: the days from today to its end, today included
    std::int64_t perDayCents = 0;  // current month: left / daysLeft rounded down to the cent, 0 when none is left
    [[nodiscard]] std::int64_t availableCents() const;
    [[nodiscard]] bool over() const { return leftCents < 0; }
    [[nodiscard]] std::int64_t overCents() const { return over() ? -leftCents : 0; }
    // Spent as a share of what was available, in whole percent rounded down (100 and more when
    // nothing was available and something was spent).
    [[nodiscard]] std::int64_t percentUsed() const;
};

// The answer for one budget and month.
struct BudgetMonthResult {
    enum class Status : std::uint8_t {
        none,    // no budget applies to the month
        waiting, // a month the figures need is still being loaded
        ready,
    };
    Status status = Status::none;
    BudgetFigures figures;
};

// The figures of one budget in one month, `today` deciding which month is the current one and
// how many days it has left; plannedCents is what recurring rules still take this month (0
// until they exist), counted only in the current month. Reads the months' sums of the month and
// of the carry-over chain before it (back to the last month that started afresh).
[[nodiscard]] BudgetMonthResult budgetMonth(const BudgetPlan& plan, MonthSums& sums, const BudgetKey& key,
                                            MonthNumber month, Date today, std::int64_t plannedCents = 0);

// What a save of an expense in that month must compare with the thresholds: spent against
// available whatever the month's timing.
[[nodiscard]] BudgetMonthResult budgetUsage(const BudgetPlan& plan, MonthSums& sums, const BudgetKey& key,
                                            MonthNumber month);

} // namespace purslet
