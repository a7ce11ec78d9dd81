/*
 * Turns the results of a search into list rows, building a row's texts only when they are asked
 * for. reset() takes the results, empties the cache and formats the month titles; data() then
 * fills the cache through valuesOf. A month section is known by the index of its first hit, so
 * monthOf searches for a row's section, whose own index, as text, is the key that monthTitle reads
 * back.
 */
#include "Views/Search/SearchResultListModel.h"

#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Models/Money.h"
#include "Store/ModelContext.h"
#include "Views/Components/ExpenseRowValues.h"
#include "Views/Components/ShownText.h"

#include <algorithm>

namespace purslet {

SearchResultListModel::SearchResultListModel(QObject* parent) : QAbstractListModel(parent) {}

int SearchResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QHash<int, QByteArray> SearchResultListModel::roleNames() const {
    QHash<int, QByteArray> names = ExpenseRowValues::roleNames();
    names.insert({{DateRole, "date"}, {DayTextRole, "dayText"}, {MonthKeyRole, "monthKey"}});
    return names;
}

void SearchResultListModel::reset(const ModelContext* context, SearchResults results) {
    const int before = count();
    beginResetModel();
    m_context = context;
    m_results = std::move(results);
    // One empty entry per hit: valuesOf indexes this cache by row without a check, so both sizes
    // must match.
    m_values.assign(m_results.hits.size(), std::nullopt);
    m_monthTitles.clear();
    m_monthTitles.reserve(m_results.months.size());
    for (const SearchMonth& month : m_results.months)
        m_monthTitles.push_back(QString::fromStdString(purslet::monthTitle(month.start)));
    endResetModel();
    if (count() != before)
        emit countChanged();
}

std::size_t SearchResultListModel::monthOf(std::size_t row) const {
    const auto& months = m_results.months;
    // Finds the first month that begins after the row; the one before it holds the row. With
    // months starting at rows 0, 3 and 7, row 4 stops at index 2 and gives 1. The starts must be
    // ascending.
    const auto it = std::upper_bound(months.begin(), months.end(), row,
                                     [](std::size_t r, const SearchMonth& month) { return r < month.first; });
    // Without this case, the subtraction would wrap around when there are no months.
    return it == months.begin() ? 0 : std::size_t(it - months.begin()) - 1;
}

const SearchResultListModel::Values& SearchResultListModel::valuesOf(std::size_t row) const {
    std::optional<Values>& cached = m_values[row];
    if (cached)
        return *cached;
    const SearchHit& hit = m_results.hits[row];
    Values values;
    const ExpenseRef expense = m_context ? expenseOf(*m_context, hit) : nullptr;
    if (expense) {
        values.row = ExpenseRowValues::of(*expense);
        // Unlike the month list's single line, a result shows the note's lines as they are.
        values.row.note = ShownText::prefix(expense->note(), maximumNoteCodePoints);
    } else {
        // Deleted since the search ran: the next results (already on their way) drop it.
        values.row.name = QString::fromStdString(L10n::t("Uncategorized"));
    }
    // Amount and day come from the hit, so a row whose record is gone still has both.
    values.row.amountText = QString::fromStdString(Money::display(hit.cents));
    values.dayText = QString::fromStdString(dayTitle(hit.date));
    cached = std::move(values);
    return *cached;
}

QVariant SearchResultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const auto row = std::size_t(index.row());
    const SearchHit& hit = m_results.hits[row];
    if (ExpenseRowValues::isValueRole(role))
        return valuesOf(row).row.value(role);
    switch (role) {
    case ExpenseIdRole:
        return qint64(hit.id);
    case DateRole:
        return hit.date.seconds;
    case DayTextRole:
        return valuesOf(row).dayText;
    case MonthKeyRole:
        return QString::number(monthOf(row));
    default:
        return {};
    }
}

QString SearchResultListModel::monthTitle(const QString& key) const {
    bool ok = false;
    const qulonglong month = key.toULongLong(&ok);
    // A key that is no number, or is past the last month, gives an empty title.
    return ok && month < m_monthTitles.size() ? m_monthTitles[month] : QString();
}

QStringList SearchResultListModel::monthKeys() const {
    QStringList keys;
    // These must be written as data() writes MonthKeyRole, or the keys would not match the
    // sections.
    for (std::size_t i = 0; i < m_results.months.size(); ++i)
        keys.push_back(QString::number(i));
    return keys;
}

} // namespace purslet
