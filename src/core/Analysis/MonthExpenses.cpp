/*
 * Cuts one month out of the context's list and adds up cents, one expense at a time through
 * Money::addCents; an empty span gives 0.
 */
#include "Analysis/MonthExpenses.h"

#include "Models/Money.h"
#include "Store/ModelContext.h"

namespace purslet {

std::span<const ExpenseRef> monthExpenses(const ModelContext& context, Date month) {
    const MonthRange range = monthRange(month);
    return context.expenses(range.start, range.end);
}

std::int64_t totalCents(std::span<const ExpenseRef> expenses) {
    std::int64_t total = 0;
    for (const ExpenseRef& expense : expenses)
        total = Money::addCents(total, expense->cents());
    return total;
}

} // namespace purslet
