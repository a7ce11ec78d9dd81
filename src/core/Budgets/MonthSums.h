#pragma once

#include "Models/BudgetPlan.h"
#include "Store/ContextSubscription.h"
#include "Store/ModelContext.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace purslet {

// One month's spending: the month total (as the month view counts it: every expense, refunds
// with their sign, uncategorised ones included) and the part of each category.
struct MonthSpending {
    std::int64_t totalCents = 0;
    // By category identity, ascending; categories without expenses in the month are left out.
    std::vector<std::pair<PersistentID, std::int64_t>> byCategory;
    std::size_t count = 0; // expenses counted
    Date start;            // the month's first instant
    Date end;              // the next month's first instant

    // The category's part of the month (0 when it has none).
    [[nodiscard]] std::int64_t of(PersistentID category) const;
    // The total for the whole month, or the category's part.
    [[nodiscard]] std::int64_t of(const BudgetKey& key) const {
        return key.category ? of(*key.category) : totalCents;
    }
};

// Month-by-category sums of the context's expenses, kept up to date as expenses change.
//
// A month is summed once, the first time it is asked for (one binary-searched range of the
// date-sorted list), and kept: every change the context reports re-sums only the months it
// touched. Records carry no earlier values, so the months an edit moved an expense out of are
// found by their count: a month that lost an expense without gaining one holds fewer rows than
// it counted. A month that is still loading in the background is not summed; it reads as
// waiting until it is in, and the `loaded` notices leave the months already summed as they are.
class MonthSums : private ContextObserver {
  public:
    explicit MonthSums(ModelContext& context);
    MonthSums(const MonthSums&) = delete;
    MonthSums& operator=(const MonthSums&) = delete;
    ~MonthSums() override;

    // The month's sums, or none while some of its expenses are still being loaded. The pointer
    // stays valid until the context next reports a change.
    [[nodiscard]] const MonthSpending* month(MonthNumber month);
    // True when the month's expenses are all in the lists (month() answers).
    [[nodiscard]] bool isLoaded(MonthNumber month) const;

  private:
    void contextDidChange(const ChangeSet& changes) override;
    MonthSpending sum(MonthNumber month) const;

    ModelContext& m_context;
    std::unordered_map<MonthNumber, MonthSpending> m_months;
    ContextSubscription m_subscription;
};

} // namespace purslet
