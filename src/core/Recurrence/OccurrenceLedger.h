#pragma once

#include "Support/Calendar.h"
#include "Models/Category.h"
#include "Recurrence/DayNumber.h"
#include "Recurrence/RecurrenceRule.h"

#include <cstddef>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace purslet {

// What became of one occurrence of a rule: it arrived as an expense, or it was skipped.
enum class LedgerState { added, skipped };

struct LedgerEntry {
    RuleID rule = 0;
    CalendarDay day;
    LedgerState state = LedgerState::added;
    // The expense it became (added), while that expense exists; the entry outlives it, so a
    // deleted expense never arrives again.
    std::optional<PersistentID> expense;
    bool operator==(const LedgerEntry&) const = default;
};

// Every occurrence that arrived or was skipped, at most one per (rule, day): the store's table
// is unique on that pair, and this is its copy in memory.
class OccurrenceLedger {
  public:
    // One rule's entries by day, ascending.
    using RuleDays = std::map<civil::DayNumber, LedgerEntry>;

    [[nodiscard]] bool contains(RuleID rule, CalendarDay day) const;
    [[nodiscard]] const LedgerEntry* find(RuleID rule, CalendarDay day) const;
    // Whether the rule has an entry on `day` or after it (a month's days ahead are recorded only
    // when the clock was once ahead, so most rules need no look-up per day).
    [[nodiscard]] bool hasEntryFrom(RuleID rule, CalendarDay day) const { return daysFrom(rule, day) != nullptr; }
    // The rule's entries when it has one on `day` or after it, else null: both in one look-up.
    [[nodiscard]] const RuleDays* daysFrom(RuleID rule, CalendarDay day) const;
    // The rule's entries, null when it has none: a schedule walked in order reads them beside
    // it, one comparison per day instead of a search.
    [[nodiscard]] const RuleDays* daysOf(RuleID rule) const;
    // The entry of an expense, if it came from a rule.
    [[nodiscard]] const LedgerEntry* findExpense(PersistentID expense) const;
    // Adds the entry; false (and nothing changed) when its (rule, day) is recorded already.
    bool add(const LedgerEntry& entry);
    // Forgets an entry (undoing an arrival that was not kept).
    void remove(RuleID rule, CalendarDay day);
    // Forgets the expense of an entry (the expense was deleted); the entry stays.
    void forgetExpense(PersistentID expense);
    // Every entry of a rule, ascending by day.
    [[nodiscard]] std::vector<LedgerEntry> entries(RuleID rule) const;
    // Every entry, by rule then day.
    [[nodiscard]] std::vector<LedgerEntry> all() const;
    void removeRule(RuleID rule);
    [[nodiscard]] std::size_t size() const { return m_size; }
    void clear();

  private:
    std::unordered_map<RuleID, RuleDays> m_byRule;
    std::unordered_map<PersistentID, std::pair<RuleID, civil::DayNumber>> m_byExpense;
    std::size_t m_size = 0;
};

} // namespace purslet
