#include "Views/Settings/RestoreAction.h"

#include "Localization/L10n.h"
#include "Platform/WorkerJob.h"
#include "Recurrence/RuleRepository.h"
#include "Support/Clock.h"
#include "Views/Settings/DataWork.h"
#include "Views/Settings/SettingsViewModel.h"

#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <climits>

namespace purslet {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QString restoreFailed(const QString& description) {
    return q(L10n::format("Could not restore the backup: %@", description.toStdString()));
}

// Records taken into the context, or detached from it, per step of the sliced adoption. A turn
// looks at its time budget between steps only: a step of the replaced records' detaching reads
// each of them (cold by then), and 20,000 of them took longer than a frame.
constexpr std::size_t kAdoptionStep = 5'000;

} // namespace

RestoreAction::RestoreAction(DataWork& work, QObject* parent)
    : QObject(parent), m_work(work), m_safety("Restore without a backup of the current data?", "Restore Anyway"),
      m_adoption(this) {
    // The question is asked over a screen that takes answers.
    connect(&m_safety, &SafetyBackup::askingChanged, this, [this] {
        if (m_safety.asking())
            m_work.setBusy(nullptr);
    });
}

RestoreAction::~RestoreAction() {
    m_closing = true;
    if (m_write.isValid() && !m_write.isFinished()) {
        m_write.cancel(); // the worker gives up at its next count, unless it has committed
        (void)failureOf(m_write);
    }
    // The store holds the restore already: the context must show it too.
    if (m_written && *m_written && !m_adoption.running())
        adopt();
    m_adoption.finishNow();
}

void RestoreAction::tap() {
    m_work.screen().lightImpact();
    setImporting(true);
}

void RestoreAction::handleImport(const QString& location) {
    setImporting(false);
    // A file URL from the picker, or a plain path. The desktop grants access to any file the
    // user could pick, so there is no scoped access to request and give up.
    const QString path =
        location.startsWith(QLatin1String("file:")) ? QUrl(location).toLocalFile() : location;
    if (m_work.busy())
        return;
    m_work.setBusy("Reading the backup…");
    // Read and checked on a worker: the store is not touched until the user confirms.
    m_read = QtConcurrent::run([file = std::filesystem::path(path.toStdString())] {
        return std::make_shared<const BackupFile>(Backup::parse(file));
    });
    whenFinished(this, m_read, [this](QFuture<std::shared_ptr<const BackupFile>> done) {
        m_work.setBusy(nullptr);
        if (const std::exception_ptr failure = failureOf(done)) {
            m_work.screen().showError(
                q(L10n::format("Could not read the backup: %@", DataWork::describe(failure).toStdString())));
            return;
        }
        // A copy of the pointer, not takeResult(): taking resets the future's state, and a worker
        // whose promise is released after that reports it finished again, running this
        // continuation a second time.
        m_pendingRestore = done.result();
        emit pendingRestoreChanged();
        setConfirmingRestore(true);
    });
}

void RestoreAction::handleImportError(const QString& description) {
    setImporting(false);
    m_work.screen().showError(description);
}

void RestoreAction::cancelImport() {
    setImporting(false);
}

void RestoreAction::cancelRestore() {
    setConfirmingRestore(false);
}

void RestoreAction::restorePending() {
    setConfirmingRestore(false);
    if (!m_pendingRestore || !m_work.store() || m_work.busy())
        return;
    m_work.setBusy("Restoring…");
    // The current data is backed up first, so a mistaken restore can be undone by restoring
    // that file; when that backup cannot be made the user decides whether to go on without it.
    // Both read every record: they wait for the store.
    m_work.whenLoaded([this] {
        m_safety.run(m_work.screen().environment(), [this](bool goOn) { replace(goOn); });
    });
}

void RestoreAction::replace(bool goOn) {
    ModelContext* store = m_work.store();
    if (!m_pendingRestore || !store || !goOn) {
        m_work.setBusy(nullptr);
        return;
    }
    m_work.setBusy("Restoring…"); // again, after "Restore Anyway"
    const BackupFile& file = *m_pendingRestore;
    if (auto started = StoreReplacement::begin(*store, file.categories.size(), file.expenses.size()))
        replaceElsewhere(*store, std::move(*started));
    else
        replaceInPlace(*store);
}

