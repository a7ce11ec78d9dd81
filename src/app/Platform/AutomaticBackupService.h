#pragma once

#include "Exchange/AutomaticBackups.h"
#include "Exchange/ExchangeSnapshot.h"
#include "Platform/SlicedSnapshot.h"
#include "Store/ModelContext.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace purslet {

class Scheduler;
class UserSettings;

// Writes the automatic backups: when the store has changed since the last one and that one is
// at least a day old (or there is none), a backup is written a moment after start-up or after
// a change, from a snapshot taken on the interface thread and written on a worker. A failure
// is remembered for the settings line; one the store's own data causes (every later backup
// fails alike) is also told once in the window (blockedNotice), per store, until a backup is
// written again.
class AutomaticBackupService : public QObject, public ContextObserver {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the app")
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(bool lastFailed READ lastFailed NOTIFY statusChanged)
    Q_PROPERTY(QUrl folderUrl READ folderUrl CONSTANT)

  public:
    // The wait after start-up (past the first frame) and after a change (a burst of changes
    // gives one check) before a due backup is written.
    static constexpr int startDelayMs = 1500;
    static constexpr int changeDelayMs = 5000;

    // `folder` empty: no automatic backups (a store kept in memory).
    AutomaticBackupService(ModelContext& context, UserSettings& settings, Scheduler& scheduler,
                           std::filesystem::path folder, QObject* parent = nullptr)
        : AutomaticBackupService(context, settings, scheduler, std::move(folder), {}, parent) {}
    // `storeKey`: the store's identity, which keys its own schedule in the settings (empty: the
    // unkeyed names).
    AutomaticBackupService(ModelContext& context, UserSettings& settings, Scheduler& scheduler,
                           std::filesystem::path folder, std::string storeKey, QObject* parent = nullptr);

    // The main store takes over the schedule kept before each store had its own (the last
    // backup's time, the changed mark) unless it has its own already.
    static void adoptSharedSchedule(UserSettings& settings, const std::string& storeKey);

    [[nodiscard]] bool available() const { return !m_folder.empty(); }
    [[nodiscard]] bool enabled() const;
    // Turns the backups on or off; false when the choice could not be written (lastWriteError).
    bool setEnabled(bool enabled);
    [[nodiscard]] bool busy() const { return m_busy; }
    // "Last: today at 09:14", "Last backup failed: …", or that none was made yet.
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] bool lastFailed() const;
    [[nodiscard]] QUrl folderUrl() const;
    [[nodiscard]] const std::filesystem::path& folder() const { return m_folder; }
    // Whether the folder holds at least one automatic backup.
    [[nodiscard]] bool hasBackups() const;

    // Starts the schedule: the start-up check runs startDelayMs later. The app calls it once the
    // window has drawn its first frame, so a due backup never delays that frame.
    void start();

    // Opens the backups folder in the file manager (creating it when missing).
    Q_INVOKABLE bool openFolder() const;

    // Writes a backup of the current data now, whatever the schedule (before a restore). `done`
    // runs on the interface thread with the failure's description, or none on success.
    void backUpNow(std::function<void(std::optional<QString> failure)> done);
    // The backups carry these recurring rules (see SlicedSnapshot::setRecurring).
    void setRecurring(const RuleRepository* rules) { m_snapshot->setRecurring(rules); }
    // And these budgets (see SlicedSnapshot::setBudgets).
    void setBudgets(const BudgetBook* budgets) { m_snapshot->setBudgets(budgets); }

    // Why no automatic backup can be made of this store, naming the data that blocks it, while
    // the user has not been told yet; empty otherwise.
    [[nodiscard]] QString blockedNotice() const;
    // The window shows the notice: it is not told again for this store (not at the next start
    // either) until a backup has been written, or the data blocks backups in another way.
    void markBlockedNoticeTold();

    // Runs the schedule's check now (the scheduler calls it; tests may too).
    Q_INVOKABLE void checkSchedule();

    void contextDidChange(const ChangeSet& changes) override;

  signals:
    void enabledChanged();
    void busyChanged();
    void statusChanged();
    // A backup was written (automatic or before a restore).
    void backupWritten();
    // blockedNotice() changed.
    void blockedNoticeChanged();

  private:
    [[nodiscard]] bool isDue() const;
    [[nodiscard]] std::string key(const char* name) const;
    void scheduleCheck(int delayMs);
    void setBusy(bool busy);
    void markChanged();
    // Writes `data` (an ExchangeSnapshot or a StoreBackup) on a worker; finishWrite follows.
    template <class Data> void writeInBackground(std::shared_ptr<Data> data);
    void finishWrite(std::optional<QString> failure, std::optional<AutomaticBackups::DataBlocker> blocker,
                     Date at);

    ModelContext& m_context;
    UserSettings& m_settings;
    Scheduler& m_scheduler;
    std::filesystem::path m_folder;
    std::string m_storeKey;
    ContextSubscription m_subscription;
    bool m_busy = false;
    bool m_checkPending = false;
    bool m_changedDuringWrite = false;
    bool m_started = false;
    SlicedSnapshot* m_snapshot;
    Date m_snapshotAt;
    std::optional<AutomaticBackups::DataBlocker> m_blocker;
    // Callers waiting for the backup being made, and for one after it (asked for meanwhile).
    std::vector<std::function<void(std::optional<QString>)>> m_waiting;
    std::vector<std::function<void(std::optional<QString>)>> m_next;
};

} // namespace purslet
