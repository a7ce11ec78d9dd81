#pragma once

#include "Models/Category.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace purslet {

class ModelContext;
struct ChangeSet;

// The category rows of the settings screen: every category in the context's order (ascending
// sortOrder) with its display name and expense count. Follows the store row by row; a reset
// only when the store says "re-read everything" or the change is very large.
class SettingsCategoryListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by SettingsViewModel")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

  public:
    enum Role {
        CategoryIdRole = Qt::UserRole + 1,
        NameRole, // the stored name (row identifiers use it)
        DisplayNameRole,
        EmojiRole,
        ColorHexRole,
        ExpenseCountRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    // Shows the categories of `context` (null: none).
    void setContext(ModelContext* context);
    // Brings the rows up to date after a store change.
    void apply(const ChangeSet& changes);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The records as shown, row by row.
    [[nodiscard]] const std::vector<CategoryRef>& rows() const { return m_rows; }

  signals:
    void countChanged();

  private:
    void replaceRows();
    void syncRows();
    void refreshCounts();
    [[nodiscard]] int rowOf(const Category* category) const;

    ModelContext* m_context = nullptr;
    std::vector<CategoryRef> m_rows;
    std::vector<std::size_t> m_counts; // the counts the view was last told
};

} // namespace purslet
