/*
 * Turns categories and expenses into value records in which an expense refers to its category by a
 * position in categoryNames instead of a pointer. That list is built from the expenses alone, in
 * order of first use; an expense without a category keeps nullopt.
 */
#include "Support/Exchange/ExchangeSnapshot.h"

#include <unordered_map>

namespace purslet {

ExchangeSnapshot ExchangeSnapshot::take(const std::vector<CategoryRef>& categories,
                                        const std::vector<ExpenseRef>& expenses) {
    ExchangeSnapshot snapshot;
    snapshot.categories.reserve(categories.size());
    for (const CategoryRef& c : categories)
        snapshot.categories.push_back(
            {c->name(), c->emoji(), c->colorHex(), c->sortOrder(), c->localizationKey(), c->createdAt()});

    // Expenses mostly follow one another in the same category: look the last one up first.
    std::unordered_map<const Category*, std::uint32_t> indexOf;
    const Category* last = nullptr;
    std::uint32_t lastIndex = 0;
    snapshot.expenses.reserve(expenses.size());
    for (const ExpenseRef& e : expenses) {
        ExpenseValues values{e->amount(), e->cents(), e->date(), e->note(), std::nullopt, e->createdAt()};
        if (const Category* category = e->category().get()) {
            if (category != last) {
                // Categories are told apart by address, so two with the same name get separate
                // entries. Expenses in A, A, B, A get 0, 0, 1, 0, and try_emplace finds A's old
                // index on the return.
                const auto [it, added] =
                    indexOf.try_emplace(category, static_cast<std::uint32_t>(snapshot.categoryNames.size()));
                if (added)
                    snapshot.categoryNames.push_back(category->name());
                last = category;
                lastIndex = it->second;
            }
            values.category = lastIndex;
        }
        snapshot.expenses.push_back(std::move(values));
    }
    return snapshot;
}

} // namespace purslet
