#include "Views/Settings/SettingsDataActions.h"

#include "Exchange/CSVExport.h"
#include "Exchange/ExchangeSnapshot.h"
#include "Localization/L10n.h"
#include "Platform/AutomaticBackupService.h"
#include "Platform/BackgroundJob.h"
#include "Platform/SaveDestination.h"
#include "Platform/ShareSheet.h"
#include "Platform/SlicedSnapshot.h"
#include "Store/ModelContext.h"
#include "Support/AppError.h"
#include "Support/Clock.h"
#include "Support/UserSettings.h"
#include "Views/Settings/SettingsViewModel.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <limits>
#include <utility>

namespace purslet {

// What a worker reports while it runs, and the way to tell it to give up.
struct SettingsDataActions::Progress {
    std::size_t total = 0;
    std::atomic<std::size_t> done{0};
    std::atomic<bool> cancelled{false};
};

// A restore written to the store, being taken into the context a slice per event-loop turn.
struct SettingsDataActions::Adoption {
    ModelContext* store = nullptr;
    ModelContext::Replacement replacement;
    std::size_t placed = 0;
};

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The description of whatever an action threw, for the error alert.
QString describe(const std::exception& error) {
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        return q(appError->description());
    return QString::fromLocal8Bit(error.what());
}

QUrl fileUrl(const std::filesystem::path& file) {
    return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}

// The description of what a background job threw, taken on the interface thread.
template <typename T> QString failureOf(JobResult<T>& result) {
    try {
        (void)result.take();
    } catch (const std::exception& error) {
        return describe(error);
    }
    return {};
}

// Thrown on the worker to give up a job whose screen is gone; nobody receives it.
struct Cancelled : std::exception {};

// Records taken into the context per event-loop turn: far below a frame's time.
constexpr std::size_t kAdoptionSlice = 100'000;

} // namespace

SettingsDataActions::SettingsDataActions(SettingsViewModel& screen) : QObject(&screen), m_screen(screen) {
    m_progressPoll.setInterval(50);
    connect(&m_progressPoll, &QTimer::timeout, this, &SettingsDataActions::progressChanged);
    m_adoptionTurn.setInterval(0);
    connect(&m_adoptionTurn, &QTimer::timeout, this, &SettingsDataActions::adoptSlice);
}

SettingsDataActions::~SettingsDataActions() {
    if (m_progress)
        m_progress->cancelled = true;
    // The store holds the restore already: the context must show it too.
    if (m_adoption) {
        while (!m_adoption->store->adoptReplacement(m_adoption->replacement, m_adoption->placed,
                                                    std::numeric_limits<std::size_t>::max())) {
        }
    }
}

void SettingsDataActions::tapExportCSV() {
    m_screen.lightImpact();
    exportCSV();
}

void SettingsDataActions::tapBackup() {
    m_screen.lightImpact();
    exportBackup();
}

void SettingsDataActions::tapRestore() {
    m_screen.lightImpact();
    setImporting(true);
}

void SettingsDataActions::tapDeleteAllExpenses() {
    setConfirmingReset(true);
}

void SettingsDataActions::exportCSV() {
    writeFile(Work::exporting, false, [](const ExchangeSnapshot& snapshot, const FileProgress& progress) {
        return CSVExport::write(snapshot, progress);
    });
}

void SettingsDataActions::exportBackup() {
    writeFile(Work::backingUp, true, [](const ExchangeSnapshot& snapshot, const FileProgress& progress) {
        return Backup::makeFile(snapshot, progress);
    });
}

void SettingsDataActions::exportCSVTo(const QString& location) {
    m_destination = ShareSheet::localPath(location).toStdString();
    exportCSV();
}

void SettingsDataActions::exportBackupTo(const QString& location) {
    m_destination = ShareSheet::localPath(location).toStdString();
    exportBackup();
}

