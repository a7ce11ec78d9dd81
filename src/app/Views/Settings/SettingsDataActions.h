#pragma once

#include "Exchange/Backup.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace purslet {

class AutomaticBackupService;
class SlicedSnapshot;
template <typename T> class JobResult;
class SettingsViewModel;

// The settings screen's data section: CSV export and backup (offered through the share sheet),
// the two-step restore (pick and check, then confirm and replace) and deleting all expenses
// after a confirmation. Every failure ends in the screen's one error alert.
class SettingsDataActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of SettingsViewModel")
    Q_PROPERTY(bool isImporting READ isImporting NOTIFY isImportingChanged)
    Q_PROPERTY(bool isConfirmingRestore READ isConfirmingRestore NOTIFY isConfirmingRestoreChanged)
    Q_PROPERTY(bool isConfirmingReset READ isConfirmingReset NOTIFY isConfirmingResetChanged)
    Q_PROPERTY(bool hasPendingRestore READ hasPendingRestore NOTIFY pendingRestoreChanged)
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
    // A restore still being written is given up (nothing changes); one being taken into the
    // context is finished first.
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

    [[nodiscard]] bool isImporting() const { return m_importing; }
    [[nodiscard]] bool isConfirmingRestore() const { return m_confirmingRestore; }
    [[nodiscard]] bool isConfirmingReset() const { return m_confirmingReset; }
    [[nodiscard]] bool hasPendingRestore() const { return m_pendingRestore != nullptr; }
    [[nodiscard]] const BackupFile* pendingRestore() const { return m_pendingRestore.get(); }
    [[nodiscard]] bool busy() const { return m_busy != Work::none; }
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
    [[nodiscard]] const QString& savedPath() const { return m_savedPath; }
    // The screen's environment changed: follow its automatic backups.
    void attach();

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
    enum class Work { none, exporting, backingUp, reading, restoring, deleting };
    struct Progress;
    struct Adoption;
    void setBusy(Work work);
    // Runs `job` (the work already marked busy) once every stored expense is in the context:
    // finishing the load here instead would hold up the screen. Meanwhile the
    // work panel says the records are loading; a screen gone by then runs nothing.
    void whenLoaded(std::function<void()> job);
    void storeLoaded();
    void deleteAllExpenses();
    void startProgress(std::size_t total);
    void stopProgress();
    void replaceInPlace(ModelContext& store);
    void replaceElsewhere(ModelContext& store, const ModelContext::ReplacementPlan& plan);
    void adoptSlice();
    void restored();
    [[nodiscard]] AutomaticBackupService* backups() const;
    [[nodiscard]] SlicedSnapshot& snapshots();
    using FileProgress = std::function<void(std::size_t)>;
    using FileWriter = std::function<std::filesystem::path(const ExchangeSnapshot&, const FileProgress&)>;
    // Export and backup: a snapshot of the records (with the categories or not), written to a
    // new file by `write` on a worker, the bar counting the records it has written.
    void writeFile(Work work, bool withCategories, FileWriter write);
    void shareResult(JobResult<std::filesystem::path>& result, bool chosen);
    void setImporting(bool importing);
    void setConfirmingRestore(bool confirming);
    void setConfirmingReset(bool confirming);

    SettingsViewModel& m_screen;
    std::filesystem::path m_destination; // the next file write's, chosen in the save dialog
    QString m_savedPath;
    bool m_importing = false;
    bool m_confirmingRestore = false;
    bool m_confirmingReset = false;
    // Shared with the worker that writes a restore, which must not copy a million records.
    std::shared_ptr<const BackupFile> m_pendingRestore;
    Work m_busy = Work::none;
    std::shared_ptr<Progress> m_progress; // the running job's, read by m_progressPoll
    QTimer m_progressPoll;
    std::unique_ptr<Adoption> m_adoption; // a written restore being taken into the context
    QTimer m_adoptionTurn;
    SlicedSnapshot* m_snapshots = nullptr;
    std::function<void()> m_afterLoad; // the work waiting for the store (see whenLoaded)
    QMetaObject::Connection m_storeLoaded;
    QMetaObject::Connection m_backupsStatus;
    QMetaObject::Connection m_backupsEnabled;
};

} // namespace purslet
