#include "Views/Settings/DeleteAllAction.h"

#include "Views/Settings/DataWork.h"
#include "Views/Settings/SettingsViewModel.h"

#include <vector>

namespace purslet {

DeleteAllAction::DeleteAllAction(DataWork& work, QObject* parent) : QObject(parent), m_work(work) {}

void DeleteAllAction::tap() {
    setConfirming(true);
}

void DeleteAllAction::cancel() {
    setConfirming(false);
}

void DeleteAllAction::confirm() {
    setConfirming(false);
    if (!m_work.store() || m_work.busy())
        return;
    m_work.screen().environment()->haptics()->warning();
    // Every expense is read: wait for the store ("" shows no text of its own).
    m_work.setBusy("");
    m_work.whenLoaded([this] { deleteAll(); });
}

void DeleteAllAction::deleteAll() {
    m_work.setBusy(nullptr);
    ModelContext* store = m_work.store();
    if (!store)
        return;
    // Removing records changes the live list: walk a copy, and merge the removals in one pass.
    store->finishLoading(); // waited for already (whenLoaded): nothing left to merge
    const std::span<const ExpenseRef> listed = store->expenses();
    const std::vector<ExpenseRef> expenses(listed.begin(), listed.end());
    {
        const ModelContext::Batch batch(*store);
        for (const ExpenseRef& expense : expenses)
            store->remove(expense);
    }
    m_work.screen().saveChange(m_alsoWrite);
}

void DeleteAllAction::setConfirming(bool confirming) {
    if (m_confirming == confirming)
        return;
    m_confirming = confirming;
    emit isConfirmingChanged();
}

} // namespace purslet
