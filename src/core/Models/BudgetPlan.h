#pragma once

#include "Models/Category.h"
#include "Support/Date.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace purslet {

// A calendar month as one number: year x 12 + (month - 1), in the process's time zone.
using MonthNumber = std::int32_t;

// The month that holds `date` (its calendar month in the local time zone).
[[nodiscard]] MonthNumber monthNumber(Date date);
// The first instant of a month (local midnight of its first day).
[[nodiscard]] Date monthStart(MonthNumber month);
// The number of days of a month (28 to 31).
[[nodiscard]] int daysInMonth(MonthNumber month);

// "yyyy-mm" (years 0000 to 9999), the month's form in the store and in backups.
[[nodiscard]] std::string monthText(MonthNumber month);
// The month of a "yyyy-mm" text, or none for any other text (or a month out of that range).
[[nodiscard]] std::optional<MonthNumber> parseMonthText(std::string_view text);

// What a budget takes into a month from the month before.
enum class CarryOver : std::uint8_t {
    none = 0,             // each month starts from its own amount
    left = 1,             // what was left of the month before is added; an overspend is not
    leftAndOverspent = 2, // what was left is added and what was overspent is taken off
};

// Which budget: the whole month's spending (no category) or one category's.
struct BudgetKey {
    std::optional<PersistentID> category;

    [[nodiscard]] bool isOverall() const { return !category.has_value(); }
    static BudgetKey overall() { return {}; }
    static BudgetKey of(PersistentID category) { return {category}; }
    auto operator<=>(const BudgetKey&) const = default;
};

// One setting of a budget: from `firstMonth` on, until a later version of the same budget,
// the month's amount is `amountCents` with its carry-over mode; a version without an amount
// ends the budget from its first month ("Remove Budget").
struct BudgetVersion {
    BudgetKey key;
    MonthNumber firstMonth = 0;
    std::optional<std::int64_t> amountCents;
    CarryOver carryOver = CarryOver::none;

    [[nodiscard]] bool removes() const { return !amountCents.has_value(); }
    bool operator==(const BudgetVersion&) const = default;
};

// A threshold told for a budget and month (kept in the store so it is never told again).
struct GivenBudgetWarning {
    BudgetKey key;
    MonthNumber month = 0;
    int threshold = 0;
    auto operator<=>(const GivenBudgetWarning&) const = default;
};

// Every version of every budget. A change made in a month is a version with that month as its
// first, so earlier months keep what applied to them; a second change in the same month
// replaces the first one.
class BudgetPlan {
  public:
    BudgetPlan() = default;
    explicit BudgetPlan(std::vector<BudgetVersion> versions);

    // Adds a version, replacing the one of the same budget and first month.
    void set(const BudgetVersion& version);
    // The version that applies to the month, or none (never set, or ended by a removal).
    [[nodiscard]] const BudgetVersion* applying(const BudgetKey& key, MonthNumber month) const;
    // The budgets that have a version applying to the month, the overall one first, then by
    // category identity.
    [[nodiscard]] std::vector<BudgetKey> budgetsIn(MonthNumber month) const;
    // Ordered by budget, then first month.
    [[nodiscard]] const std::vector<BudgetVersion>& versions() const { return m_versions; }
    [[nodiscard]] bool empty() const { return m_versions.empty(); }

  private:
    std::vector<BudgetVersion> m_versions;
};

} // namespace purslet
