/*
 * Serves month plans from a small vector of entries keyed by year, month and today, and makes a
 * plan from the start only when no entry fits. A change to a rule is merely noted by forget; the
 * work waits until plan next reads that entry, where update plans the noted rules alone and merges
 * their rows and cents into what was kept. Callers must report a change before asking for a plan,
 * since a hit with nothing noted is returned without a look at the rules or the ledger.
 */
#include "Recurrence/MonthPlanCache.h"

#include <algorithm>
#include <iterator>

namespace purslet {

namespace {

// Beyond this many changed rules a plan is made anew: merging costs a pass over the kept rows
// per update, walking every rule's schedule costs about that many rules' merges.
constexpr std::size_t kMostMerged = 16;

// Equal neighbours fail too: ids 1, 3, 3 do not count as ascending. The binary search by id in
// update relies on this order.
bool ascendingIds(std::span<const RecurrenceRule> rules) {
    return std::adjacent_find(rules.begin(), rules.end(), [](const RecurrenceRule& a, const RecurrenceRule& b) {
               return !(a.id < b.id);
           }) == rules.end();
}

// The order of a plan's rows: newest day first, then by rule id.
bool before(const Occurrence& a, const Occurrence& b) {
    return b.day < a.day || (a.day == b.day && a.rule < b.rule);
}

} // namespace

std::shared_ptr<const MonthPlan> MonthPlanCache::plan(std::span<const RecurrenceRule> rules,
                                                      const OccurrenceLedger& ledger, int year, int month,
                                                      CalendarDay today) {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.year == year && entry.month == month && entry.today == today;
    });
    if (found != m_entries.end()) {
        // Moves the hit to the back and keeps the others in order: entries 1 2 3 4 with 2 found
        // become 1 3 4 2. `found` may then point at another entry, so the hit is read through
        // back().
        std::rotate(found, found + 1, m_entries.end());
        Entry& entry = m_entries.back();
        if (!entry.changed.empty()) {
            if (ascendingIds(rules)) {
                update(entry, rules, ledger);
            } else {
                entry.plan = std::make_shared<MonthPlan>(planMonth(rules, ledger, year, month, today, &entry.parts));
                entry.changed.clear();
            }
        }
        return entry.plan;
    }
    // The front is the least recently used entry. The constructor keeps the capacity at 1 or more,
    // so there is an entry to erase here.
    if (m_entries.size() >= m_capacity)
        m_entries.erase(m_entries.begin());
    Entry entry{year, month, today, nullptr, {}, {}};
    entry.plan = std::make_shared<MonthPlan>(planMonth(rules, ledger, year, month, today, &entry.parts));
    // planMonth lists the parts in the order of the rules, while update merges them by id.
    if (!ascendingIds(rules))
        std::sort(entry.parts.begin(), entry.parts.end(),
                  [](const RuleCents& a, const RuleCents& b) { return a.rule < b.rule; });
    m_entries.push_back(std::move(entry));
    return m_entries.back().plan;
}

bool MonthPlanCache::holds(int year, int month, CalendarDay today) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.year == year && entry.month == month && entry.today == today;
    });
}

// An entry with 16 rules noted is kept; a 17th distinct one drops it, and the next plan call for
// that month makes it anew. Noting the same rule twice counts once.
void MonthPlanCache::forget(RuleID rule) {
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (std::find(entry->changed.begin(), entry->changed.end(), rule) == entry->changed.end())
            entry->changed.push_back(rule);
        if (entry->changed.size() > kMostMerged)
            entry = m_entries.erase(entry);
        else
            ++entry;
    }
}

void MonthPlanCache::update(Entry& entry, std::span<const RecurrenceRule> rules, const OccurrenceLedger& ledger) {
    std::vector<RuleID>& changed = entry.changed;
    std::sort(changed.begin(), changed.end());
    // The changed rules as they are now (a deleted one is simply not found) ...
    std::vector<RecurrenceRule> current;
    current.reserve(changed.size());
    for (const RuleID id : changed) {
        const auto rule = std::lower_bound(rules.begin(), rules.end(), id,
                                           [](const RecurrenceRule& r, RuleID wanted) { return r.id < wanted; });
        if (rule != rules.end() && rule->id == id)
            current.push_back(*rule);
    }
    std::vector<RuleCents> fresh;
    // `changed` is sorted and free of duplicates, so `current` and `fresh` come out ascending by
    // id. A rule now paused yields neither rows nor a part, so its old ones just go.
    MonthPlan replanned = planMonth(current, ledger, entry.year, entry.month, entry.today, &fresh);
    // ... take the place of their rows and their part of the sum.
    const auto isChanged = [&](RuleID id) { return std::binary_search(changed.begin(), changed.end(), id); };
    // The rows alone cannot give this sum: a part also holds the due amounts of asked rules, which
    // get no row. With 5000 kept and a rule going from 1200 to 1500, this line gives 6500 and the
    // loop below takes off 1200, leaving 5300.
    std::int64_t plannedCents = entry.plan->plannedCents + replanned.plannedCents;
    std::vector<RuleCents> parts;
    parts.reserve(entry.parts.size() + fresh.size());
    auto added = fresh.begin();
    for (const RuleCents& part : entry.parts) {
        // With parts 2, 5, 9 and rule 5 changed, the old 5 is dropped and the fresh 5 goes in just
        // ahead of 9.
        for (; added != fresh.end() && added->rule < part.rule; ++added)
            parts.push_back(*added);
        if (isChanged(part.rule)) {
            plannedCents -= part.cents;
            continue;
        }
        parts.push_back(part);
    }
    parts.insert(parts.end(), added, fresh.end());
    entry.parts = std::move(parts);
    const auto isChangedRow = [&](const Occurrence& row) { return isChanged(row.rule); };
    // A count of 1 means the cache alone holds the plan. Otherwise a reader still has it, and its
    // rows must not change while it reads.
    if (entry.plan.use_count() == 1) {
        std::vector<Occurrence>& rows = entry.plan->planned;
        std::erase_if(rows, isChangedRow);
        const auto kept = static_cast<std::ptrdiff_t>(rows.size());
        rows.insert(rows.end(), std::make_move_iterator(replanned.planned.begin()),
                    std::make_move_iterator(replanned.planned.end()));
        // Both halves are in `before` order already. The middle is worked out from `kept` after
        // the insert, which may have moved the storage.
        std::inplace_merge(rows.begin(), rows.begin() + kept, rows.end(), before);
        entry.plan->plannedCents = plannedCents;
    } else {
        const MonthPlan& kept = *entry.plan;
        auto merged = std::make_shared<MonthPlan>();
        merged->plannedCents = plannedCents;
        merged->planned.reserve(kept.planned.size() + replanned.planned.size());
        auto next = replanned.planned.begin();
        for (const Occurrence& row : kept.planned) {
            if (isChangedRow(row))
                continue;
            for (; next != replanned.planned.end() && before(*next, row); ++next)
                merged->planned.push_back(*next);
            merged->planned.push_back(row);
        }
        merged->planned.insert(merged->planned.end(), next, replanned.planned.end());
        entry.plan = std::move(merged);
    }
    // Cleared last, because isChanged searches this very vector.
    changed.clear();
}

} // namespace purslet
