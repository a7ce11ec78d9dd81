#pragma once

#include "AppEnvironment.h"
#include "Store/ModelContext.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace purslet {

// An alert of the root screen: the start-up alert, the start-up maintenance that could not be
// saved, or that the store's data keeps automatic backups from being made.
struct RootAlert {
    enum class Kind { storeError, expiring, saveFailed, storeNotice, backupsBlocked };
    Kind kind;
    // storeError: the store's error description; saveFailed, storeNotice, backupsBlocked: the message
    std::string errorText;
    std::int64_t daysLeft = 0; // expiring: never negative

    // The store error wins; else a signature with 2 or fewer days left (negative shown as 0).
    [[nodiscard]] static std::optional<RootAlert> decide(const std::optional<std::string>& storeError,
                                                         std::optional<std::int64_t> daysLeft);
    [[nodiscard]] std::string id() const;
    [[nodiscard]] std::string title() const;
    [[nodiscard]] std::string message() const;
};

// State and start-up task of the root screen: the persisted tab, the alert, the maintenance.
class RootViewModel : public QObject, private ContextObserver {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        purslet::AppEnvironment* environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(bool alertShown READ alertShown NOTIFY alertChanged)
    Q_PROPERTY(QString alertId READ alertId NOTIFY alertChanged)
    Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY alertChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertChanged)

  public:
    explicit RootViewModel(QObject* parent = nullptr);
    ~RootViewModel() override;
    RootViewModel(const RootViewModel&) = delete;
    RootViewModel& operator=(const RootViewModel&) = delete;

    [[nodiscard]] AppEnvironment* environment() const { return m_environment; }
    void setEnvironment(AppEnvironment* environment);

    [[nodiscard]] int selectedTab() const { return m_selectedTab; }
    // Persists the tab (a moment later: see m_tabWrite); a change after start-up plays a
    // selection haptic.
    void setSelectedTab(int tab);

    [[nodiscard]] bool alertShown() const { return m_alert.has_value(); }
    [[nodiscard]] QString alertId() const;
    [[nodiscard]] QString alertTitle() const;
    [[nodiscard]] QString alertMessage() const;

    // The start-up task: tab reset under "-ui-testing", the alert, then migrateAmounts,
    // seedIfNeeded and migrateCategories. Maintenance that cannot be saved is dropped from the
    // context (the screens show what is stored), with the error haptic and an alert saying why,
    // shown after the start-up alert when there is one.
    Q_INVOKABLE void start();
    // Closing the alert in any way; a waiting alert follows.
    Q_INVOKABLE void dismissAlert();

  signals:
    void environmentChanged();
    void selectedTabChanged();
    void alertChanged();

  private:
    // Waits for the background load: the amounts' migration needs every record, and a store
    // found damaged past its first months is shown as an unreadable store is.
    void contextDidChange(const ChangeSet& changes) override;
    // The notice the end of the load stands for when it comes without one.
    [[nodiscard]] static ChangeSet loadedNotice();
    void migrateAmountsAndSave();
    void showAlert(RootAlert alert);
    // Queues the automatic backups' notice when there is one the user was not told yet.
    void showBackupsBlocked();
    // The alert just shown is the backups' notice: it is not told again.
    void alertPresented();
    void writeSelectedTab();

    QPointer<AppEnvironment> m_environment;
    ContextSubscription m_loading;
    QMetaObject::Connection m_loadFinished;
    int m_selectedTab = 0;
    bool m_started = false;
    std::optional<RootAlert> m_alert;
    // Alerts waiting for the one shown, in the order they came.
    std::deque<RootAlert> m_nextAlerts;
    QMetaObject::Connection m_backupsBlocked;
    // The settings file takes a change of tab (and is synced to disk) a moment after it, once
    // for several in a row: the newly shown tab's first frame does not wait for the disk. The
    // settings read the new tab at once.
    QTimer m_tabWrite;
};

} // namespace purslet
