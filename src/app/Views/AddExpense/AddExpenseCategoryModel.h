#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include "Models/Category.h"
#include <cstdint>

#include <span>
#include <vector>

namespace purslet {

// The chips of the add-expense form: every category in sortOrder, with whether it is selected.
class AddExpenseCategoryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by AddExpenseViewModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    enum Role {
        CategoryIdRole = Qt::UserRole + 1,
        EmojiRole,
        NameRole,
        ChipColorRole,
        SortOrderRole,
        SelectedRole,
    };
    Q_ENUM(Role)

    explicit AddExpenseCategoryModel(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return int(m_categories.size()); }

    // The live categories, in the context's order (sortOrder ascending), taken in place: no reset.
    void setCategories(std::span<const CategoryRef> categories);
    // Marks one category (or none) as selected, updating only the two rows concerned.
    void setSelected(const CategoryRef& selected);

    [[nodiscard]] CategoryRef category(std::int64_t id) const;
    [[nodiscard]] CategoryRef first() const { return m_categories.empty() ? nullptr : m_categories.front(); }

  signals:
    void countChanged();

  private:
    [[nodiscard]] int rowOf(const CategoryRef& category) const;

    std::vector<CategoryRef> m_categories;
    CategoryRef m_selected;
};

} // namespace purslet
