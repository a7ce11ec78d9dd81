#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>

namespace purslet {

class ModelContext;
class SettingsViewModel;
class SlicedSnapshot;

// What the data actions of the settings screen share: the one piece of work that may run at a
// time (its text and its progress bar), the wait for a store still loading, the sliced snapshot
// of the records, and the way a failure reaches the screen's alert. Each action (export,
// backup, restore, delete-all, import) is a small class of its own that goes through this.
class DataWork : public QObject {
    Q_OBJECT

  public:
    explicit DataWork(SettingsViewModel& screen, QObject* parent = nullptr);
    ~DataWork() override;

    [[nodiscard]] SettingsViewModel& screen() const { return m_screen; }
    // The store of the moment (the environment may change), or null.
    [[nodiscard]] ModelContext* store() const;

    // Work is running: the screen shows its text and takes no other work.
    [[nodiscard]] bool busy() const { return m_text != nullptr; }
    // The running work's text (translated when read), or "Loading…" while it waits for the store.
    [[nodiscard]] QString busyText() const;
    // How far the tracked job is, from 0 to 1, where its size is known; -1 otherwise.
    [[nodiscard]] double progress() const;

    // Marks work as running under this string-table key (untranslated); `nullptr` ends it.
    void setBusy(const char* textKey);
    // The progress bar follows `job` (its progress range and value) until untrack() or setBusy(nullptr).
    template <typename T> void track(const QFuture<T>& job) { trackJob(QFuture<void>(job)); }
    void untrack();

    // Runs `job` (the work already marked busy) once every stored expense is in the context:
    // finishing the load here instead would hold up the screen. Meanwhile the
    // work's text says the records are loading; work waiting when the environment changes is
    // given up.
    void whenLoaded(std::function<void()> job);
    // Copies the records a slice per turn, for the store of the moment.
    [[nodiscard]] SlicedSnapshot& snapshots();
    // The screen's environment changed.
    void attach();

    // Where the last file chosen in a save dialog was written (empty before one).
    [[nodiscard]] const QString& savedPath() const { return m_savedPath; }
    void setSavedPath(QString path);

    // The description of what a job threw, for the alert.
    [[nodiscard]] static QString describe(const std::exception_ptr& failure);

  signals:
    void busyChanged();
    void progressChanged();
    void savedPathChanged();

  private:
    void trackJob(const QFuture<void>& job);
    void storeLoaded();

    SettingsViewModel& m_screen;
    const char* m_text = nullptr;
    QFutureWatcher<void> m_progress;
    bool m_tracking = false;
    SlicedSnapshot* m_snapshots = nullptr;
    std::function<void()> m_afterLoad;
    QMetaObject::Connection m_storeLoaded;
    QString m_savedPath;
};

} // namespace purslet
