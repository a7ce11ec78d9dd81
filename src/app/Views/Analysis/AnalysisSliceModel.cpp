/*
 * Feeds the breakdown rows to a view, each shown field through its own role, from a vector that is
 * replaced as a whole. setRows compares the incoming rows with the held ones by group key and
 * announces either a reset or single-row changes, so what rowCount and data return stays in step
 * with what the view has been told.
 */
#include "Views/Analysis/AnalysisSliceModel.h"

#include <algorithm>

namespace purslet {

// The list is flat: a valid parent is itself a row, and rows have no children.
int AnalysisSliceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant AnalysisSliceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case SliceIdRole:
        return row.sliceId;
    case NameRole:
        return row.name;
    case EmojiRole:
        return row.emoji;
    case ColorRole:
        return row.color;
    case AmountCentsRole:
        // The type is named because std::int64_t is a different built-in type from qint64 on some
        // platforms.
        return QVariant::fromValue<qint64>(row.amountCents);
    case AmountTextRole:
        return row.amountText;
    case ShareTextRole:
        return row.shareText;
    case HasBudgetRole:
        return row.hasBudget;
    case BudgetShareRole:
        return row.budgetShare;
    case BudgetTextRole:
        return row.budgetText;
    case BudgetOverRole:
        return row.budgetOver;
    default:
        return {};
    }
}

QHash<int, QByteArray> AnalysisSliceModel::roleNames() const {
    return {
        {SliceIdRole, "sliceId"},
        {NameRole, "name"},
        {EmojiRole, "emoji"},
        {ColorRole, "sliceColor"},
        {AmountCentsRole, "amountCents"},
        {AmountTextRole, "amountText"},
        {ShareTextRole, "shareText"},
        {HasBudgetRole, "hasBudget"},
        {BudgetShareRole, "budgetShare"},
        {BudgetTextRole, "budgetText"},
        {BudgetOverRole, "budgetOver"},
    };
}

// With groups A, B held, a new amount for B reports row 1 only, while B, A or A, B, C resets.
// Empty over empty reports nothing.
void AnalysisSliceModel::setRows(std::vector<Row> rows) {
    const bool sameGroups =
        rows.size() == m_rows.size() && std::equal(rows.begin(), rows.end(), m_rows.begin(),
                                                   [](const Row& a, const Row& b) { return a.key == b.key; });
    if (!sameGroups) {
        // Taken before the move below, after which `rows` no longer tells its old size.
        const bool countChanges = rows.size() != m_rows.size();
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        if (countChanges)
            emit countChanged();
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == m_rows[i])
            continue;
        m_rows[i] = std::move(rows[i]);
        const QModelIndex changed = index(static_cast<int>(i));
        emit dataChanged(changed, changed);
    }
}

} // namespace purslet
