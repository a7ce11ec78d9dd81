/*
 * Copies live category and expense records into plain values, keeping their order. The constructor
 * copies the categories, each addExpenses call appends expenses, and finish moves the result out;
 * take runs all three in one go. Budgets and recurring rules are left empty here.
 */
#include "Exchange/ExchangeSnapshot.h"

namespace purslet {

ExchangeSnapshotBuilder::ExchangeSnapshotBuilder(const std::vector<CategoryRef>& categories,
                                                 std::size_t expenseCount, ExpenseOriginLookup originOf)
    : m_originOf(std::move(originOf)) {
    m_snapshot.categories.reserve(categories.size());
    for (const CategoryRef& c : categories)
        m_snapshot.categories.push_back(
            {c->name(), c->emoji(), c->colorHex(), c->sortOrder(), c->localizationKey(), c->createdAt()});
    m_snapshot.expenses.reserve(expenseCount);
}

void ExchangeSnapshotBuilder::addExpenses(std::span<const ExpenseRef> expenses) {
    // Expenses mostly follow one another in the same category: look the last one up first.
    for (const ExpenseRef& e : expenses) {
        ExchangeSnapshot::ExpenseValues values{e->amount(),  e->cents(),    e->date(), std::string(e->note()),
                                               std::nullopt, e->createdAt()};
        if (const Category* category = e->category().get()) {
            if (category != m_last) {
                // Categories are told apart by address, so two with the same name get two entries.
                // The index offered is the table's current size, which is kept only for a new
                // category, whose name is then pushed into that slot: after two names, the third
                // gets 2.
                const auto [it, added] = m_indexOf.try_emplace(
                    category, static_cast<std::uint32_t>(m_snapshot.categoryNames.size()));
                if (added)
                    m_snapshot.categoryNames.push_back(category->name());
                m_last = category;
                m_lastIndex = it->second;
            }
            values.category = m_lastIndex;
        }
        if (m_originOf) {
            // The size before the push below is the index this expense is about to take.
            if (auto origin = m_originOf(*e))
                m_snapshot.origins.emplace(static_cast<std::uint32_t>(m_snapshot.expenses.size()), *origin);
        }
        m_snapshot.expenses.push_back(std::move(values));
    }
}

ExchangeSnapshot ExchangeSnapshotBuilder::finish() && {
    return std::move(m_snapshot);
}

ExchangeSnapshot ExchangeSnapshot::take(const std::vector<CategoryRef>& categories,
                                        std::span<const ExpenseRef> expenses,
                                        const ExpenseOriginLookup& originOf) {
    ExchangeSnapshotBuilder builder(categories, expenses.size(), originOf);
    builder.addExpenses(expenses);
    return std::move(builder).finish();
}

} // namespace purslet
