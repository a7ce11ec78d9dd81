#pragma once

#include "Budgets/BudgetFigures.h"
#include "Models/BudgetPlan.h"
#include "Budgets/MonthSums.h"

#include <compare>
#include <cstdint>
#include <set>
#include <vector>

namespace purslet {

// The shares of a month's budget that are told once: 80% and 100%.
inline constexpr int budgetWarningThresholds[] = {80, 100};

// What a banner says: the budget, the month, the highest threshold newly reached and the share
// used now.
struct BudgetWarning {
    BudgetKey key;
    MonthNumber month = 0;
    int threshold = 0;
    std::int64_t percent = 0;
    bool operator==(const BudgetWarning&) const = default;
};

// An expense a save wrote (inserted or edited): the month and category it now counts in.
struct BudgetTouch {
    MonthNumber month = 0;
    std::optional<PersistentID> category;
};

// The warnings a save gives: for each budget the saved expenses count in (the overall one and
// their categories', in their months), the highest threshold its spending has reached and that
// was not told before for that budget and month. Every threshold reached is added to `given`
// (also the lower one a jump past both skips), so none is told twice. Budgets still loading are
// left for a later save. Ordered as the budgets are (overall first), then by month.
[[nodiscard]] std::vector<BudgetWarning> budgetWarnings(const BudgetPlan& plan, MonthSums& sums,
                                                        const std::vector<BudgetTouch>& touched,
                                                        std::set<GivenBudgetWarning>& given);

} // namespace purslet
