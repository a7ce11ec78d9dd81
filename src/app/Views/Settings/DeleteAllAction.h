#pragma once

#include "Store/ModelContext.h"

#include <QObject>

namespace purslet {

class DataWork;

// "Delete All Expenses": after a confirmation every expense is deleted (categories stay) and
// saved in one transaction, with the writes of other record types' tables set here. A deletion
// that cannot be saved leaves every record as stored and shows why.
class DeleteAllAction : public QObject {
    Q_OBJECT

  public:
    DeleteAllAction(DataWork& work, QObject* parent);

    void tap();
    // "Delete" in the dialog.
    void confirm();
    void cancel();
    // Writes made in the deletion's transaction (clearing other tables); empty: none.
    void setAlsoWrite(StoreWrite alsoWrite) { m_alsoWrite = std::move(alsoWrite); }

    [[nodiscard]] bool isConfirming() const { return m_confirming; }

  signals:
    void isConfirmingChanged();

  private:
    void deleteAll();
    void setConfirming(bool confirming);

    DataWork& m_work;
    bool m_confirming = false;
    StoreWrite m_alsoWrite;
};

} // namespace purslet
