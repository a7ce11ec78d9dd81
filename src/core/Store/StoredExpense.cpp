/*
 * Builds a detached expense from a stored row; the row's category id is not applied, so the caller
 * must link it.
 */
#include "Store/StoredExpense.h"

namespace purslet {

ExpenseRef StoredExpense::record(bool fillCents) const {
    std::optional<std::int64_t> cents = amountCents;
    if (!cents && fillCents)
        cents = centsFromAmount(amount);
    ExpenseRef expense = makeExpense(Expense::LegacyTag{}, amount, cents, Date(date), note, Date(createdAt));
    expense->m_id = id;
    return expense;
}

} // namespace purslet
