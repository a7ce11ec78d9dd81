/*
 * Gives QML a single object for the data section and forwards its calls to four actions that share
 * one DataWork. State stays in those objects: getters read through to them, and their change
 * signals are re-emitted here. A restore takes two calls, handleImport() to load a file and
 * restorePending() to replace the data, with the pending file held by the restore action in
 * between. Automatic backups belong to the environment instead, so attach() has to run whenever
 * that changes.
 */
#include "Views/Settings/SettingsDataActions.h"

#include "Localization/L10n.h"
#include "Platform/AutomaticBackupService.h"
#include "Platform/ShareSheet.h"
#include "Support/UserSettings.h"
#include "Views/Settings/DataWork.h"
#include "Views/Settings/DeleteAllAction.h"
#include "Views/Settings/FileWriteAction.h"
#include "Views/Settings/RestoreAction.h"
#include "Views/Settings/SettingsViewModel.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace purslet {

// DataWork is built first because each action takes a reference to it; members are initialised in
// the order the header declares them, so that order matters. The actions get no QObject parent,
// which leaves the unique_ptrs as their only owners.
SettingsDataActions::SettingsDataActions(SettingsViewModel& screen)
    : QObject(&screen), m_screen(screen), m_work(std::make_unique<DataWork>(screen)),
      m_exportCSV(std::make_unique<ExportCSVAction>(*m_work, nullptr)),
      m_backup(std::make_unique<BackupAction>(*m_work, nullptr)),
      m_restore(std::make_unique<RestoreAction>(*m_work, nullptr)),
      m_deleteAll(std::make_unique<DeleteAllAction>(*m_work, nullptr)) {
    // Also announces busyText, which shares this notify signal.
    connect(m_work.get(), &DataWork::busyChanged, this, &SettingsDataActions::busyChanged);
    connect(m_work.get(), &DataWork::progressChanged, this, &SettingsDataActions::progressChanged);
    connect(m_work.get(), &DataWork::savedPathChanged, this, &SettingsDataActions::savedPathChanged);
    connect(m_restore.get(), &RestoreAction::isImportingChanged, this,
            &SettingsDataActions::isImportingChanged);
    connect(m_restore.get(), &RestoreAction::isConfirmingRestoreChanged, this,
            &SettingsDataActions::isConfirmingRestoreChanged);
    connect(m_restore.get(), &RestoreAction::pendingRestoreChanged, this,
            &SettingsDataActions::pendingRestoreChanged);
    connect(m_deleteAll.get(), &DeleteAllAction::isConfirmingChanged, this,
            &SettingsDataActions::isConfirmingResetChanged);
}

SettingsDataActions::~SettingsDataActions() {
    // The actions first, while the work they share is still there.
    m_deleteAll.reset();
    // This can do more than free memory: a restore whose write has committed is first taken into
    // the context.
    m_restore.reset();
    m_backup.reset();
    m_exportCSV.reset();
}

// The haptic belongs to the tap only; exportCSV() can be called without it.
void SettingsDataActions::tapExportCSV() {
    m_screen.lightImpact();
    exportCSV();
}

void SettingsDataActions::tapBackup() {
    m_screen.lightImpact();
    exportBackup();
}

void SettingsDataActions::tapRestore() {
    m_restore->tap();
}

void SettingsDataActions::tapDeleteAllExpenses() {
    m_deleteAll->tap();
}

void SettingsDataActions::exportCSV() {
    m_exportCSV->run();
}

void SettingsDataActions::exportBackup() {
    m_backup->run();
}

void SettingsDataActions::exportCSVTo(const QString& location) {
    // With a path the file is written there; without one, as in exportCSV(), it is offered for
    // sharing.
    m_exportCSV->run(ShareSheet::localPath(location).toStdString());
}

void SettingsDataActions::exportBackupTo(const QString& location) {
    m_backup->run(ShareSheet::localPath(location).toStdString());
}

QString SettingsDataActions::savedPath() const {
    return m_work->savedPath();
}

void SettingsDataActions::handleImport(const QString& location) {
    m_restore->handleImport(location);
}

void SettingsDataActions::handleImportError(const QString& description) {
    m_restore->handleImportError(description);
}

void SettingsDataActions::cancelImport() {
    m_restore->cancelImport();
}

void SettingsDataActions::restorePending() {
    m_restore->restorePending();
}

void SettingsDataActions::cancelRestore() {
    m_restore->cancelRestore();
}

void SettingsDataActions::reset() {
    m_deleteAll->confirm();
}

void SettingsDataActions::cancelReset() {
    m_deleteAll->cancel();
}

bool SettingsDataActions::isImporting() const {
    return m_restore->isImporting();
}

bool SettingsDataActions::isConfirmingRestore() const {
    return m_restore->isConfirmingRestore();
}

bool SettingsDataActions::isConfirmingReset() const {
    return m_deleteAll->isConfirming();
}

SafetyBackup* SettingsDataActions::restoreSafety() const {
    return m_restore->safetyBackup();
}

// The pointer is borrowed from the restore action, which holds the file; null means nothing is
// pending.
const BackupFile* SettingsDataActions::pendingRestore() const {
    return m_restore->pendingRestore();
}

bool SettingsDataActions::busy() const {
    return m_work->busy();
}

QString SettingsDataActions::busyText() const {
    return m_work->busyText();
}

double SettingsDataActions::progress() const {
    return m_work->progress();
}

void SettingsDataActions::openBackupsFolder() {
    if (AutomaticBackupService* service = backups())
        (void)service->openFolder();
}

// Looked up on each call rather than stored, so a changed environment is seen at once. Null
// without an environment or a service, which each caller checks for.
AutomaticBackupService* SettingsDataActions::backups() const {
    AppEnvironment* environment = m_screen.environment();
    return environment ? environment->automaticBackups() : nullptr;
}

void SettingsDataActions::attach() {
    // The old connections go first; otherwise a replaced service would keep signalling here, and
    // attaching twice to the same one would signal twice. Disconnecting a connection that was
    // never made does nothing.
    disconnect(m_backupsStatus);
    disconnect(m_backupsEnabled);
    m_work->attach();
    if (AutomaticBackupService* service = backups()) {
        m_backupsStatus = connect(service, &AutomaticBackupService::statusChanged, this,
                                  &SettingsDataActions::automaticBackupsChanged);
        m_backupsEnabled = connect(service, &AutomaticBackupService::enabledChanged, this,
                                   &SettingsDataActions::automaticBackupsChanged);
    }
    // Sent even when there is no service, since the properties then have to fall back to false and
    // empty text.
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
        // The environment cannot be null here, because backups() has just found the service
        // through it.
        const auto& failure = m_screen.environment()->settings().lastWriteError();
        m_screen.showError(QString::fromStdString(L10n::format(
            "Could not save the setting: %@", failure ? failure->description() : std::string())));
    }
    // Sent after a failure too, so the switch in the view reads the service's actual state again
    // instead of keeping the position the user gave it.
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
    // The property is notified by isImportingChanged, so bindings read the folder again when the
    // picker opens and backups made since then count.
    if (const AutomaticBackupService* service = backups(); service && service->hasBackups())
        return service->folderUrl();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The empty test is needed on its own: QDir takes an empty path as the current directory,
    // which would pass exists().
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QUrl::fromLocalFile(folder);
}

QStringList SettingsDataActions::pickerFilters() const {
    // The pattern is part of the localised text, so a translation has to keep "(*.json)" intact.
    return {QString::fromStdString(L10n::t("JSON files (*.json)"))};
}

} // namespace purslet
