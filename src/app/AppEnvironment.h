#pragma once

#include "Platform/AutomaticBackupService.h"
#include "Platform/DayFollower.h"
#include "Platform/HapticsPlayer.h"
#include "Platform/LanguageStoreObject.h"
#include "Platform/Scheduler.h"
#include "Platform/StoreLoading.h"
#include "Views/Budgets/BudgetCenter.h"

#include <QObject>
#include <QTimer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace purslet {

class ModelContext;
class RuleRepository;
class RecurringCatchUp;
struct ArrivalResult;
class UserSettings;

// Everything a screen needs from the app, built once by PursletApp (or by the test harness)
// and handed to the root item; every view model takes it as its `environment` property.
class AppEnvironment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the app")
    Q_PROPERTY(purslet::LanguageStoreObject* language READ language CONSTANT)
    Q_PROPERTY(purslet::HapticsPlayer* haptics READ haptics CONSTANT)
    Q_PROPERTY(purslet::AutomaticBackupService* automaticBackups READ automaticBackups CONSTANT)
    Q_PROPERTY(purslet::BudgetCenter* budgets READ budgets CONSTANT)
    Q_PROPERTY(bool hasStoreError READ hasStoreError CONSTANT)
    Q_PROPERTY(QString storeError READ storeError CONSTANT)
    Q_PROPERTY(bool uiTesting READ uiTesting CONSTANT)
    Q_PROPERTY(double selectedMonth READ selectedMonth WRITE setSelectedMonth NOTIFY selectedMonthChanged)
    // Every stored expense is in the context (see StoreLoading).
    Q_PROPERTY(bool storeLoaded READ storeLoaded NOTIFY storeLoadedChanged)
    // How many recurring expenses the last arrival added, until its banner is answered.
    Q_PROPERTY(int recurringAdded READ recurringAdded NOTIFY recurringAddedChanged)
    Q_PROPERTY(QString recurringAddedText READ recurringAddedText NOTIFY recurringAddedChanged)
    // The folder of the store file (empty for a store kept in memory).
    Q_PROPERTY(QString dataFolder READ dataFolder CONSTANT)
    // Why the last catch-up of recurring expenses (or its Undo) could not be saved, until the
    // window's alert is closed; empty when nothing failed.
    Q_PROPERTY(QString recurringError READ recurringError NOTIFY recurringErrorChanged)
    Q_PROPERTY(QString recurringErrorTitle READ recurringErrorTitle NOTIFY recurringErrorChanged)

  public:
    struct Services {
        ModelContext* context = nullptr;
        UserSettings* settings = nullptr;
        LanguageStore* language = nullptr;
        Scheduler* scheduler = nullptr;
        std::optional<std::string> storeError;
        QStringList arguments;
        // Where automatic backups go; empty for a store kept in memory (none are made).
        std::filesystem::path backupsFolder;
        // Recurring expenses arrive: a store of the user's on disk (never temporary data).
        bool recurringArrival = false;
        // The store's identity, which keys its backup schedule in the settings.
        std::string backupStoreKey = {};
        // The folder of the store file on disk; empty for a store kept in memory.
        std::filesystem::path dataFolder = {};
    };

    explicit AppEnvironment(Services services, QObject* parent = nullptr);
    ~AppEnvironment() override;

    [[nodiscard]] ModelContext& context() const { return *m_services.context; }
    [[nodiscard]] UserSettings& settings() const { return *m_services.settings; }
    [[nodiscard]] Scheduler& scheduler() const { return *m_services.scheduler; }
    [[nodiscard]] LanguageStoreObject* language() const { return m_language; }
    [[nodiscard]] HapticsPlayer* haptics() const { return m_haptics; }
    [[nodiscard]] AutomaticBackupService* automaticBackups() const { return m_automaticBackups; }
    // The budgets, beside the context; every interface save goes through them.
    [[nodiscard]] BudgetCenter* budgets() const { return m_budgets; }
    // Reads the rest of a store opened with its first months only; the app starts it after its
    // first frame (a test when it chooses).
    [[nodiscard]] StoreLoading& storeLoading() const { return *m_storeLoading; }
    [[nodiscard]] bool storeLoaded() const;
    // The recurring rules and their ledger, beside the context.
    [[nodiscard]] RuleRepository& rules() const { return *m_rules; }
    // The one follower of the local day: the arrival and the day titles go by it.
    [[nodiscard]] DayFollower& dayFollower() const { return *m_dayFollower; }
    // Adds the due occurrences of automatic rules up to today (start-up, a new day, the store
    // loaded or restored): a few in one save, many written by a worker (RecurringCatchUp). What
    // arrived shows in the banner; a failed save plays the error haptic and adds nothing. The
    // returned text is for a failure known at once.
    std::optional<QString> runArrival();
    [[nodiscard]] int recurringAdded() const;
    [[nodiscard]] QString recurringAddedText() const;
    // The banner's "Undo": the expenses of the last arrival go, and do not come back.
    Q_INVOKABLE void undoRecurringAdded();
    // The banner went away without Undo.
    Q_INVOKABLE void dismissRecurringAdded();
    [[nodiscard]] QString recurringError() const { return m_recurringError; }
    [[nodiscard]] QString recurringErrorTitle() const { return m_recurringErrorTitle; }
    Q_INVOKABLE void dismissRecurringError();
    [[nodiscard]] const std::optional<std::string>& storeErrorText() const { return m_services.storeError; }
    [[nodiscard]] bool hasStoreError() const { return m_services.storeError.has_value(); }
    // Told once the window shows, about a store that opened (see PursletApp::storeNotice).
    [[nodiscard]] const std::optional<std::string>& storeNotice() const { return m_storeNotice; }
    void setStoreNotice(std::optional<std::string> notice) { m_storeNotice = std::move(notice); }
    [[nodiscard]] QString storeError() const;
    [[nodiscard]] const QStringList& arguments() const { return m_services.arguments; }
    // True when one launch argument is exactly "-ui-testing".
    [[nodiscard]] bool uiTesting() const;
    [[nodiscard]] QString dataFolder() const;

    // The month shown on the expenses and analysis tabs, shared through the "selectedMonth"
    // setting: read as the first instant of the stored month (the current month when nothing is
    // stored); written as the first instant of the given date's month. The settings hold it at
    // once; their file gets it `monthWriteDelayMilliseconds` after the last change (or with the
    // next other setting, or when the environment goes).
    [[nodiscard]] double selectedMonth() const;
    void setSelectedMonth(double seconds);
    // The month a screen shows when it is built: the stored month, else the current one. With
    // nothing stored the first screen built fixes it for every later screen of this tree, so the
    // tabs agree and a month end passing while the app is open does not move what is shown.
    [[nodiscard]] double monthForNewScreen();
    static constexpr int monthWriteDelayMilliseconds = 400;

    // Saves the change the interface has just made to the context. On failure the context goes
    // back to what is stored, the error haptic plays, and the returned text tells the user that
    // the change could not be saved and why (for the screen's alert). Every interface change is
    // saved at once and a failed one is rolled back, so the pending changes are that change alone.
    [[nodiscard]] std::optional<QString> saveChange(const StoreWrite& alsoWrite = {});

    // A CSV file to show in the import screen: dropped on the window, opened from the file
    // manager, given on the command line or handed over by a later launch. The root screen
    // shows it and takes it (takePendingImport), also when it was asked before the root existed.
    Q_INVOKABLE void requestImport(const QString& location);
    Q_INVOKABLE QString takePendingImport();

  signals:
    void importRequested();
    void selectedMonthChanged();
    // The store became fully loaded: screens waiting for records read them now.
    void storeLoadedChanged();
    void recurringAddedChanged();
    void recurringErrorChanged();

  private:
    void recordArrival(ArrivalResult arrival);

    Services m_services;
    std::optional<std::string> m_storeNotice;
    // The month fixed for this screen tree while "selectedMonth" holds nothing.
    std::optional<double> m_unstoredMonth;
    // Writes the shown month to the settings file once the steps stop (each write is synced).
    QTimer* m_monthWrite;
    QString m_pendingImport;
    LanguageStoreObject* m_language;
    HapticsPlayer* m_haptics;
    AutomaticBackupService* m_automaticBackups;
    StoreLoading* m_storeLoading;
    BudgetCenter* m_budgets;
    std::unique_ptr<RuleRepository> m_rules;
    DayFollower* m_dayFollower;
    // Before the rules go: its destructor takes in a catch-up already stored.
    std::unique_ptr<RecurringCatchUp> m_catchUp;
    std::unique_ptr<ArrivalResult> m_lastArrival;
    QString m_recurringError;
    QString m_recurringErrorTitle;
    void showRecurringError(const char* title, const QString& message);
};

} // namespace purslet
