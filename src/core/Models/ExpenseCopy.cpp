/*
 * Flattens an expense into plain values, going through cents() so a record without stored cents
 * still gets a figure.
 */
#include "Models/ExpenseCopy.h"

#include "Models/Expense.h"

namespace purslet {

ExpenseCopy ExpenseCopy::of(const Expense& expense) {
    const CategoryRef& category = expense.category();
    return ExpenseCopy{expense.persistentModelID(), expense.date(), expense.cents(),
                       category ? category->persistentModelID() : 0, std::string(expense.note())};
}

} // namespace purslet