// A store in memory (or one that cannot take a replacement): the records are replaced here and saved.
void RestoreAction::replaceInPlace(ModelContext& store) {
    m_work.setBusy(nullptr);
    try {
        store.finishLoading(); // waited for already (whenLoaded): nothing left to merge
        Backup::apply(*m_pendingRestore, store, store.categories(), store.expenses(),
                      m_alsoWrite ? m_alsoWrite(*m_pendingRestore) : StoreWrite{});
        // The rules and the budgets were replaced with the records (a restore elsewhere reads
        // them again through the context's reset).
        if (AppEnvironment* environment = m_work.screen().environment();
            environment && &environment->context() == &store) {
            environment->rules().reload();
            environment->budgets()->reload();
        }
    } catch (...) {
        m_work.screen().showError(restoreFailed(DataWork::describe(std::current_exception())));
        return;
    }
    restored();
}

// A store on disk: a worker writes the records over it in one transaction on its own
// connection, then this thread takes them into the context in slices. Until the commit nothing
// has changed; a failure leaves the store and the screens as they were. The lease goes with
// the job: it ends on the worker when the write fails or is given up, else once adopted.
void RestoreAction::replaceElsewhere(ModelContext& store, StoreReplacement::Started started) {
    m_store = &store;
    m_written = std::make_shared<std::optional<StoreReplacement::Written>>();
    const BackupFile& file = *m_pendingRestore;
    const auto total = int(std::min<std::size_t>(file.categories.size() + file.expenses.size(), INT_MAX));
    m_write = QtConcurrent::run([file = m_pendingRestore, started = std::move(started), written = m_written,
                                 alsoWrite = m_alsoWrite ? m_alsoWrite(file) : StoreWrite{},
                                 now = Clock::now(), total](QPromise<void>& promise) mutable {
        promise.setProgressRange(0, total);
        *written = Backup::writeReplacement(
            *file, started.plan, std::move(started.lease), now,
            [&promise, total](std::size_t count) {
                throwIfCancelled(promise);
                promise.setProgressValue(int(std::min<std::size_t>(count, std::size_t(total))));
            },
            alsoWrite);
    });
    m_work.track(m_write);
    whenFinished(this, m_write, [this](QFuture<void> done) {
        if (const std::exception_ptr failure = failureOf(done)) {
            m_written.reset();
            m_work.setBusy(nullptr);
            m_work.screen().showError(restoreFailed(DataWork::describe(failure)));
            return;
        }
        adopt(); // every record written: the bar stays full while they are taken in
    });
}

void RestoreAction::adopt() {
    m_adoption.start(
        [this](const SlicedTask::Turn&) {
            return StoreReplacement::adopt(*m_store, **m_written, kAdoptionStep)
                       ? SlicedTask::Status::finished
                       : SlicedTask::Status::more;
        },
        [this] { adopted(); });
}

void RestoreAction::adopted() {
    // The replaced records are detached now: a million of them are freed off this thread.
    QThreadPool::globalInstance()->start([replaced = std::move(m_written)]() mutable { replaced.reset(); });
    m_written.reset();
    m_store = nullptr;
    if (m_closing)
        return; // the screen is going: nobody to tell
    m_work.setBusy(nullptr);
    restored();
}

void RestoreAction::restored() {
    // A large file's million values are freed off this thread too.
    QThreadPool::globalInstance()->start([file = std::move(m_pendingRestore)]() mutable { file.reset(); });
    m_pendingRestore.reset();
    emit pendingRestoreChanged();
    // What the restored rules brought due since the backup was made arrives now, once.
    (void)m_work.screen().environment()->runArrival();
    m_work.screen().environment()->haptics()->success();
}

void RestoreAction::setImporting(bool importing) {
    if (m_importing == importing)
        return;
    m_importing = importing;
    emit isImportingChanged();
}

void RestoreAction::setConfirmingRestore(bool confirming) {
    if (m_confirmingRestore == confirming)
        return;
    m_confirmingRestore = confirming;
    emit isConfirmingRestoreChanged();
}

} // namespace purslet
