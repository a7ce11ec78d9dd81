#pragma once

#include "Exchange/Backup.h"
#include "Platform/SafetyBackup.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace purslet {

class AutomaticBackupService;
class BackupAction;
class DataWork;
class DeleteAllAction;
class ExportCSVAction;
class RestoreAction;
class SafetyBackup;
class SettingsViewModel;

// The settings screen's data section, as QML sees it: CSV export and backup (offered through
// the share sheet), the two-step restore (pick and check, then confirm and replace), deleting
// all expenses after a confirmation, and the automatic backups' switch and status. Each action
// is a class of its own (ExportCSVAction, BackupAction, RestoreAction, DeleteAllAction) sharing
// one DataWork (the running work, its progress, the wait for the store). Every failure ends in
// the screen's one error alert.
class SettingsDataActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of SettingsViewModel")
    Q_PROPERTY(bool isImporting READ isImporting NOTIFY isImportingChanged)
    Q_PROPERTY(bool isConfirmingRestore READ isConfirmingRestore NOTIFY isConfirmingRestoreChanged)
    Q_PROPERTY(bool isConfirmingReset READ isConfirmingReset NOTIFY isConfirmingResetChanged)
    Q_PROPERTY(bool hasPendingRestore READ hasPendingRestore NOTIFY pendingRestoreChanged)
    // Asked when the backup written before a restore cannot be made.
    Q_PROPERTY(purslet::SafetyBackup* restoreSafety READ restoreSafety CONSTANT)
    // Export, backup or restore work is running: the screen shows its progress and takes no changes.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString busyText READ busyText NOTIFY busyChanged)
    // How far the work is, from 0 to 1, where its size is known; -1 otherwise.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    // Where the restore picker starts: the automatic backups folder when it holds backups, else
    // the documents folder (else home); and the picker's one filter.
    Q_PROPERTY(QUrl pickerFolder READ pickerFolder NOTIFY isImportingChanged)
    Q_PROPERTY(QStringList pickerFilters READ pickerFilters CONSTANT)
    Q_PROPERTY(bool automaticBackupsAvailable READ automaticBackupsAvailable NOTIFY automaticBackupsChanged)
    Q_PROPERTY(bool automaticBackupsEnabled READ automaticBackupsEnabled WRITE setAutomaticBackupsEnabled
                   NOTIFY automaticBackupsChanged)
    Q_PROPERTY(QString automaticBackupsStatus READ automaticBackupsStatus NOTIFY automaticBackupsChanged)
    Q_PROPERTY(bool automaticBackupsFailed READ automaticBackupsFailed NOTIFY automaticBackupsChanged)
    // Where the last export or backup chosen in the save dialog was written (empty before one).
    Q_PROPERTY(QString savedPath READ savedPath NOTIFY savedPathChanged)

  public:
    explicit SettingsDataActions(SettingsViewModel& screen);
    // A restore still being written is given up (nothing changes); one written already is
    // taken into the context first.
    ~SettingsDataActions() override;

    // The rows of the data section.
    Q_INVOKABLE void tapExportCSV();
    Q_INVOKABLE void tapBackup();
    Q_INVOKABLE void tapRestore();
    Q_INVOKABLE void tapDeleteAllExpenses();

    // Writes the CSV file and offers it for sharing; a failure shows its description.
    Q_INVOKABLE void exportCSV();
    // Writes the backup file and offers it for sharing; a failure shows its description.
    Q_INVOKABLE void exportBackup();
    // The save dialog's choice: the CSV file or the backup written there (the dialog or the
    // screen asked before replacing a file); "Saved to …" follows, or the alert says why not.
    Q_INVOKABLE void exportCSVTo(const QString& location);
    Q_INVOKABLE void exportBackupTo(const QString& location);
    // The picker's result: a file location (a file URL or a path), parsed and checked; a valid
    // backup waits for confirmation, anything else shows "Could not read the backup: %@".
    Q_INVOKABLE void handleImport(const QString& location);
    // The picker failed with this description.
    Q_INVOKABLE void handleImportError(const QString& description);
    // The picker was closed without a file (or could not be shown).
    Q_INVOKABLE void cancelImport();
    // Replaces the store's content with the pending backup ("Restore" in the dialog).
    Q_INVOKABLE void restorePending();
    // "Cancel" in the restore dialog: the parsed file stays pending.
    Q_INVOKABLE void cancelRestore();
    // Deletes every expense ("Delete" in the dialog); categories stay. A deletion that cannot be
    // saved leaves every record as stored and shows why.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void cancelReset();
    // Opens the automatic backups folder in the file manager.
    Q_INVOKABLE void openBackupsFolder();

    [[nodiscard]] bool isImporting() const;
    [[nodiscard]] bool isConfirmingRestore() const;
    [[nodiscard]] bool isConfirmingReset() const;
    [[nodiscard]] bool hasPendingRestore() const { return pendingRestore() != nullptr; }
    [[nodiscard]] const BackupFile* pendingRestore() const;
    [[nodiscard]] SafetyBackup* restoreSafety() const;
    [[nodiscard]] bool busy() const;
    [[nodiscard]] QString busyText() const;
    [[nodiscard]] double progress() const;
    [[nodiscard]] QUrl pickerFolder() const;
    [[nodiscard]] QStringList pickerFilters() const;
    [[nodiscard]] bool automaticBackupsAvailable() const;
    [[nodiscard]] bool automaticBackupsEnabled() const;
    // A choice that cannot be written is shown in the alert.
    void setAutomaticBackupsEnabled(bool enabled);
    [[nodiscard]] QString automaticBackupsStatus() const;
    [[nodiscard]] bool automaticBackupsFailed() const;
    [[nodiscard]] QString savedPath() const;
    // The screen's environment changed: follow its automatic backups.
    void attach();

    // The actions, for the features that add writes of their own tables to them.
    [[nodiscard]] RestoreAction& restore() const { return *m_restore; }
    [[nodiscard]] DeleteAllAction& deleteAll() const { return *m_deleteAll; }

  signals:
    void isImportingChanged();
    void isConfirmingRestoreChanged();
    void isConfirmingResetChanged();
    void pendingRestoreChanged();
    void busyChanged();
    void progressChanged();
    void automaticBackupsChanged();
    void savedPathChanged();

  private:
    [[nodiscard]] AutomaticBackupService* backups() const;

    SettingsViewModel& m_screen;
    // Declared first: the actions use it until they are gone.
    std::unique_ptr<DataWork> m_work;
    std::unique_ptr<ExportCSVAction> m_exportCSV;
    std::unique_ptr<BackupAction> m_backup;
    std::unique_ptr<RestoreAction> m_restore;
    std::unique_ptr<DeleteAllAction> m_deleteAll;
    QMetaObject::Connection m_backupsStatus;
    QMetaObject::Connection m_backupsEnabled;
};

} // namespace purslet
