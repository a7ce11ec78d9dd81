/*
 * Sums the context's expenses by month and category and caches the result per month. month()
 * answers from the cache or, once the month's range is loaded, fills it through sum();
 * contextDidChange() then clears or re-sums cached months. The binary search in of() depends on
 * the ascending, duplicate-free list that sum() builds.
 */
#include "Budgets/MonthSums.h"

#include "Models/Money.h"

#include <algorithm>
#include <unordered_set>

namespace purslet {

std::int64_t MonthSpending::of(PersistentID category) const {
    const auto at = std::lower_bound(byCategory.begin(), byCategory.end(), category,
                                     [](const auto& entry, PersistentID id) { return entry.first < id; });
    // For an absent category the search stops at the next larger id or at the end, so both are
    // ruled out before the cents are read.
    return at != byCategory.end() && at->first == category ? at->second : 0;
}

// The subscription is the last member declared, so the cache exists before it is made and is
// destroyed after it.
MonthSums::MonthSums(ModelContext& context) : m_context(context), m_subscription(context.subscribe(*this)) {}

MonthSums::~MonthSums() = default;

bool MonthSums::isLoaded(MonthNumber month) const {
    return m_months.contains(month) || m_context.isLoaded(monthStart(month), monthStart(month + 1));
}

const MonthSpending* MonthSums::month(MonthNumber month) {
    if (const auto found = m_months.find(month); found != m_months.end())
        return &found->second;
    if (!m_context.isLoaded(monthStart(month), monthStart(month + 1)))
        return nullptr;
    // Adding a month does not move the others in an unordered_map, so pointers handed out earlier
    // survive it.
    return &m_months.emplace(month, sum(month)).first->second;
}

MonthSpending MonthSums::sum(MonthNumber month) const {
    MonthSpending spending;
    spending.start = monthStart(month);
    spending.end = monthStart(month + 1);
    const auto expenses = m_context.expenses(spending.start, spending.end);
    spending.count = expenses.size();
    for (const ExpenseRef& expense : expenses) {
        const std::int64_t cents = expense->cents();
        spending.totalCents = Money::addCents(spending.totalCents, cents);
        if (const CategoryRef& category = expense->category())
            spending.byCategory.emplace_back(category->persistentModelID(), cents);
    }
    std::sort(spending.byCategory.begin(), spending.byCategory.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // One entry per category: fold the runs.
    auto out = spending.byCategory.begin();
    // Sorted entries (A, 500), (A, -200), (B, 300) become (A, 300), (B, 300). Each run writes one
    // entry after reading at least one, so `out` never overtakes `at`.
    for (auto at = spending.byCategory.begin(); at != spending.byCategory.end();) {
        std::pair<PersistentID, std::int64_t> folded = *at;
        for (++at; at != spending.byCategory.end() && at->first == folded.first; ++at)
            folded.second = Money::addCents(folded.second, at->second);
        *out++ = folded;
    }
    spending.byCategory.erase(out, spending.byCategory.end());
    return spending;
}

void MonthSums::contextDidChange(const ChangeSet& changes) {
    if (changes.reset) {
        m_months.clear();
        return;
    }
    if (m_months.empty())
        return;
    // Months already summed were loaded whole, so rows merging in from the background load
    // never belong to them; only the records listed change them.
    std::unordered_set<MonthNumber> dirty;
    auto note = [&](const std::vector<ExpenseRef>& expenses) {
        for (const ExpenseRef& expense : expenses) {
            const MonthNumber month = monthNumber(expense->date());
            if (m_months.contains(month))
                dirty.insert(month);
        }
    };
    note(changes.insertedExpenses);
    note(changes.deletedExpenses);
    note(changes.updatedExpenses);
    if (changes.insertedExpenses.empty() && changes.deletedExpenses.empty() && changes.updatedExpenses.empty())
        return;
    // The months an edit moved an expense out of (see the class comment).
    for (const auto& [month, spending] : m_months) {
        // An expense moved from March to April marks April by its new date; March counted 5 but
        // now finds 4, so it is marked here.
        if (!dirty.contains(month) &&
            m_context.expenses(spending.start, spending.end).size() != spending.count)
            dirty.insert(month);
    }
    // Every dirty month is already a key, so this overwrites entries and adds none.
    for (const MonthNumber month : dirty)
        m_months[month] = sum(month);
}

} // namespace purslet
