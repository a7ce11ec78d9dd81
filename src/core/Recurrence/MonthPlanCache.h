#pragma once

#include "Recurrence/OccurrenceLedger.h"
#include "Recurrence/Occurrences.h"
#include "Recurrence/RecurrenceRule.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace purslet {

// The plans of the last few months asked for, kept while the rules and the ledger stay as they
// were (their generation, which the owner moves on with every change of either): drawing the
// shown month again after an expense was edited, the budget summary beside it, or going back
// to a month shown a moment ago plans nothing anew. "Today" is part of the key, so a new day
// plans again.
class MonthPlanCache {
  public:
    explicit MonthPlanCache(std::size_t capacity = 4) : m_capacity(capacity == 0 ? 1 : capacity) {}

    // planMonth(rules, ledger, year, month, today), from the cache when these rules and ledger
    // (`generation`) planned that month on that day already.
    [[nodiscard]] std::shared_ptr<const MonthPlan> plan(std::span<const RecurrenceRule> rules,
                                                        const OccurrenceLedger& ledger, std::uint64_t generation,
                                                        int year, int month, CalendarDay today);

  private:
    struct Entry {
        std::uint64_t generation = 0;
        int year = 0;
        int month = 0;
        CalendarDay today;
        std::shared_ptr<const MonthPlan> plan;
    };
    std::size_t m_capacity;
    std::vector<Entry> m_entries; // the most recently used last
};

} // namespace purslet
