#pragma once

#include "Exchange/Backup.h"
#include "Platform/SafetyBackup.h"
#include "Platform/SlicedTask.h"
#include "Store/StoreReplacement.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace purslet {

class DataWork;

// "Restore…": pick a file, read and check it on a worker, wait for the user's confirmation,
// back up the current data, then replace the store's content. A store on disk is written over
// on a worker (StoreReplacement: saves wait meanwhile, under the job's lease) and the records
// are taken into the context in slices; a store in memory is replaced here and saved.
class RestoreAction : public QObject {
    Q_OBJECT

  public:
    // Writes of other record types' tables made with a restore, in its transaction: given the
    // file, what to write (clear the tables, write the file's rows). Empty: none.
    using AlsoWrite = std::function<StoreWrite(const BackupFile&)>;

    RestoreAction(DataWork& work, QObject* parent);
    // A restore still being written is given up (nothing changes, saves work again); one whose
    // write has committed is taken into the context first, so the context shows what is stored.
    ~RestoreAction() override;

    void tap();
    // The picker's result: a file location (a file URL or a path), parsed and checked; a valid
    // backup waits for confirmation, anything else shows "Could not read the backup: %@".
    void handleImport(const QString& location);
    void handleImportError(const QString& description);
    void cancelImport();
    // Replaces the store's content with the pending backup ("Restore" in the dialog).
    void restorePending();
    // "Cancel" in the restore dialog: the parsed file stays pending.
    void cancelRestore();

    void setAlsoWrite(AlsoWrite alsoWrite) { m_alsoWrite = std::move(alsoWrite); }

    [[nodiscard]] bool isImporting() const { return m_importing; }
    [[nodiscard]] bool isConfirmingRestore() const { return m_confirmingRestore; }
    [[nodiscard]] const BackupFile* pendingRestore() const { return m_pendingRestore.get(); }
    // The question asked when the backup of the current data cannot be made.
    [[nodiscard]] SafetyBackup* safetyBackup() { return &m_safety; }

  signals:
    void isImportingChanged();
    void isConfirmingRestoreChanged();
    void pendingRestoreChanged();

  private:
    void replace(bool goOn);
    void replaceInPlace(ModelContext& store);
    void replaceElsewhere(ModelContext& store, StoreReplacement::Started started);
    void adopt();
    void adopted();
    void restored();
    void setImporting(bool importing);
    void setConfirmingRestore(bool confirming);

    DataWork& m_work;
    bool m_importing = false;
    bool m_confirmingRestore = false;
    // Shared with the worker that writes a restore, which must not copy a million records.
    std::shared_ptr<const BackupFile> m_pendingRestore;
    AlsoWrite m_alsoWrite;
    SafetyBackup m_safety;
    QFuture<std::shared_ptr<const BackupFile>> m_read;
    QFuture<void> m_write;
    ModelContext* m_store = nullptr; // the store being replaced
    // Set by the worker once its transaction has committed (read after the job has finished).
    std::shared_ptr<std::optional<StoreReplacement::Written>> m_written;
    SlicedTask m_adoption;
    bool m_closing = false;
};

} // namespace purslet
