/*
 * Turns gestures on the category rows into sheets and deletions. The list model supplies the rows,
 * while the screen supplies the store, the haptics, the sheets and the saving. Deleting changes
 * the store's records, not the model's rows directly.
 */
#include "Views/Settings/SettingsCategories.h"

#include "Store/ModelContext.h"
#include "Views/Settings/SettingsViewModel.h"

#include <algorithm>
#include <set>

namespace purslet {

SettingsCategories::SettingsCategories(SettingsViewModel& screen) : QObject(&screen), m_screen(screen) {}

void SettingsCategories::tapCategory(qint64 categoryId) {
    const auto& rows = m_rows.rows();
    const bool shown = std::any_of(rows.begin(), rows.end(), [categoryId](const CategoryRef& category) {
        return category->persistentModelID() == categoryId;
    });
    // An id no longer among the rows is ignored, without even the haptic.
    if (!shown)
        return;
    m_screen.lightImpact();
    m_screen.showSheet(SettingsViewModel::SheetKind::EditCategory, categoryId);
}

void SettingsCategories::tapAddCategory() {
    m_screen.lightImpact();
    m_screen.showSheet(SettingsViewModel::SheetKind::NewCategory);
}

void SettingsCategories::deleteCategories(const QList<int>& positions) {
    ModelContext* store = m_screen.context();
    if (!store)
        return;
    // Positions refer to the rows as shown; take the records before any of them goes.
    const std::vector<CategoryRef>& rows = m_rows.rows();
    // The set drops repeats, so {3, 1, 3} removes rows 1 and 3 once each.
    const std::set<int> ordered(positions.begin(), positions.end());
    std::vector<CategoryRef> doomed;
    for (int position : ordered)
        if (position >= 0 && position < int(rows.size()))
            doomed.push_back(rows[std::size_t(position)]);
    if (doomed.empty())
        return;
    for (const CategoryRef& category : doomed)
        store->remove(category);
    // One save covers the whole batch.
    m_screen.saveChange();
}

} // namespace purslet
