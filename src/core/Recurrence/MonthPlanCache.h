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
// were: drawing the shown month again after an expense was edited, the budget summary beside it,
// or going back to a month shown a moment ago plans nothing anew. "Today" is part of the key, so
// a new day plans again.
//
// The owner tells what changed. A change of one rule (saved, paused, deleted, an occurrence
// changed, answered or skipped) plans only that rule again and merges its rows into the kept
// plan, instead of walking every rule's schedule: saving a rule or answering a Due entry then
// costs about what reading the kept plan does.
class MonthPlanCache {
  public:
    explicit MonthPlanCache(std::size_t capacity = 4) : m_capacity(capacity == 0 ? 1 : capacity) {}

    // planMonth(rules, ledger, year, month, today), from the cache when that month was planned on
    // that day already, with the rules forgotten since planned again. `rules` are the ones the
    // cache was told about, ascending by id (in any other order every plan is made anew).
    [[nodiscard]] std::shared_ptr<const MonthPlan> plan(std::span<const RecurrenceRule> rules,
                                                        const OccurrenceLedger& ledger, int year, int month,
                                                        CalendarDay today);
    // Whether that month's plan on that day is kept (perhaps with rules to merge again).
    [[nodiscard]] bool holds(int year, int month, CalendarDay today) const;
    // This rule, its exceptions or its ledger entries changed, or it came or went.
    void forget(RuleID rule);
    // Anything may have changed.
    void forgetAll() { m_entries.clear(); }

  private:
    struct Entry {
        int year = 0;
        int month = 0;
        CalendarDay today;
        // Changed in place when no reader holds it any more (the shown month's reader lets go of
        // its plan before asking for the new one), else copied.
        std::shared_ptr<MonthPlan> plan;
        std::vector<RuleCents> parts; // each rule's part of the sum, ascending by rule id
        std::vector<RuleID> changed;  // the rules to plan again before the plan is read
    };
    // Plans the changed rules of the entry again and merges them into its plan.
    static void update(Entry& entry, std::span<const RecurrenceRule> rules, const OccurrenceLedger& ledger);

    std::size_t m_capacity;
    std::vector<Entry> m_entries; // the most recently used last
};

} // namespace purslet
