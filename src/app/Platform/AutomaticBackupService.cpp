#include "Platform/AutomaticBackupService.h"

#include "Exchange/AutomaticBackups.h"
#include "Exchange/Backup.h"
#include "Exchange/ExchangeSnapshot.h"
#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Platform/MemoryRelease.h"
#include "Platform/Scheduler.h"
#include "Platform/WorkerJob.h"
#include "Support/AppError.h"
#include "Support/Clock.h"
#include "Support/UserDirectories.h"
#include "Support/UserSettings.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFutureWatcher>
#include <QString>

#include <algorithm>
#include <ctime>
#include <span>

namespace purslet {

namespace {

// Our own settings keys.
constexpr const char* enabledKey = "automaticBackupsEnabled";
constexpr const char* lastAtKey = "automaticBackupLastAt";
constexpr const char* lastErrorKey = "automaticBackupLastError";
constexpr const char* changedKey = "automaticBackupStoreChanged";
// What in the store's data blocks every backup, once the user was told (the block's kind: a
// block of another kind is told too); cleared by a backup written.
constexpr const char* blockedToldKey = "automaticBackupBlockedTold";

constexpr double secondsPerDay = 86400;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QString describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& error) {
        return q(error.description());
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
    return {};
}

// "09:14" in the local time zone.
QString timeOfDay(Date date) {
    const std::time_t seconds = static_cast<std::time_t>(date.seconds);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return QString::fromLatin1(text);
}

} // namespace

AutomaticBackupService::AutomaticBackupService(ModelContext& context, UserSettings& settings,
                                               Scheduler& scheduler, std::filesystem::path folder,
                                               std::string storeKey, QObject* parent)
    : QObject(parent), m_context(context), m_settings(settings), m_scheduler(scheduler),
      m_folder(std::move(folder)), m_storeKey(std::move(storeKey)), m_snapshot(new SlicedSnapshot(context, this)) {
    if (!available())
        return;
    m_subscription = m_context.subscribe(*this);
}

std::string AutomaticBackupService::key(const char* name) const {
    return m_storeKey.empty() ? std::string(name) : std::string(name) + "." + m_storeKey;
}

void AutomaticBackupService::adoptSharedSchedule(UserSettings& settings, const std::string& storeKey) {
    if (storeKey.empty())
        return;
    for (const char* name : {lastAtKey, changedKey}) {
        const std::string own = std::string(name) + "." + storeKey;
        if (settings.contains(own) || !settings.contains(name))
            continue;
        if (const auto real = settings.real(name))
            (void)settings.setReal(own, *real);
        else if (const auto flag = settings.boolean(name))
            (void)settings.setBoolean(own, *flag);
    }
}

void AutomaticBackupService::start() {
    if (m_started || !available())
        return;
    m_started = true;
    scheduleCheck(startDelayMs);
}

bool AutomaticBackupService::enabled() const {
    return m_settings.boolean(enabledKey).value_or(true);
}

bool AutomaticBackupService::setEnabled(bool on) {
    if (on == enabled())
        return true;
    const bool written = m_settings.setBoolean(enabledKey, on);
    emit enabledChanged();
    if (on)
        scheduleCheck(startDelayMs);
    return written;
}

bool AutomaticBackupService::lastFailed() const {
    return m_settings.string(key(lastErrorKey)).has_value();
}

QString AutomaticBackupService::statusText() const {
    if (const auto failure = m_settings.string(key(lastErrorKey)))
        return q(L10n::format("Last backup failed: %@", *failure));
    const auto lastAt = m_settings.real(key(lastAtKey));
    if (!lastAt)
        return q(L10n::t("No automatic backup yet"));
    const Date last(*lastAt);
    const std::string time = timeOfDay(last).toStdString();
    if (isToday(last))
        return q(L10n::format("Last: today at %@", time));
    if (isYesterday(last))
        return q(L10n::format("Last: yesterday at %@", time));
    return q(L10n::format("Last: %@", mediumDateText(last) + ", " + time));
}

