#pragma once

#include "Views/Settings/SettingsCategoryListModel.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace purslet {

class SettingsViewModel;

// The settings screen's categories section: the rows (with their expense counts), opening the
// editor for a row or for a new category, and deleting rows by a swipe.
class SettingsCategories : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of SettingsViewModel")
    Q_PROPERTY(purslet::SettingsCategoryListModel* rows READ rows CONSTANT)

  public:
    explicit SettingsCategories(SettingsViewModel& screen);

    [[nodiscard]] SettingsCategoryListModel* rows() { return &m_rows; }
    // The number of expenses that belong to the category (all months).
    [[nodiscard]] static qint64 count(const Category& category) { return qint64(category.expenseCount()); }

    // Tapping a category row: light impact, then the editor for that category.
    Q_INVOKABLE void tapCategory(qint64 categoryId);
    // "Add category": light impact, then the editor for a new category.
    Q_INVOKABLE void tapAddCategory();
    // Deletes the categories shown at these row positions; their expenses stay, uncategorised.
    // A deletion that cannot be saved brings the rows back and shows why.
    Q_INVOKABLE void deleteCategories(const QList<int>& positions);

  private:
    SettingsViewModel& m_screen;
    SettingsCategoryListModel m_rows;
};

} // namespace purslet
