#pragma once

#include "Models/Category.h"
#include "Models/Expense.h"
#include "Support/Date.h"

#include <cmath>
#include <limits>
#include <span>

namespace purslet {

// The order of the context's lists, for every place that builds or searches one.

// A NaN date (which SQLite cannot store) sorts as the oldest, keeping the order strict.
inline double dateKey(Date date) {
    return std::isnan(date.seconds) ? -std::numeric_limits<double>::infinity() : date.seconds;
}

// Newest first; equal dates in insertion order (ids are handed out increasing).
struct ExpenseBefore {
    bool operator()(const ExpenseRef& a, const ExpenseRef& b) const {
        const double da = dateKey(a->date());
        const double db = dateKey(b->date());
        if (da != db)
            return da > db;
        return a->persistentModelID() < b->persistentModelID();
    }
};

// Ascending by sortOrder; equal values in insertion order.
struct CategoryBefore {
    bool operator()(const CategoryRef& a, const CategoryRef& b) const {
        if (a->sortOrder() != b->sortOrder())
            return a->sortOrder() < b->sortOrder();
        return a->persistentModelID() < b->persistentModelID();
    }
};

// Puts records into list order, in place. Records of equal dates must come in id order, as a
// read in id order or through the date index gives them (equal dates keep their order). Since
// expenses are mostly entered when they happen, their dates mostly rise with their ids (or,
// after a restore written newest first, fall): that run is kept as it is, and only the records
// that break it (booked on another day) are sorted and merged in. The sort works on (date,
// position) keys and moves each record once at the end, so the records themselves are not read
// again while sorting. Entries of `alongside` (empty, or one per record) move with their records.
void putInListOrder(std::span<ExpenseRef> records, std::span<PersistentID> alongside = {});

} // namespace purslet
