#include "Recurrence/MonthPlanCache.h"

#include <algorithm>

namespace purslet {

std::shared_ptr<const MonthPlan> MonthPlanCache::plan(std::span<const RecurrenceRule> rules,
                                                      const OccurrenceLedger& ledger, std::uint64_t generation,
                                                      int year, int month, CalendarDay today) {
    // Plans of an older generation can never be asked for again.
    std::erase_if(m_entries, [generation](const Entry& entry) { return entry.generation != generation; });
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.year == year && entry.month == month && entry.today == today;
    });
    if (found != m_entries.end()) {
        std::rotate(found, found + 1, m_entries.end());
        return m_entries.back().plan;
    }
    if (m_entries.size() >= m_capacity)
        m_entries.erase(m_entries.begin());
    m_entries.push_back(
        {generation, year, month, today, std::make_shared<const MonthPlan>(planMonth(rules, ledger, year, month, today))});
    return m_entries.back().plan;
}

} // namespace purslet