QUrl AutomaticBackupService::folderUrl() const {
    return m_folder.empty() ? QUrl() : QUrl::fromLocalFile(q(m_folder.string()));
}

bool AutomaticBackupService::hasBackups() const {
    return available() && !AutomaticBackups::list(m_folder).empty();
}

bool AutomaticBackupService::openFolder() const {
    if (!available() || createPrivateDirectories(m_folder))
        return false;
    return QDesktopServices::openUrl(folderUrl());
}

void AutomaticBackupService::contextDidChange(const ChangeSet& changes) {
    // A reset alone follows a rollback: the store holds what it held. Records merged by the
    // background load were stored already.
    if ((changes.reset && !changes.replaced) || changes.empty() || changes.onlyLoaded())
        return;
    markChanged();
    scheduleCheck(changeDelayMs);
}

void AutomaticBackupService::markChanged() {
    if (m_busy)
        m_changedDuringWrite = true;
    // A missing flag already reads as changed (see isDue). A recorded "unchanged" is held as
    // changed at once and written in the very next turn: a synced write here held up the turn of
    // the change itself (the first slice of an import's records, the save of an expense), and a
    // write left for later would be lost with a kill or a power cut before it, so that the next
    // automatic backup would miss the change.
    if (!m_settings.boolean(key(changedKey)).value_or(true)) {
        m_settings.setBooleanUnwritten(key(changedKey), true);
        m_scheduler.after(0, this, [this] { (void)m_settings.flush(); });
    }
}

void AutomaticBackupService::scheduleCheck(int delayMs) {
    if (m_checkPending || !m_started)
        return;
    m_checkPending = true;
    m_scheduler.after(delayMs, this, [this] {
        m_checkPending = false;
        (void)m_settings.flush();
        checkSchedule();
    });
}

bool AutomaticBackupService::isDue() const {
    if (m_context.categories().empty() && m_context.expenseCount() == 0)
        return false; // such a backup could not be restored
    if (AutomaticBackups::list(m_folder).empty())
        return true;
    if (!m_settings.boolean(key(changedKey)).value_or(true))
        return false;
    const auto lastAt = m_settings.real(key(lastAtKey));
    // A last backup in the future was dated by a clock that was ahead: it cannot be trusted to
    // be recent, so a backup is due.
    const double now = Clock::now().seconds;
    return !lastAt || now - *lastAt >= secondsPerDay || *lastAt > now;
}

void AutomaticBackupService::checkSchedule() {
    if (!available() || m_busy || !enabled() || !isDue())
        return;
    backUpNow({});
}

void AutomaticBackupService::backUpNow(std::function<void(std::optional<QString>)> done) {
    if (!available()) {
        if (done)
            done(std::nullopt);
        return;
    }
    if (m_busy) {
        // The backup under way may predate what the caller wants kept: make another after it.
        m_next.push_back(std::move(done));
        return;
    }
    m_waiting.push_back(std::move(done));
    setBusy(true);
    m_changedDuringWrite = false;
    // The time of the last slice's records would be as right; the first is what the user asked.
    m_snapshotAt = Clock::now();
    // Where the file holds what the context holds, the worker reads the expenses from it: a
    // copy of a million records would cost a hundred megabytes and a second of the interface
    // thread's turns.
    std::optional<StoreBackup> stored;
    try {
        stored = m_snapshot->takeStored();
    } catch (...) {
        // Not readable by a second connection now: the records are copied instead.
    }
    if (stored) {
        writeInBackground(std::make_shared<StoreBackup>(std::move(*stored)));
        return;
    }
    m_snapshot->take(true, [this](ExchangeSnapshot snapshot) {
        writeInBackground(std::make_shared<ExchangeSnapshot>(std::move(snapshot)));
    });
}

namespace {

// What one write gave: nothing on success; else what failed it, and the data to blame when the
// failure is the data's own.
struct WriteOutcome {
    std::exception_ptr failure;
    std::optional<AutomaticBackups::DataBlocker> blocker;
};

} // namespace

