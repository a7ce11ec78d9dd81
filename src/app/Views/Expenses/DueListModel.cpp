/*
 * Serves the waiting occurrences to a view and moves from one list of them to the next with as few
 * row signals as it can. reset() compares the new rows with the held ones, signals only the
 * stretch that differs, and takes a fresh copy of the category names. data() builds titles, dates
 * and amounts on demand from those rows and names, so nothing formatted has to be kept in step.
 */
#include "Views/Expenses/DueListModel.h"

#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Models/Category.h"
#include "Store/ModelContext.h"
#include "Views/AddExpense/AddExpenseViewModel.h"

namespace purslet {

int DueListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DueListModel::data(const QModelIndex& index, int role) const {
    // at() checks the range, so an invalid index, whose row is -1, gives an empty value as well.
    const Occurrence* row = at(index.row());
    if (!row)
        return {};
    switch (role) {
    case RuleRole:
        return qint64(row->rule);
    case DayRole:
        // Padded to fixed widths: 5 March 2024 reads 2024-03-05.
        return QString::asprintf("%04d-%02d-%02d", row->day.year, row->day.month, row->day.day);
    case TitleRole:
        return titleOf(*row);
    case DateTextRole:
        return QString::fromStdString(dayTitle(expenseDate(row->day)));
    case AmountTextRole:
        // The amount to edit, written as the add form writes an amount it edits (the language's
        // decimal separator), so the field reads the same in both places.
        return AddExpenseViewModel::amountTextOf(double(row->amountCents) / 100.0);
    case AmountCentsRole:
        return qint64(row->amountCents);
    default:
        return {};
    }
}

QHash<int, QByteArray> DueListModel::roleNames() const {
    return {{RuleRole, "rule"},         {DayRole, "day"},
            {TitleRole, "title"},       {DateTextRole, "dateText"},
            {AmountTextRole, "amountText"}, {AmountCentsRole, "amountCents"}};
}

QString DueListModel::titleOf(const Occurrence& row) const {
    if (!row.note.empty())
        return QString::fromStdString(row.note);
    // A category whose id is not among the names of the last reset() falls through to the
    // uncategorized text.
    if (row.category) {
        const auto found = m_categoryNames.constFind(*row.category);
        if (found != m_categoryNames.constEnd())
            return *found;
    }
    return QString::fromStdString(L10n::t("Uncategorized"));
}

void DueListModel::reset(const std::vector<Occurrence>& rows, const ModelContext* context) {
    QHash<PersistentID, QString> names;
    if (context) {
        for (const CategoryRef& category : context->categories())
            names.insert(category->persistentModelID(), QString::fromStdString(category->displayName()));
    }
    // Compared before the new names replace the old, because a renamed category changes titles
    // even when the rows are equal.
    const bool namesChanged = names != m_categoryNames;
    m_categoryNames = std::move(names);
    const std::size_t oldCount = m_rows.size();
    if (rows != m_rows) {
        // What changed lies between the rows both lists begin with and those both end with.
        std::size_t prefix = 0;
        while (prefix < oldCount && prefix < rows.size() && m_rows[prefix] == rows[prefix])
            ++prefix;
        std::size_t suffix = 0;
        // The suffix may use only what the prefix left over, or a row would be counted twice. From
        // A A to A the prefix is 1 and the suffix must stay 0, which removes row 1; a suffix of 1
        // would give a new middle of -1.
        while (suffix < oldCount - prefix && suffix < rows.size() - prefix &&
               m_rows[oldCount - 1 - suffix] == rows[rows.size() - 1 - suffix])
            ++suffix;
        const auto oldMiddle = qsizetype(oldCount - prefix - suffix);
        const auto newMiddle = qsizetype(rows.size() - prefix - suffix);
        const auto first = int(prefix);
        // The lists differ, so middles of equal length hold at least one row and the range
        // signalled below is not empty. Such rows are overwritten where they stand.
        if (oldMiddle == newMiddle) {
            std::copy(rows.begin() + qsizetype(prefix), rows.begin() + qsizetype(prefix) + newMiddle,
                      m_rows.begin() + qsizetype(prefix));
            emit dataChanged(index(first), index(first + int(newMiddle) - 1));
        } else {
            // Removing first leaves the insertion point at the same index. From A B C D to A X D,
            // rows 1 to 2 go and one row comes in at 1.
            if (oldMiddle > 0) {
                beginRemoveRows({}, first, first + int(oldMiddle) - 1);
                m_rows.erase(m_rows.begin() + qsizetype(prefix), m_rows.begin() + qsizetype(prefix) + oldMiddle);
                endRemoveRows();
            }
            if (newMiddle > 0) {
                beginInsertRows({}, first, first + int(newMiddle) - 1);
                m_rows.insert(m_rows.begin() + qsizetype(prefix), rows.begin() + qsizetype(prefix),
                              rows.begin() + qsizetype(prefix) + newMiddle);
                endInsertRows();
            }
        }
    }
    if (namesChanged && !m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {TitleRole});
    // Told last, when the rows are already in place, so a listener reads the new count.
    if (m_rows.size() != oldCount)
        emit countChanged();
}

const Occurrence* DueListModel::at(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? &m_rows[std::size_t(row)] : nullptr;
}

} // namespace purslet
