/*
 * Feeds the category chips to QML as a flat list and marks the selected one. The owner pushes in
 * the category list and the selection separately; each change is turned into the narrowest row
 * signals, and the view then reads the new values back through `data`. Replacing the list leaves
 * m_selected alone, so the owner must call setSelected when the selected category has gone.
 */
#include "Views/AddExpense/AddExpenseCategoryModel.h"

#include "Platform/Theme.h"
#include "Support/ColorHex.h"
#include "Views/Components/ShownText.h"

#include <QColor>
#include <QString>

#include <algorithm>

namespace purslet {

AddExpenseCategoryModel::AddExpenseCategoryModel(QObject* parent) : QAbstractListModel(parent) {}

int AddExpenseCategoryModel::rowCount(const QModelIndex& parent) const {
    // A list has no children, so a valid parent, meaning one of the rows, reports none.
    return parent.isValid() ? 0 : count();
}

QHash<int, QByteArray> AddExpenseCategoryModel::roleNames() const {
    return {{CategoryIdRole, "categoryId"}, {EmojiRole, "emoji"},         {NameRole, "name"},
            {ChipColorRole, "chipColor"},   {SortOrderRole, "sortOrder"}, {SelectedRole, "selected"}};
}

QVariant AddExpenseCategoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Category& category = *m_categories[std::size_t(index.row())];
    switch (role) {
    case CategoryIdRole:
        return qint64(category.persistentModelID());
    case EmojiRole:
        return ShownText::prefix(category.emoji());
    case NameRole:
        return ShownText::prefix(category.displayName());
    case ChipColorRole:
        return Theme::toQColor(Color::fromHex(category.colorHex()));
    case SortOrderRole:
        return qint64(category.sortOrder());
    case SelectedRole:
        // Compares identity: the selected chip is the very same Category object, not one with
        // equal values.
        return m_selected.get() == &category;
    default:
        return {};
    }
}

void AddExpenseCategoryModel::setCategories(std::span<const CategoryRef> categories) {
    // In place, as the month list takes another month: the rows both lists have take the new
    // values, the rest come or go at the end. A reset would make every chip of the form again,
    // and a restore or an import hands over the whole list while a person waits for the frame.
    const std::size_t before = m_categories.size();
    const std::size_t after = categories.size();
    const std::size_t kept = std::min(before, after);
    // The model must announce rows before the vector changes. Going from 5 categories to 3 removes
    // rows 3 to 4.
    if (after < before) {
        beginRemoveRows({}, int(after), int(before) - 1);
        m_categories.resize(after);
        endRemoveRows();
    }
    std::copy_n(categories.begin(), kept, m_categories.begin());
    // No roles are named, so views read all of them again for the kept rows. With none kept, the
    // last index would be -1.
    if (kept > 0)
        emit dataChanged(index(0), index(int(kept) - 1));
    // Going from 3 categories to 5 inserts rows 3 to 4, taken from offset 3 of the new list.
    if (after > before) {
        beginInsertRows({}, int(before), int(after) - 1);
        m_categories.insert(m_categories.end(), categories.begin() + std::ptrdiff_t(before), categories.end());
        endInsertRows();
    }
    if (after != before)
        emit countChanged();
}

// The row of this very category, or -1 for null or one not in the list; setSelected skips such
// rows.
int AddExpenseCategoryModel::rowOf(const CategoryRef& category) const {
    if (!category)
        return -1;
    for (std::size_t r = 0; r < m_categories.size(); ++r)
        if (m_categories[r] == category)
            return int(r);
    return -1;
}

void AddExpenseCategoryModel::setSelected(const CategoryRef& selected) {
    if (selected == m_selected)
        return;
    // The old row has to be looked up before m_selected is overwritten, or its chip would stay
    // drawn as selected.
    const int before = rowOf(m_selected);
    m_selected = selected;
    const int after = rowOf(m_selected);
    for (const int row : {before, after})
        if (row >= 0)
            emit dataChanged(index(row), index(row), {SelectedRole});
}

// Looks through the current rows only, so an id that is not among them gives null, which callers
// must check.
CategoryRef AddExpenseCategoryModel::category(std::int64_t id) const {
    for (const CategoryRef& category : m_categories)
        if (category->persistentModelID() == id)
            return category;
    return nullptr;
}

} // namespace purslet
