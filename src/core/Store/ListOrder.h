#pragma once

#include "Models/Category.h"
#include "Models/Expense.h"
#include "Support/Date.h"

#include <cmath>
#include <limits>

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

} // namespace purslet
