#include "Support/MonthRange.h"

#include "Localization/DateFormatting.h"
#include "Models/Money.h"
#include "Store/ModelContext.h"

#include <limits>

namespace purslet {

MonthRange monthRange(Date date) {
    const Date start = startOfMonth(date);
    const auto next = addingMonths(start, 1);
    // Past the calendar's last month nothing follows: the range runs to the end of time.
    return {start, next ? startOfMonth(*next) : Date(std::numeric_limits<double>::infinity())};
}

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
