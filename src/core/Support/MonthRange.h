#pragma once

#include "Models/Expense.h"
#include "Support/Date.h"

#include <cstdint>
#include <span>

namespace purslet {

class ModelContext;

// The instants of one calendar month in the process's time zone: start <= t < end.
struct MonthRange {
    Date start;
    Date end;
    [[nodiscard]] bool contains(Date date) const { return start <= date && date < end; }
};

// The month that holds `date` (its first instant to the next month's first instant).
[[nodiscard]] MonthRange monthRange(Date date);

// The context's expenses of the month that holds `month`, newest first: a binary-searched
// slice of the date-sorted list (no scan).
[[nodiscard]] std::span<const ExpenseRef> monthExpenses(const ModelContext& context, Date month);

// Sum of Expense::cents, held at the int64 limits.
[[nodiscard]] std::int64_t totalCents(std::span<const ExpenseRef> expenses);

} // namespace purslet
