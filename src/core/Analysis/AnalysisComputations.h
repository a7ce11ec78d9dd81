#pragma once

#include "Analysis/MonthExpenses.h"
#include "Models/Expense.h"
#include "Support/ColorHex.h"
#include "Support/Date.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// What the analysis screen derives for one month: the month's total (totalCents and
// monthExpenses come from MonthExpenses.h), its split over categories and the series of the six
// months that end with it. Pure functions of the store's content, the calendar and the language.
namespace purslet {

class ModelContext;

// One share of a month's total: the expenses whose displayed category name is the same.
struct CategorySlice {
    int id = 0;        // identifies the slice within one computation only
    std::string name;  // the group's displayed name, as first met
    std::string emoji; // the first-met expense's emoji
    Color color;       // the first-met expense's colour
    std::int64_t amountCents = 0;
};

// One month of the six-month series.
struct MonthTotal {
    int id = 0;        // identifies the value within one computation only
    Date month;        // the month's first instant
    std::string label; // shortMonthTitle of that instant
    std::int64_t totalCents = 0;
};

// Shown with expenses that have no category.
inline constexpr const char* uncategorizedEmoji = "📦";
inline constexpr const char* uncategorizedColorHex = "#94A3B8";
inline constexpr int monthSeriesLength = 6;

// The month's expenses grouped by displayed name (under canonical equivalence: "é" composed
// and decomposed are one name), the largest sum first; equal sums keep the order in which their
// groups were first met in `expenses`. Expenses without a category, and categories whose name
// reads as the translated "Uncategorized", form the uncategorised group. Empty exactly when
// `expenses` is.
[[nodiscard]] std::vector<CategorySlice> slices(std::span<const ExpenseRef> expenses);

// "%.0f%%" of amount / total x 100 (the C library's rounding: halves to even, so 12.5 -> "12%"),
// or "0%" when the total is not positive.
[[nodiscard]] std::string shareText(std::int64_t amountCents, std::int64_t totalCents);

// The totals of the six months ending with the one that holds `month`, oldest first, months
// without expenses as 0. Each month is one binary-searched range of the context's list. A month
// the calendar cannot reach is left out.
[[nodiscard]] std::vector<MonthTotal> monthlyTotals(const ModelContext& context, Date month);

} // namespace purslet