void SettingsDataActions::writeFile(Work work, bool withCategories, FileWriter write) {
    ModelContext* store = m_screen.context();
    const std::filesystem::path destination = std::exchange(m_destination, {});
    if (!store || busy())
        return;
    setBusy(work);
    // A place chosen in the save dialog: the file written is put there (else it is shared).
    if (!destination.empty())
        write = [write = std::move(write), destination](const ExchangeSnapshot& snapshot, const FileProgress& progress) {
            return deliverTo(write(snapshot, progress), destination);
        };
    const bool chosen = !destination.empty();
    // The records are read here, where they live, a slice per turn; the worker writes from
    // plain values.
    whenLoaded([this, withCategories, chosen, write = std::move(write)] {
        snapshots().take(withCategories, [this, chosen, write](ExchangeSnapshot snapshot) {
            startProgress(snapshot.categories.size() + snapshot.expenses.size());
            runInBackground(
                this,
                [snapshot = std::move(snapshot), progress = m_progress, write] {
                    return write(snapshot, [&progress](std::size_t written) { progress->done = written; });
                },
                [this, chosen](JobResult<std::filesystem::path> result) { shareResult(result, chosen); });
        });
    });
}

void SettingsDataActions::shareResult(JobResult<std::filesystem::path>& result, bool chosen) {
    emit progressChanged(); // the last count the worker gave: the whole, when it succeeded
    stopProgress();
    setBusy(Work::none);
    if (result.failed()) {
        m_screen.showError(failureOf(result));
    } else if (chosen) {
        m_savedPath = QDir::toNativeSeparators(QString::fromStdString(result.take().string()));
        emit savedPathChanged();
    } else {
        m_screen.showSheet(SettingsViewModel::SheetKind::Share, 0, fileUrl(result.take()));
    }
}

SlicedSnapshot& SettingsDataActions::snapshots() {
    // Made for the context of the moment: the environment may change.
    ModelContext* store = m_screen.context();
    if (!m_snapshots || &m_snapshots->context() != store) {
        delete m_snapshots;
        m_snapshots = new SlicedSnapshot(*store, this);
    }
    return *m_snapshots;
}

void SettingsDataActions::handleImport(const QString& location) {
    setImporting(false);
    // A file URL from the picker, or a plain path. The desktop grants access to any file the
    // user could pick, so there is no scoped access to request and give up.
    const QString path =
        location.startsWith(QLatin1String("file:")) ? QUrl(location).toLocalFile() : location;
    if (busy())
        return;
    setBusy(Work::reading);
    // Read and checked on a worker: the store is not touched until the user confirms.
    runInBackground(
        this, [file = std::filesystem::path(path.toStdString())] { return Backup::parse(file); },
        [this](JobResult<BackupFile> result) {
            setBusy(Work::none);
            if (result.failed()) {
                m_screen.showError(
                    q(L10n::format("Could not read the backup: %@", failureOf(result).toStdString())));
                return;
            }
            m_pendingRestore = std::make_shared<const BackupFile>(result.take());
            emit pendingRestoreChanged();
            setConfirmingRestore(true);
        });
}

void SettingsDataActions::handleImportError(const QString& description) {
    setImporting(false);
    m_screen.showError(description);
}

void SettingsDataActions::cancelImport() {
    setImporting(false);
}

void SettingsDataActions::restorePending() {
    setConfirmingRestore(false);
    ModelContext* store = m_screen.context();
    if (!m_pendingRestore || !store || busy())
        return;
    setBusy(Work::restoring);
    // The current data is backed up first, so a mistaken restore can be undone by restoring
    // that file; without that backup nothing is replaced.
    const auto replace = [this](std::optional<QString> failure) {
        ModelContext* store = m_screen.context();
        if (!m_pendingRestore || !store || failure)
            setBusy(Work::none);
        if (!m_pendingRestore || !store)
            return;
        if (failure) {
            m_screen.showError(q(L10n::format(
                "Could not back up the current data, so nothing was restored: %@", failure->toStdString())));
            return;
        }
        const BackupFile& file = *m_pendingRestore;
        if (const auto plan = store->beginReplacement(file.categories.size(), file.expenses.size()))
            replaceElsewhere(*store, *plan);
        else
            replaceInPlace(*store);
    };
    // The backup first and the replacement after read every record: both wait for the store.
    whenLoaded([this, replace] {
        if (AutomaticBackupService* service = backups(); service && service->available())
            // The service outlives this screen (a language change rebuilds it): a screen gone
            // by then restores nothing.
            service->backUpNow(
                [guard = QPointer<SettingsDataActions>(this), replace](std::optional<QString> failure) {
                    if (guard)
                        replace(std::move(failure));
                });
        else
            replace(std::nullopt);
    });
}

