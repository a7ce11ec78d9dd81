/*
 * Gathers the budgets a save touched into a set, so several expenses in the same category and
 * month are judged once, then compares each budget's percentUsed with the thresholds and remembers
 * the ones reached.
 */
#include "Budgets/BudgetWarnings.h"

#include <tuple>

namespace purslet {

std::vector<BudgetWarning> budgetWarnings(const BudgetPlan& plan, MonthSums& sums,
                                          const std::vector<BudgetTouch>& touched,
                                          std::set<GivenBudgetWarning>& given) {
    std::set<std::pair<BudgetKey, MonthNumber>> budgets;
    for (const BudgetTouch& touch : touched) {
        budgets.emplace(BudgetKey::overall(), touch.month);
        if (touch.category)
            budgets.emplace(BudgetKey::of(*touch.category), touch.month);
    }
    std::vector<BudgetWarning> warnings;
    for (const auto& [key, month] : budgets) {
        const BudgetMonthResult usage = budgetUsage(plan, sums, key, month);
        if (usage.status != BudgetMonthResult::Status::ready)
            continue;
        const std::int64_t percent = usage.figures.percentUsed();
        int reached = 0;
        for (const int threshold : budgetWarningThresholds) {
            // The thresholds rise, so the last one newly inserted is the highest: a first jump to
            // 120 percent inserts 80 and 100 and reports 100. If both were given before, reached
            // stays 0 and no warning is made.
            if (percent >= threshold && given.insert({key, month, threshold}).second)
                reached = threshold;
        }
        if (reached)
            warnings.push_back({key, month, reached, percent});
    }
    return warnings;
}

} // namespace purslet
