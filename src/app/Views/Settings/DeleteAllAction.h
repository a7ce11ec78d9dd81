#pragma once

#include "Platform/SlicedTask.h"
#include "Store/ExpenseClearing.h"
#include "Store/ModelContext.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace purslet {

class AppEnvironment;
class DataWork;

// "Delete All Expenses": after a confirmation every expense is deleted (categories stay) and
// saved in one transaction, with the writes of other record types' tables set here. A deletion
// that cannot be saved leaves every record as stored and shows why.
//
// A store on disk is cleared by a worker on its own connection (ExpenseClearing: saves wait
// meanwhile, under the job's lease) while the screen shows the work's progress, and the context
// lets go of its records in slices afterwards; a store in memory is changed here and saved.
class DeleteAllAction : public QObject {
    Q_OBJECT

  public:
    DeleteAllAction(DataWork& work, QObject* parent);
    // A deletion still being written is given up (nothing changes, saves work again); one that
    // has committed is taken into the context first, so the context shows what is stored.
    ~DeleteAllAction() override;

    void tap();
    // "Delete" in the dialog.
    void confirm();
    void cancel();
    // Writes made in the deletion's transaction (clearing other tables); empty: none. For a
    // store on disk they run on the worker's connection, off this thread.
    void setAlsoWrite(StoreWrite alsoWrite) { m_alsoWrite = std::move(alsoWrite); }

    [[nodiscard]] bool isConfirming() const { return m_confirming; }

  signals:
    void isConfirmingChanged();

  private:
    void deleteAll();
    void deleteInPlace(ModelContext& store);
    void deleteElsewhere(ModelContext& store, ExpenseClearing::Started started);
    void adopt();
    void adopted();
    void setConfirming(bool confirming);

    DataWork& m_work;
    bool m_confirming = false;
    StoreWrite m_alsoWrite;
    QFuture<void> m_write;
    ModelContext* m_store = nullptr; // the store being cleared
    QPointer<AppEnvironment> m_environment; // its environment
    // Set by the worker once its transaction has committed (read after the job has finished).
    std::shared_ptr<std::optional<ExpenseClearing::Cleared>> m_cleared;
    SlicedTask m_adoption;
    bool m_closing = false;
};

} // namespace purslet
