#pragma once

#include "Models/Expense.h"

#include <span>
#include <vector>

namespace purslet {

// The expenses newest first (later date before earlier), equal dates in their given order: the
// order of both export files. The store's list is already in that order, so the sort is skipped
// when there is nothing to do.
[[nodiscard]] std::vector<const Expense*> newestFirst(std::span<const ExpenseRef> expenses);

} // namespace purslet
