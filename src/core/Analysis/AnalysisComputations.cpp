#include "Analysis/AnalysisComputations.h"

#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Localization/TextCompare.h"
#include "Models/Money.h"
#include "Store/ModelContext.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>

namespace purslet {

namespace {

// The slice a group grows into: its look comes from the first expense that met it.
struct Group {
    std::string name;
    std::string emoji;
    Color color;
    std::int64_t cents = 0;
};

// Groups by the NFC form of the displayed name. A month holds a few hundred expenses but only
// a handful of categories, so each category's name is looked up and normalised once.
class Grouping {
  public:
    void add(const Expense& expense) {
        const Category* category = expense.category().get();
        std::size_t index;
        if (const auto known = m_byCategory.find(category); known != m_byCategory.end()) {
            index = known->second;
        } else {
            index = category ? groupOf(category->displayName(), category->emoji(), category->colorHex())
                             : groupOf(L10n::t("Uncategorized"), uncategorizedEmoji, uncategorizedColorHex);
            m_byCategory.emplace(category, index);
        }
        m_groups[index].cents = Money::addCents(m_groups[index].cents, expense.cents());
    }

    [[nodiscard]] std::vector<Group>& groups() { return m_groups; }

  private:
    std::size_t groupOf(std::string name, const std::string& emoji, const std::string& colorHex) {
        const auto [entry, inserted] = m_byName.try_emplace(nfc(name), m_groups.size());
        if (inserted)
            m_groups.push_back(Group{std::move(name), emoji, Color::fromHex(colorHex), 0});
        return entry->second;
    }

    std::unordered_map<const Category*, std::size_t> m_byCategory; // null: no category
    std::unordered_map<std::string, std::size_t> m_byName;
    std::vector<Group> m_groups; // in the order first met
};

} // namespace

std::vector<CategorySlice> slices(std::span<const ExpenseRef> expenses) {
    Grouping grouping;
    for (const ExpenseRef& expense : expenses)
        grouping.add(*expense);

    std::vector<Group>& groups = grouping.groups();
    std::vector<CategorySlice> result;
    result.reserve(groups.size());
    for (Group& group : groups) {
        result.push_back(CategorySlice{static_cast<int>(result.size()), std::move(group.name),
                                       std::move(group.emoji), group.color, group.cents});
    }
    std::stable_sort(result.begin(), result.end(), [](const CategorySlice& a, const CategorySlice& b) {
        return a.amountCents > b.amountCents;
    });
    return result;
}

std::string shareText(std::int64_t amountCents, std::int64_t totalCents) {
    if (totalCents <= 0)
        return "0%";
    const double share = static_cast<double>(amountCents) / static_cast<double>(totalCents) * 100.0;
    // |share| stays below 1e21 (int64 range x 100): at most 22 digits, a sign and the percent sign.
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%.0f%%", share);
    return length > 0 && static_cast<std::size_t>(length) < sizeof text
               ? std::string(text, static_cast<std::size_t>(length))
               : std::string("0%");
}

std::vector<MonthTotal> monthlyTotals(const ModelContext& context, Date month) {
    // The first instants of the six months and of the month after them, each asked of the
    // calendar once: a month runs from its start to the next one's.
    const Date shown = startOfMonth(month);
    std::array<std::optional<Date>, monthSeriesLength + 1> starts;
    for (int k = 0; k <= monthSeriesLength; ++k) {
        const int offset = k - (monthSeriesLength - 1);
        if (offset == 0) {
            starts[static_cast<std::size_t>(k)] = shown;
        } else if (const std::optional<Date> moved = addingMonths(shown, offset)) {
            starts[static_cast<std::size_t>(k)] = startOfMonth(*moved);
        }
    }

    std::vector<MonthTotal> series;
    series.reserve(monthSeriesLength);
    for (std::size_t k = 0; k < monthSeriesLength; ++k) {
        if (!starts[k])
            continue;
        const Date start = *starts[k];
        const Date end = starts[k + 1] ? *starts[k + 1] : monthRange(start).end;
        series.push_back(MonthTotal{static_cast<int>(series.size()), start, shortMonthTitle(start),
                                    totalCents(context.expenses(start, end))});
    }
    return series;
}

} // namespace purslet
