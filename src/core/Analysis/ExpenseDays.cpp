#include "Analysis/ExpenseDays.h"

#include "Analysis/MonthExpenses.h"
#include "Localization/DateFormatting.h"

#include <algorithm>

namespace purslet {

namespace {
bool newerFirst(const ExpenseRef& a, const ExpenseRef& b) {
    return a->date() > b->date();
}
} // namespace

std::int64_t ExpenseDay::totalCents() const {
    return purslet::totalCents(items);
}

bool isInMonth(Date date, Date month) {
    return isSameMonth(date, month);
}

std::vector<ExpenseDay> days(std::span<const ExpenseRef> expenses) {
    std::vector<ExpenseRef> sorted;
    std::span<const ExpenseRef> ordered = expenses;
    if (!std::is_sorted(expenses.begin(), expenses.end(), newerFirst)) {
        sorted.assign(expenses.begin(), expenses.end());
        std::stable_sort(sorted.begin(), sorted.end(), newerFirst);
        ordered = sorted;
    }

    // Newest first, a day is a run: everything from an expense back to the start of its day. So
    // the calendar is asked once per day, not once per expense.
    std::vector<ExpenseDay> result;
    std::size_t i = 0;
    while (i < ordered.size()) {
        const Date dayStart = startOfDay(ordered[i]->date());
        std::size_t j = i + 1;
        while (j < ordered.size() && ordered[j]->date() >= dayStart)
            ++j;
        ExpenseDay day{dayStart, std::vector<ExpenseRef>(ordered.begin() + std::ptrdiff_t(i),
                                                         ordered.begin() + std::ptrdiff_t(j))};
        result.push_back(std::move(day));
        i = j;
    }
    return result;
}

Date defaultDate(Date month, Date now) {
    return isSameMonth(month, now) ? now : startOfMonth(month);
}

} // namespace purslet
