#include "Views/Settings/SettingsCategoryListModel.h"

#include "Store/ModelContext.h"
#include "Views/Components/ShownText.h"

#include <algorithm>
#include <unordered_set>

namespace purslet {

namespace {
// Beyond this many inserted or deleted categories one reset is cheaper than row signals.
constexpr std::size_t resetThreshold = 256;
} // namespace

void SettingsCategoryListModel::setContext(ModelContext* context) {
    m_context = context;
    replaceRows();
}

void SettingsCategoryListModel::replaceRows() {
    // In place rather than as a model reset: the rows both lists have take the new categories,
    // the rest come or go at the end. A reset makes every row of the screen again, and a restore
    // hands over the whole list in the frame that shows the restored store.
    const std::vector<CategoryRef> empty;
    const std::vector<CategoryRef>& current = m_context ? m_context->categories() : empty;
    const std::size_t before = m_rows.size();
    const std::size_t after = current.size();
    const std::size_t kept = std::min(before, after);
    if (after < before) {
        beginRemoveRows({}, int(after), int(before) - 1);
        m_rows.resize(after);
        m_counts.resize(after);
        endRemoveRows();
    }
    for (std::size_t row = 0; row < kept; ++row) {
        m_rows[row] = current[row];
        m_counts[row] = current[row]->expenseCount();
    }
    if (kept > 0)
        emit dataChanged(index(0), index(int(kept) - 1));
    if (after > before) {
        beginInsertRows({}, int(before), int(after) - 1);
        for (std::size_t row = before; row < after; ++row) {
            m_rows.push_back(current[row]);
            m_counts.push_back(current[row]->expenseCount());
        }
        endInsertRows();
    }
    if (before != after)
        emit countChanged();
}

void SettingsCategoryListModel::apply(const ChangeSet& changes) {
    if (!m_context)
        return;
    if (changes.reset ||
        changes.insertedCategories.size() + changes.deletedCategories.size() > resetThreshold) {
        replaceRows();
        return;
    }
    if (!changes.insertedCategories.empty() || !changes.deletedCategories.empty())
        syncRows();
    for (const CategoryRef& category : changes.updatedCategories) {
        const int row = rowOf(category.get());
        if (row >= 0)
            emit dataChanged(index(row), index(row), {NameRole, DisplayNameRole, EmojiRole, ColorHexRole});
    }
    refreshCounts();
}

void SettingsCategoryListModel::syncRows() {
    const std::vector<CategoryRef>& current = m_context->categories();
    const int before = int(m_rows.size());

    std::unordered_set<const Category*> live;
    live.reserve(current.size());
    for (const CategoryRef& category : current)
        live.insert(category.get());

    // Rows whose record left the store go first, from the back so positions stay valid.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (live.count(m_rows[std::size_t(row)].get()))
            continue;
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        m_counts.erase(m_counts.begin() + row);
        endRemoveRows();
    }

    // Then the new records at their places. sortOrder never changes, so the rows that stayed
    // keep their relative order; anything else means the lists disagree and a reset settles it.
    std::unordered_set<const Category*> shown;
    shown.reserve(m_rows.size());
    for (const CategoryRef& category : m_rows)
        shown.insert(category.get());
    for (std::size_t position = 0; position < current.size(); ++position) {
        const CategoryRef& category = current[position];
        if (position < m_rows.size() && m_rows[position] == category)
            continue;
        if (shown.count(category.get())) {
            replaceRows();
            return;
        }
        const int row = int(position);
        beginInsertRows({}, row, row);
        m_rows.insert(m_rows.begin() + row, category);
        m_counts.insert(m_counts.begin() + row, category->expenseCount());
        endInsertRows();
    }
    if (m_rows.size() != current.size()) {
        replaceRows();
        return;
    }
    if (before != int(m_rows.size()))
        emit countChanged();
}

void SettingsCategoryListModel::refreshCounts() {
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        const std::size_t count = m_rows[row]->expenseCount();
        if (count == m_counts[row])
            continue;
        m_counts[row] = count;
        emit dataChanged(index(int(row)), index(int(row)), {ExpenseCountRole});
    }
}

int SettingsCategoryListModel::rowOf(const Category* category) const {
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].get() == category)
            return int(row);
    return -1;
}

int SettingsCategoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SettingsCategoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_rows.size()))
        return {};
    const Category& category = *m_rows[std::size_t(index.row())];
    switch (role) {
    case CategoryIdRole:
        return qint64(category.persistentModelID());
    case NameRole:
        return QString::fromStdString(category.name());
    case Qt::DisplayRole:
    case DisplayNameRole:
        return ShownText::prefix(category.displayName());
    case EmojiRole:
        return ShownText::prefix(category.emoji());
    case ColorHexRole:
        return QString::fromStdString(category.colorHex());
    case ExpenseCountRole:
        return qint64(category.expenseCount());
    default:
        return {};
    }
}

QHash<int, QByteArray> SettingsCategoryListModel::roleNames() const {
    return {{CategoryIdRole, "categoryId"}, {NameRole, "name"},         {DisplayNameRole, "displayName"},
            {EmojiRole, "emoji"},           {ColorHexRole, "colorHex"}, {ExpenseCountRole, "expenseCount"}};
}

} // namespace purslet
