#include "Views/Expenses/DueListModel.h"

#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Models/Category.h"
#include "Store/ModelContext.h"

namespace purslet {

int DueListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DueListModel::data(const QModelIndex& index, int role) const {
    const Occurrence* row = at(index.row());
    if (!row)
        return {};
    switch (role) {
    case RuleRole:
        return qint64(row->rule);
    case DayRole:
        return QString::asprintf("%04d-%02d-%02d", row->day.year, row->day.month, row->day.day);
    case TitleRole:
        return m_titles[std::size_t(index.row())];
    case DateTextRole:
        return QString::fromStdString(dayTitle(expenseDate(row->day)));
    case AmountTextRole:
        // The amount to edit, in the form the amount field reads.
        return QString::asprintf("%lld.%02lld", static_cast<long long>(row->amountCents / 100),
                                 static_cast<long long>(row->amountCents % 100));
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

void DueListModel::reset(std::vector<Occurrence> rows, const ModelContext* context) {
    const bool sameCount = rows.size() == m_rows.size();
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = std::move(rows);
    m_titles.clear();
    for (const Occurrence& row : m_rows) {
        QString title = QString::fromStdString(row.note);
        if (title.isEmpty() && row.category && context) {
            for (const CategoryRef& category : context->categories()) {
                if (category->persistentModelID() == *row.category)
                    title = QString::fromStdString(category->displayName());
            }
        }
        if (title.isEmpty())
            title = QString::fromStdString(L10n::t("Uncategorized"));
        m_titles.push_back(title);
    }
    endResetModel();
    if (!sameCount)
        emit countChanged();
}

const Occurrence* DueListModel::at(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? &m_rows[std::size_t(row)] : nullptr;
}

} // namespace purslet
