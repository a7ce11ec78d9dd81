#include "Views/Settings/DeleteAllAction.h"

#include "Platform/AutomaticBackupService.h"
#include "Platform/MemoryRelease.h"
#include "Platform/WorkerJob.h"
#include "Views/Settings/DataWork.h"
#include "Views/Settings/SettingsViewModel.h"

#include <QThreadPool>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace purslet {

namespace {

// Removed records detached from the context per step of the sliced adoption.
constexpr std::size_t kDetachStep = 20'000;

} // namespace

DeleteAllAction::DeleteAllAction(DataWork& work, QObject* parent)
    : QObject(parent), m_work(work), m_adoption(this) {}

DeleteAllAction::~DeleteAllAction() {
    m_closing = true;
    if (m_write.isValid() && !m_write.isFinished()) {
        m_write.cancel(); // the worker gives up at its next count, unless it has committed
        (void)failureOf(m_write);
    }
    // The store holds no expense any more: the context must show that too.
    if (m_cleared && *m_cleared && !m_adoption.running())
        adopt();
    m_adoption.finishNow();
}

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
    ModelContext* store = m_work.store();
    if (!store) {
        m_work.setBusy(nullptr);
        return;
    }
    if (auto started = ExpenseClearing::begin(*store))
        deleteElsewhere(*store, std::move(*started));
    else
        deleteInPlace(*store);
}

// A store in memory (or one that cannot be cleared elsewhere): the records are removed here and saved.
void DeleteAllAction::deleteInPlace(ModelContext& store) {
    m_work.setBusy(nullptr);
    // Removing records changes the live list: walk a copy, and merge the removals in one pass.
    store.finishLoading(); // waited for already (whenLoaded): nothing left to merge
    const std::span<const ExpenseRef> listed = store.expenses();
    const std::vector<ExpenseRef> expenses(listed.begin(), listed.end());
    {
        const ModelContext::Batch batch(store);
        for (const ExpenseRef& expense : expenses)
            store.remove(expense);
    }
    m_work.screen().saveChange(m_alsoWrite);
}

// A store on disk: a worker deletes the rows in one transaction on its own connection, then this
// thread lets go of the records in slices. Until the commit nothing has changed; a failure
// leaves the store and the screens as they were. The lease goes with the job: it ends on the
// worker when the write fails or is given up, else once the list is emptied.
void DeleteAllAction::deleteElsewhere(ModelContext& store, ExpenseClearing::Started started) {
    m_work.setBusy("Deleting…");
    m_store = &store;
    m_environment = m_work.screen().environment(); // the screen may be gone by the end
    m_cleared = std::make_shared<std::optional<ExpenseClearing::Cleared>>();
    const int total = int(std::min<std::size_t>(started.expenses, INT_MAX));
    m_write = QtConcurrent::run([file = std::move(started.store), lease = std::move(started.lease),
                                 cleared = m_cleared, alsoWrite = m_alsoWrite, total](QPromise<void>& promise) mutable {
        promise.setProgressRange(0, total);
        *cleared = ExpenseClearing::write(
            file, std::move(lease),
            [&promise, total](std::size_t count) {
                throwIfCancelled(promise);
                promise.setProgressValue(int(std::min<std::size_t>(count, std::size_t(total))));
            },
            alsoWrite);
    });
    m_work.track(m_write);
    whenFinished(this, m_write, [this](QFuture<void> done) {
        if (const std::exception_ptr failure = failureOf(done)) {
            m_cleared.reset();
            m_store = nullptr;
            m_work.setBusy(nullptr);
            if (m_environment)
                m_environment->haptics()->error();
            m_environment = nullptr;
            m_work.screen().showError(DataWork::describe(failure));
            return;
        }
        adopt(); // every row deleted: the bar stays full while the records are let go
    });
}

void DeleteAllAction::adopt() {
    m_adoption.start(
        [this](const SlicedTask::Turn&) {
            return ExpenseClearing::adopt(*m_store, **m_cleared, kDetachStep) ? SlicedTask::Status::finished
                                                                               : SlicedTask::Status::more;
        },
        [this] { adopted(); });
}

void DeleteAllAction::adopted() {
    // The removed records are detached now: a million of them are freed off this thread.
    QThreadPool::globalInstance()->start([removed = std::move(m_cleared)]() mutable {
        removed.reset();
        releaseFreedMemoryNow();
    });
    m_cleared.reset();
    m_store = nullptr;
    m_environment = nullptr;
    if (m_closing)
        return; // the screen is going: nobody to tell
    m_work.setBusy(nullptr);
}

void DeleteAllAction::setConfirming(bool confirming) {
    if (m_confirming == confirming)
        return;
    m_confirming = confirming;
    emit isConfirmingChanged();
}

} // namespace purslet