template <class Data> void AutomaticBackupService::writeInBackground(std::shared_ptr<Data> data) {
    const Date at = m_snapshotAt;
    // The blame is found on the worker, which holds the data; texts are made on return.
    QFuture<WriteOutcome> job = QtConcurrent::run(
        [folder = m_folder, data = std::move(data), at](QPromise<WriteOutcome>& promise) mutable {
            WriteOutcome outcome;
            try {
                (void)AutomaticBackups::write(folder, *data, at);
            } catch (const BackupError& error) {
                outcome.failure = std::current_exception();
                try {
                    outcome.blocker = AutomaticBackups::findDataBlocker(*data, error.kind());
                } catch (...) {
                    // The data could not be read again: the failure is told without its cause.
                }
            } catch (...) {
                outcome.failure = std::current_exception();
            }
            // The copy of the records (or the connection reading them) goes now, and its pages with it.
            data.reset();
            releaseFreedMemoryNow();
            promise.addResult(std::move(outcome));
        });
    // A watcher, not a continuation: a job the pool gives up when the app quits ends cancelled,
    // and Qt 6.4 crashes running a cancelled parent's continuation on its context object.
    auto* watcher = new QFutureWatcher<WriteOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, at] {
        watcher->deleteLater();
        const QFuture<WriteOutcome> done = watcher->future();
        if (done.isCanceled() && done.resultCount() == 0)
            return; // given up unstarted: nothing was written, nothing is said
        std::optional<QString> failure;
        std::optional<AutomaticBackups::DataBlocker> blocker;
        if (const std::exception_ptr thrown = failureOf(done)) {
            failure = describe(thrown);
        } else if (done.resultCount() > 0) {
            WriteOutcome outcome = done.result();
            if (outcome.failure) {
                failure = describe(outcome.failure);
                blocker = std::move(outcome.blocker);
            }
        }
        finishWrite(std::move(failure), std::move(blocker), at);
    });
    watcher->setFuture(job);
}

QString AutomaticBackupService::blockedNotice() const {
    if (!m_blocker || m_settings.string(key(blockedToldKey)) == m_blocker->kindName())
        return {};
    return q(m_blocker->description());
}

void AutomaticBackupService::markBlockedNoticeTold() {
    if (blockedNotice().isEmpty())
        return;
    (void)m_settings.setString(key(blockedToldKey), m_blocker->kindName());
    emit blockedNoticeChanged();
}

void AutomaticBackupService::finishWrite(std::optional<QString> failure,
                                         std::optional<AutomaticBackups::DataBlocker> blocker, Date at) {
    const bool blockedBefore = m_blocker.has_value();
    if (failure) {
        (void)m_settings.setString(key(lastErrorKey), failure->toStdString());
        // A failure of the disk or the folder says nothing of the data: a block found before
        // stands until a backup is written.
        if (blocker)
            m_blocker = std::move(blocker);
    } else {
        // One write of the settings file for the whole outcome: each write is synced, and this
        // runs on the interface thread.
        (void)m_settings.apply({{key(lastAtKey), at.seconds},
                                {key(lastErrorKey), std::nullopt},
                                // A change made during the write is not in it: the store stays
                                // changed since its last backup.
                                {key(changedKey), m_changedDuringWrite},
                                // The data no longer blocks backups: a later block is told again.
                                {key(blockedToldKey), std::nullopt}});
        m_blocker.reset();
        emit backupWritten();
    }
    setBusy(false);
    emit statusChanged();
    if (blockedBefore || m_blocker)
        emit blockedNoticeChanged();
    // A change while this one was written (its check found the writer busy) is not in it: it
    // gets a backup of its own, when due.
    if (m_changedDuringWrite)
        scheduleCheck(changeDelayMs);
    std::vector<std::function<void(std::optional<QString>)>> waiting;
    waiting.swap(m_waiting);
    for (auto& done : waiting)
        if (done)
            done(failure);
    if (!m_next.empty() && !m_busy) {
        std::vector<std::function<void(std::optional<QString>)>> next;
        next.swap(m_next);
        for (auto& done : next)
            backUpNow(std::move(done));
    }
}

void AutomaticBackupService::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

} // namespace purslet
