#pragma once

#include "Models/Expense.h"
#include "Support/Date.h"
#include "Support/MonthRange.h"

#include <cstdint>
#include <span>

namespace purslet {

class ModelContext;

// The context's expenses of the month that holds `month`, newest first: a binary-searched
// slice of the date-sorted list (no scan).
[[nodiscard]] std::span<const ExpenseRef> monthExpenses(const ModelContext& context, Date month);

// Sum of Expense::cents, held at the int64 limits.
[[nodiscard]] std::int64_t totalCents(std::span<const ExpenseRef> expenses);

} // namespace purslet
