#pragma once

#include "Models/Expense.h"
#include "Support/Date.h"

#include <cstdint>
#include <span>
#include <vector>

namespace purslet {

// One day group of a month's list: the expenses whose date falls on the calendar day that
// starts at `id`, newest first.
struct ExpenseDay {
    Date id; // the start of the day (00:00 local time)
    std::vector<ExpenseRef> items;

    // Sum of Expense::cents over items, held at the int64 limits.
    [[nodiscard]] std::int64_t totalCents() const;
};

// True when the local calendar puts `date` in the same month as `month` (any instant of it).
[[nodiscard]] bool isInMonth(Date date, Date month);

// The month's expenses themselves are monthExpenses (Analysis/MonthExpenses.h), a binary-searched
// slice of the context's date-sorted list.

// The day groups of a month's expenses, newest day first; inside a day, later dates first and
// equal dates in their order in `expenses` (a stable sort). The input need not be sorted.
[[nodiscard]] std::vector<ExpenseDay> days(std::span<const ExpenseRef> expenses);

// The date proposed for a new expense while `month` is shown: `now` when the month is the
// current one, else the first instant of the shown month.
[[nodiscard]] Date defaultDate(Date month, Date now);

} // namespace purslet
