#include "Views/Settings/SettingsDataActions.h"

#include "Platform/AutomaticBackupService.h"
#include "Platform/BackgroundJob.h"
#include "Platform/SlicedSnapshot.h"
#include "Store/ModelContext.h"
#include "Support/AppError.h"
#include "Support/Exchange/CSVExport.h"
#include "Support/Exchange/ExchangeSnapshot.h"
#include "Support/Localization/L10n.h"
#include "Support/UserSettings.h"
#include "Views/Settings/SettingsViewModel.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

namespace purslet {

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

} // namespace

SettingsDataActions::SettingsDataActions(SettingsViewModel& screen) : QObject(&screen), m_screen(screen) {}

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
    ModelContext* store = m_screen.context();
    if (!store || busy())
        return;
    setBusy(Work::exporting);
    // The records are read here, where they live, a slice per turn; the worker writes from
    // plain values.
    snapshots().take(false, [this](ExchangeSnapshot snapshot) {
        runInBackground(
            this, [snapshot = std::move(snapshot)] { return CSVExport::write(snapshot); },
            [this](JobResult<std::filesystem::path> result) { shareResult(result); });
    });
}

void SettingsDataActions::exportBackup() {
    ModelContext* store = m_screen.context();
    if (!store || busy())
        return;
    setBusy(Work::backingUp);
    snapshots().take(true, [this](ExchangeSnapshot snapshot) {
        runInBackground(
            this, [snapshot = std::move(snapshot)] { return Backup::makeFile(snapshot); },
            [this](JobResult<std::filesystem::path> result) { shareResult(result); });
    });
}

void SettingsDataActions::shareResult(JobResult<std::filesystem::path>& result) {
    setBusy(Work::none);
    if (result.failed())
        m_screen.showError(failureOf(result));
    else
        m_screen.showSheet(SettingsViewModel::SheetKind::Share, 0, fileUrl(result.take()));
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
            m_pendingRestore = result.take();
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
        setBusy(Work::none);
        ModelContext* store = m_screen.context();
        if (!m_pendingRestore || !store)
            return;
        if (failure) {
            m_screen.showError(q(L10n::format(
                "Could not back up the current data, so nothing was restored: %@", failure->toStdString())));
            return;
        }
        try {
            Backup::apply(*m_pendingRestore, *store, store->categories(), store->expenses());
        } catch (const std::exception& error) {
            m_screen.showError(
                q(L10n::format("Could not restore the backup: %@", describe(error).toStdString())));
            return;
        }
        m_pendingRestore.reset();
        emit pendingRestoreChanged();
        m_screen.environment()->haptics()->success();
    };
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
}

void SettingsDataActions::cancelRestore() {
    setConfirmingRestore(false);
}

void SettingsDataActions::reset() {
    setConfirmingReset(false);
    ModelContext* store = m_screen.context();
    if (!store)
        return;
    m_screen.environment()->haptics()->warning();
    // Removing records changes the live list: walk a copy, and merge the removals in one pass.
    const std::vector<ExpenseRef> expenses = store->expenses();
    {
        const ModelContext::Batch batch(*store);
        for (const ExpenseRef& expense : expenses)
            store->remove(expense);
    }
    m_screen.saveChange();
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
    disconnect(m_backupsStatus);
    disconnect(m_backupsEnabled);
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
    switch (m_busy) {
    case Work::exporting:
        return q(L10n::t("Exporting…"));
    case Work::backingUp:
        return q(L10n::t("Creating the backup…"));
    case Work::reading:
        return q(L10n::t("Reading the backup…"));
    case Work::restoring:
        return q(L10n::t("Restoring…"));
    case Work::none:
        break;
    }
    return {};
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