// A store in memory (or one that cannot take a replacement): the records are replaced here and saved.
void SettingsDataActions::replaceInPlace(ModelContext& store) {
    setBusy(Work::none);
    try {
        store.finishLoading(); // waited for already (whenLoaded): nothing left to merge
        Backup::apply(*m_pendingRestore, store, store.categories(), store.expenses());
    } catch (const std::exception& error) {
        m_screen.showError(
            q(L10n::format("Could not restore the backup: %@", describe(error).toStdString())));
        return;
    }
    restored();
}

// A store on disk: a worker writes the records over it in one transaction on its own
// connection, then this thread takes them into the context in slices. Until the commit nothing
// has changed; a failure leaves the store and the screens as they were.
void SettingsDataActions::replaceElsewhere(ModelContext& store, const ModelContext::ReplacementPlan& plan) {
    setBusy(Work::restoring);
    startProgress(m_pendingRestore->categories.size() + m_pendingRestore->expenses.size());
    runInBackground(
        this,
        [file = m_pendingRestore, plan, progress = m_progress, now = Clock::now()] {
            return Backup::writeReplacement(*file, plan, now, [&progress](std::size_t written) {
                if (progress->cancelled)
                    throw Cancelled();
                progress->done = written;
            });
        },
        [this, context = &store](JobResult<ModelContext::Replacement> result) {
            if (result.failed()) {
                context->endReplacement();
                stopProgress();
                setBusy(Work::none);
                m_screen.showError(
                    q(L10n::format("Could not restore the backup: %@", failureOf(result).toStdString())));
                return;
            }
            emit progressChanged(); // every record written: the bar is full while they are taken in
            m_adoption = std::make_unique<Adoption>(Adoption{context, result.take(), 0});
            m_adoptionTurn.start();
        });
}

void SettingsDataActions::adoptSlice() {
    if (!m_adoption->store->adoptReplacement(m_adoption->replacement, m_adoption->placed, kAdoptionSlice))
        return;
    m_adoptionTurn.stop();
    // The replaced records are detached now: a million of them are freed off this thread.
    auto replaced = std::make_shared<ModelContext::Replacement>(std::move(m_adoption->replacement));
    m_adoption.reset();
    QThreadPool::globalInstance()->start([replaced] {
        replaced->categories = {};
        replaced->expenses = {};
    });
    stopProgress();
    setBusy(Work::none);
    restored();
}

void SettingsDataActions::restored() {
    // A large file's million values are freed off this thread too.
    QThreadPool::globalInstance()->start([file = std::move(m_pendingRestore)]() mutable { file.reset(); });
    m_pendingRestore.reset();
    emit pendingRestoreChanged();
    m_screen.environment()->haptics()->success();
}

void SettingsDataActions::cancelRestore() {
    setConfirmingRestore(false);
}

void SettingsDataActions::reset() {
    setConfirmingReset(false);
    ModelContext* store = m_screen.context();
    if (!store || busy())
        return;
    m_screen.environment()->haptics()->warning();
    setBusy(Work::deleting);
    whenLoaded([this] { deleteAllExpenses(); });
}

void SettingsDataActions::deleteAllExpenses() {
    setBusy(Work::none);
    ModelContext* store = m_screen.context();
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
    m_screen.saveChange();
}

void SettingsDataActions::whenLoaded(std::function<void()> job) {
    const AppEnvironment* environment = m_screen.environment();
    if (!environment || environment->storeLoaded()) {
        job();
        return;
    }
    m_afterLoad = std::move(job);
    emit busyChanged(); // the panel says what it waits for
}

void SettingsDataActions::storeLoaded() {
    const AppEnvironment* environment = m_screen.environment();
    if (!m_afterLoad || !environment || !environment->storeLoaded())
        return;
    const std::function<void()> job = std::move(m_afterLoad);
    m_afterLoad = {};
    emit busyChanged(); // the work's own text now
    job();
}

void SettingsDataActions::cancelReset() {
    setConfirmingReset(false);
}

void SettingsDataActions::openBackupsFolder() {
    if (AutomaticBackupService* service = backups())
        (void)service->openFolder();
}

