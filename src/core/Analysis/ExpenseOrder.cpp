/*
 * Orders expenses by date as plain pointers: the result owns nothing, so the expenses it points to
 * must stay alive for as long as it is used.
 */
#include "Analysis/ExpenseOrder.h"

#include <algorithm>
#include <span>

namespace purslet {

std::vector<const Expense*> newestFirst(std::span<const ExpenseRef> expenses) {
    std::vector<const Expense*> sorted;
    sorted.reserve(expenses.size());
    for (const ExpenseRef& expense : expenses)
        sorted.push_back(expense.get());
    const auto later = [](const Expense* a, const Expense* b) { return a->date() > b->date(); };
    if (!std::is_sorted(sorted.begin(), sorted.end(), later))
        std::stable_sort(sorted.begin(), sorted.end(), later);
    return sorted;
}

} // namespace purslet