AutomaticBackupService* SettingsDataActions::backups() const {
    AppEnvironment* environment = m_screen.environment();
    return environment ? environment->automaticBackups() : nullptr;
}

void SettingsDataActions::attach() {
    disconnect(m_storeLoaded);
    disconnect(m_backupsStatus);
    disconnect(m_backupsEnabled);
    // Work waiting for another environment's store is given up before it has begun.
    if (m_afterLoad) {
        m_afterLoad = {};
        setBusy(Work::none);
    }
    if (AppEnvironment* environment = m_screen.environment())
        m_storeLoaded = connect(environment, &AppEnvironment::storeLoadedChanged, this,
                                &SettingsDataActions::storeLoaded);
    if (AutomaticBackupService* service = backups()) {
        m_backupsStatus = connect(service, &AutomaticBackupService::statusChanged, this,
                                  &SettingsDataActions::automaticBackupsChanged);
        m_backupsEnabled = connect(service, &AutomaticBackupService::enabledChanged, this,
                                   &SettingsDataActions::automaticBackupsChanged);
    }
    emit automaticBackupsChanged();
}

bool SettingsDataActions::automaticBackupsAvailable() const {
    const AutomaticBackupService* service = backups();
    return service && service->available();
}

bool SettingsDataActions::automaticBackupsEnabled() const {
    const AutomaticBackupService* service = backups();
    return service && service->enabled();
}

void SettingsDataActions::setAutomaticBackupsEnabled(bool enabled) {
    AutomaticBackupService* service = backups();
    if (!service)
        return;
    if (!service->setEnabled(enabled)) {
        const auto& failure = m_screen.environment()->settings().lastWriteError();
        m_screen.showError(q(L10n::format("Could not save the setting: %@",
                                          failure ? failure->description() : std::string())));
    }
    emit automaticBackupsChanged();
}

QString SettingsDataActions::automaticBackupsStatus() const {
    const AutomaticBackupService* service = backups();
    return service ? service->statusText() : QString();
}

bool SettingsDataActions::automaticBackupsFailed() const {
    const AutomaticBackupService* service = backups();
    return service && service->lastFailed();
}

QUrl SettingsDataActions::pickerFolder() const {
    if (const AutomaticBackupService* service = backups(); service && service->hasBackups())
        return service->folderUrl();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QUrl::fromLocalFile(folder);
}

QStringList SettingsDataActions::pickerFilters() const {
    return {q(L10n::t("JSON files (*.json)"))};
}

QString SettingsDataActions::busyText() const {
    if (m_afterLoad)
        return q(L10n::t("Loading…"));
    switch (m_busy) {
    case Work::exporting:
        return q(L10n::t("Exporting…"));
    case Work::backingUp:
        return q(L10n::t("Creating the backup…"));
    case Work::reading:
        return q(L10n::t("Reading the backup…"));
    case Work::restoring:
        return q(L10n::t("Restoring…"));
    case Work::deleting:
    case Work::none:
        break;
    }
    return {};
}

double SettingsDataActions::progress() const {
    if (!m_progress || m_progress->total == 0)
        return -1;
    return std::min(1.0, double(m_progress->done) / double(m_progress->total));
}

void SettingsDataActions::startProgress(std::size_t total) {
    m_progress = std::make_shared<Progress>();
    m_progress->total = total;
    m_progressPoll.start();
    emit progressChanged();
}

void SettingsDataActions::stopProgress() {
    m_progressPoll.stop();
    m_progress.reset();
    emit progressChanged();
}

void SettingsDataActions::setBusy(Work work) {
    if (m_busy == work)
        return;
    m_busy = work;
    emit busyChanged();
}

void SettingsDataActions::setImporting(bool importing) {
    if (m_importing == importing)
        return;
    m_importing = importing;
    emit isImportingChanged();
}

void SettingsDataActions::setConfirmingRestore(bool confirming) {
    if (m_confirmingRestore == confirming)
        return;
    m_confirmingRestore = confirming;
    emit isConfirmingRestoreChanged();
}

void SettingsDataActions::setConfirmingReset(bool confirming) {
    if (m_confirmingReset == confirming)
        return;
    m_confirmingReset = confirming;
    emit isConfirmingResetChanged();
}

} // namespace purslet
