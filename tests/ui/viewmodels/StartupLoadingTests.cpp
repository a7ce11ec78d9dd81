#include "Views/Analysis/AnalysisViewModel.h"
#include "Views/Expenses/ExpenseListModel.h"
#include "Views/Expenses/ExpensesViewModel.h"
#include "Views/Import/ImportViewModel.h"
#include "Views/Search/SearchViewModel.h"
#include "Views/Settings/SettingsDataActions.h"
#include "Views/Settings/SettingsViewModel.h"

#include "Models/Money.h"
#include "Platform/AutomaticBackupService.h"
#include "Platform/StoreLoading.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "harness/TestApp.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace purslet {
namespace {

// A store opened as the app opens it: the shown month (March 2025) at once, the rest in the
// background, held back until a test starts it. Screens that need records not loaded yet wait
// for them without reading them (which would list part of them), and never show a partial
// total meanwhile.
class StartupLoadingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QVariantList stored;
        auto add = [&](double amount, double date, const QString& note) {
            stored << QVariantMap{{QStringLiteral("amount"), amount},
                                  {QStringLiteral("date"), date},
                                  {QStringLiteral("note"), note}};
        };
        // March 2025 (shown), one of the five months before it, and a year earlier.
        add(10.00, m_app.localDate(2025, 3, 10, 12, 0, 0), QStringLiteral("march"));
        add(2.50, m_app.localDate(2025, 1, 5, 12, 0, 0), QStringLiteral("january"));
        add(1.25, m_app.localDate(2024, 3, 1, 9, 0, 0), QStringLiteral("old 1"));
        add(3.75, m_app.localDate(2024, 3, 20, 18, 0, 0), QStringLiteral("old 2"));
        m_app.reset({{QStringLiteral("language"), QStringLiteral("en")},
                     {QStringLiteral("storedExpenses"), stored},
                     {QStringLiteral("holdLoading"), true}});
        m_model = std::make_unique<ExpensesViewModel>();
        m_model->setEnvironment(m_app.environment());
    }
    void TearDown() override { m_model.reset(); }

    ModelContext& context() { return m_app.container().mainContext(); }
    QStringList notes() {
        ExpenseListModel& list = *m_model->expenses();
        QStringList result;
        for (int row = 0; row < list.rowCount(); ++row)
            result << list.data(list.index(row), ExpenseListModel::NoteRole).toString();
        return result;
    }
    // Runs the event loop until `done` holds (the background load merges on it).
    static void waitUntil(const std::function<bool()>& done) {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    void loadAll() {
        m_app.startLoading();
        waitUntil([this] { return m_app.storeLoaded(); });
    }

    TestApp m_app;
    std::unique_ptr<ExpensesViewModel> m_model;
};

TEST_F(StartupLoadingTest, TheShownMonthIsWholeBeforeTheRestIsLoaded) {
    ASSERT_FALSE(context().isFullyLoaded());
    EXPECT_FALSE(m_model->loading());
    EXPECT_EQ(notes(), QStringList{QStringLiteral("march")});
    EXPECT_EQ(m_model->totalCents(), 1000);
    EXPECT_EQ(context().expenseCount(), 4u);
    EXPECT_FALSE(context().isFullyLoaded());
}

TEST_F(StartupLoadingTest, AMonthNotLoadedYetWaitsAndThenShowsAllItsRowsAndItsWholeTotal) {
    // Every state the screen is told about: loading with nothing shown, or the whole month.
    int told = 0;
    const QMetaObject::Connection checking =
        QObject::connect(m_model.get(), &ExpensesViewModel::totalsChanged, m_model.get(), [&] {
            ++told;
            if (m_model->loading()) {
                EXPECT_TRUE(notes().isEmpty());
                EXPECT_TRUE(m_model->totalText().isEmpty());
            } else {
                EXPECT_EQ(m_model->totalCents(), 500) << "a total over part of the month";
                EXPECT_EQ(notes(), (QStringList{QStringLiteral("old 2"), QStringLiteral("old 1")}));
            }
        });
    m_model->setMonth(m_app.localDate(2024, 3, 1, 0, 0, 0));
    EXPECT_FALSE(context().isFullyLoaded()) << "the screen completed the load itself";
    EXPECT_TRUE(m_model->loading());
    EXPECT_TRUE(notes().isEmpty());
    EXPECT_TRUE(m_model->totalText().isEmpty()) << "no total, not a zero one";
    EXPECT_TRUE(m_model->itemCountText().isEmpty());
    EXPECT_FALSE(m_model->isEmpty()) << "an empty month is not claimed while it loads";

    loadAll();
    EXPECT_FALSE(m_model->loading());
    EXPECT_EQ(notes(), (QStringList{QStringLiteral("old 2"), QStringLiteral("old 1")}));
    EXPECT_EQ(m_model->totalCents(), 500);
    EXPECT_EQ(m_model->itemCount(), 2);
    EXPECT_EQ(told, 2) << "loading, then the whole month";
    QObject::disconnect(checking);

    // Back to a month loaded from the start, then to one loaded by then.
    m_model->setMonth(m_app.localDate(2025, 1, 1, 0, 0, 0));
    EXPECT_FALSE(m_model->loading());
    EXPECT_EQ(notes(), QStringList{QStringLiteral("january")});
    EXPECT_EQ(m_model->totalCents(), 250);
}

TEST_F(StartupLoadingTest, AChangeMadeWhileTheMonthLoadsIsShownWithIt) {
    m_model->setMonth(m_app.localDate(2024, 3, 1, 0, 0, 0));
    ASSERT_TRUE(m_model->loading());
    m_app.addExpense({{QStringLiteral("amount"), 4.00},
                      {QStringLiteral("date"), m_app.localDate(2024, 3, 5, 12, 0, 0)},
                      {QStringLiteral("note"), QStringLiteral("added")}});
    EXPECT_TRUE(m_model->loading());
    EXPECT_TRUE(notes().isEmpty());
    loadAll();
    EXPECT_EQ(notes(),
              (QStringList{QStringLiteral("old 2"), QStringLiteral("added"), QStringLiteral("old 1")}));
    EXPECT_EQ(m_model->totalCents(), 900);
}

// A launch that opens on the analysis reads its six months before the first frame.
TEST_F(StartupLoadingTest, AnAnalysisShownFirstIsWholeFromTheStart) {
    m_model.reset();
    m_app.reset({{QStringLiteral("language"), QStringLiteral("en")},
                 {QStringLiteral("settings"), QVariantMap{{QStringLiteral("selectedTab"), 1}}},
                 {QStringLiteral("storedExpenses"),
                  QVariantList{QVariantMap{{QStringLiteral("amount"), 2.5},
                                           {QStringLiteral("date"), m_app.localDate(2025, 1, 5, 12, 0, 0)},
                                           {QStringLiteral("note"), QStringLiteral("january")}},
                               QVariantMap{{QStringLiteral("amount"), 1.25},
                                           {QStringLiteral("date"), m_app.localDate(2024, 3, 1, 9, 0, 0)},
                                           {QStringLiteral("note"), QStringLiteral("old")}}}},
                 {QStringLiteral("holdLoading"), true}});
    AnalysisViewModel analysis;
    analysis.setEnvironment(m_app.environment());
    EXPECT_FALSE(analysis.loading());
    std::vector<std::int64_t> totals;
    for (const MonthTotal& month : analysis.series())
        totals.push_back(month.totalCents);
    EXPECT_EQ(totals, (std::vector<std::int64_t>{0, 0, 0, 250, 0, 0}));
    EXPECT_FALSE(context().isFullyLoaded()) << "the year before is read after the first frame";
}

TEST_F(StartupLoadingTest, TheAnalysisWaitsForItsSixMonthsAndThenShowsThemWhole) {
    AnalysisViewModel analysis;
    const auto seriesTotals = [&] {
        std::vector<std::int64_t> totals;
        for (const MonthTotal& month : analysis.series())
            totals.push_back(month.totalCents);
        return totals;
    };
    const std::vector<std::int64_t> whole{0, 0, 0, 250, 0, 1000}; // October 2024 to March 2025
    // Whenever the screen shows figures, they are the whole ones.
    const auto check = [&] {
        if (analysis.loading()) {
            EXPECT_TRUE(analysis.totalText().isEmpty());
            EXPECT_FALSE(analysis.hasSlices());
            EXPECT_TRUE(analysis.series().empty());
        } else {
            EXPECT_EQ(analysis.totalCents(), 1000);
            EXPECT_EQ(seriesTotals(), whole) << "bars over part of the months";
        }
    };
    // Told once the month's figures and its bars are both recomputed.
    const QMetaObject::Connection checking =
        QObject::connect(&analysis, &AnalysisViewModel::seriesChanged, &analysis, check);
    QSignalSpy loadingChanged(&analysis, &AnalysisViewModel::loadingChanged);
    analysis.setEnvironment(m_app.environment());
    // Only the shown month is in at open; the bars need the five months before it.
    EXPECT_FALSE(context().isFullyLoaded()) << "the screen completed the load itself";
    EXPECT_TRUE(analysis.loading());
    check();

    m_app.startLoading();
    waitUntil([&] { return !analysis.loading(); });
    EXPECT_EQ(loadingChanged.count(), 2);
    EXPECT_EQ(analysis.totalCents(), 1000);
    EXPECT_EQ(analysis.totalText(), QString::fromStdString(Money::display(1000)));
    EXPECT_TRUE(analysis.hasSlices());
    EXPECT_EQ(seriesTotals(), whole);
    QObject::disconnect(checking);

    waitUntil([this] { return m_app.storeLoaded(); });
    analysis.selectMonth(m_app.localDate(2024, 3, 1, 0, 0, 0));
    EXPECT_FALSE(analysis.loading());
    EXPECT_EQ(analysis.totalCents(), 500);
}

TEST_F(StartupLoadingTest, ASearchTypedWhileLoadingWaitsAndThenFindsEveryMonth) {
    SearchViewModel search;
    search.setEnvironment(m_app.environment());
    search.setQuery(QStringLiteral("old"));
    EXPECT_FALSE(context().isFullyLoaded()) << "the search completed the load itself";
    EXPECT_TRUE(search.loading());
    EXPECT_TRUE(search.searching());
    EXPECT_FALSE(search.answered()) << "no answer from part of the store";

    m_app.startLoading();
    waitUntil([&] { return search.answered(); });
    EXPECT_FALSE(search.loading());
    EXPECT_EQ(search.matchCount(), 2);
    EXPECT_EQ(search.totalCents(), 500);
}

// Export, backup, restore and delete-all need every record: each waits for the store with the
// work panel saying so, then does its whole work.
class StartupLoadingDataTest : public StartupLoadingTest {
  protected:
    void SetUp() override {
        StartupLoadingTest::SetUp();
        m_settings = std::make_unique<SettingsViewModel>();
        m_settings->setEnvironment(m_app.environment());
    }
    void TearDown() override {
        m_settings.reset();
        StartupLoadingTest::TearDown();
    }
    SettingsDataActions& data() { return *m_settings->data(); }
    // Asserts the action waits without having read the store, then lets the load run and the
    // work finish.
    void expectWaitingThenFinish() {
        EXPECT_TRUE(data().busy());
        EXPECT_EQ(data().busyText(), QStringLiteral("Loading…"));
        EXPECT_FALSE(context().isFullyLoaded()) << "the action completed the load itself";
        EXPECT_EQ(context().expenseCount(), 4u) << "changed before the store was loaded";
        m_app.startLoading();
        waitUntil([this] { return !data().busy(); });
        EXPECT_FALSE(m_settings->errorShown()) << m_settings->errorMessage().toStdString();
    }

    std::unique_ptr<SettingsViewModel> m_settings;
};

TEST_F(StartupLoadingDataTest, ExportAndBackupWaitAndThenWriteEveryRecord) {
    for (const bool backup : {false, true}) {
        SCOPED_TRACE(backup ? "backup" : "export");
        if (backup) { // a store still loading again
            TearDown();
            SetUp();
        }
        if (backup)
            data().exportBackup();
        else
            data().exportCSV();
        expectWaitingThenFinish();
        ASSERT_EQ(m_settings->sheetKind(), SettingsViewModel::SheetKind::Share);
        const QString written = m_app.readFile(m_settings->shareUrl().toLocalFile());
        for (const char* note : {"march", "january", "old 1", "old 2"})
            EXPECT_TRUE(written.contains(QString::fromUtf8(note))) << note;
        QFile::remove(m_settings->shareUrl().toLocalFile());
        m_settings->closeSheet();
    }
}

TEST_F(StartupLoadingDataTest, DeleteAllWaitsAndThenDeletesEveryExpense) {
    data().tapDeleteAllExpenses();
    data().reset();
    expectWaitingThenFinish();
    EXPECT_EQ(context().expenseCount(), 0u);
    EXPECT_TRUE(m_app.expenses().isEmpty());
    EXPECT_FALSE(m_app.hasUnsavedChanges());
}

// On a store on disk the rows are deleted by a worker while the panel says so; the screen
// closing meanwhile gives the work up or takes its commit in, and either way the context shows
// what the file holds and takes saves again.
TEST_F(StartupLoadingDataTest, DeleteAllClosedMidwayLeavesTheContextAsStored) {
    loadAll();
    data().tapDeleteAllExpenses();
    data().reset();
    ASSERT_TRUE(data().busy());
    EXPECT_EQ(data().busyText(), QStringLiteral("Deleting…"));
    EXPECT_EQ(context().expenseCount(), 4u) << "the context changed before the rows were deleted";
    m_settings.reset();
    EXPECT_FALSE(context().writesLeased());
    const std::size_t shown = context().expenseCount();
    EXPECT_TRUE(shown == 0 || shown == 4u) << shown;
    EXPECT_FALSE(m_app.hasUnsavedChanges());
    m_app.addExpense({{QStringLiteral("amount"), 1.0}, {QStringLiteral("note"), QStringLiteral("after")}});
    EXPECT_FALSE(m_app.hasUnsavedChanges()) << "the store refuses saves";
    // Opened again, the file holds what the context showed.
    auto reopened = ModelContainer::open(m_app.temporaryPath().toStdString() + "/store.sqlite");
    EXPECT_EQ(reopened->mainContext().expenseCount(), shown + 1);
}

TEST_F(StartupLoadingDataTest, RestoreWaitsAndThenReplacesEverything) {
    const QString file = m_app.writeFile(QStringLiteral("backup.json"), QStringLiteral(R"({
      "version": 2, "exportedAt": "2025-03-01T10:00:00Z",
      "categories": [{"name": "Books", "emoji": "📚", "colorHex": "#3B82F6", "sortOrder": 1}],
      "expenses": [{"amount": 12.5, "date": "2024-03-02T09:00:00Z", "note": "novel", "category": "Books"}]
    })"));
    data().handleImport(file);
    waitUntil([this] { return !data().busy(); });
    ASSERT_TRUE(data().isConfirmingRestore());
    data().restorePending();
    expectWaitingThenFinish();
    EXPECT_FALSE(data().hasPendingRestore());
    EXPECT_EQ(context().expenseCount(), 1u);
    ASSERT_EQ(m_app.expenses().size(), 1);
    EXPECT_EQ(m_app.expenses().front().toMap().value(QStringLiteral("note")).toString(),
              QStringLiteral("novel"));
}

// A restore and deleting every expense are written on another connection and told as a reset,
// which a rollback also gives; unlike a rollback they change what the store holds, so the store
// counts as changed since its last automatic backup.
TEST_F(StartupLoadingDataTest, ReplacingTheRecordsElsewhereMakesTheStoreChangedSinceItsBackup) {
    loadAll();
    AutomaticBackupService& backups = *m_app.environment()->automaticBackups();
    const QString changed = QStringLiteral("automaticBackupStoreChanged");
    const QString file = m_app.writeFile(QStringLiteral("backup.json"), QStringLiteral(R"({
      "version": 2, "exportedAt": "2025-03-01T10:00:00Z", "categories": [],
      "expenses": [{"amount": 12.5, "date": "2024-03-02T09:00:00Z", "note": "novel"}]
    })"));
    const std::pair<const char*, std::function<void()>> replacements[] = {
        {"restore",
         [&] {
             data().handleImport(file);
             waitUntil([this] { return !data().busy(); });
             ASSERT_TRUE(data().isConfirmingRestore());
             data().restorePending();
         }},
        {"delete all",
         [&] {
             data().tapDeleteAllExpenses();
             data().reset();
         }},
    };
    for (const auto& [name, replace] : replacements) {
        SCOPED_TRACE(name);
        QSignalSpy written(&backups, &AutomaticBackupService::backupWritten);
        backups.backUpNow({});
        ASSERT_TRUE(written.wait(10000));
        ASSERT_EQ(m_app.setting(changed), QVariant(false));
        replace();
        waitUntil([this] { return !data().busy(); });
        ASSERT_FALSE(m_settings->errorShown()) << m_settings->errorMessage().toStdString();
        EXPECT_EQ(m_app.setting(changed), QVariant(true));
    }
    // A rolled-back save leaves the store as it was: still unchanged since the last backup.
    QSignalSpy written(&backups, &AutomaticBackupService::backupWritten);
    backups.backUpNow({});
    ASSERT_TRUE(written.wait(10000));
    context().rollback();
    EXPECT_EQ(m_app.setting(changed), QVariant(false));
}

// The first change after a backup counts at once (the schedule reads it from memory), while the
// settings file gets it in the next turn: a synced write in the change's own turn held up that
// turn (the save of an expense, the first slice of an import's records), and one left for the
// schedule's check seconds later was lost with a kill before it.
TEST_F(StartupLoadingDataTest, AChangeCountsAtOnceAndReachesTheSettingsFileInTheNextTurn) {
    loadAll();
    AutomaticBackupService& backups = *m_app.environment()->automaticBackups();
    const QString changed = QStringLiteral("automaticBackupStoreChanged");
    const auto inFile = [&] {
        const QString text = m_app.readFile(m_app.temporaryPath() + QStringLiteral("/settings.json"));
        return QJsonDocument::fromJson(text.toUtf8()).object().value(changed).toVariant();
    };
    QSignalSpy written(&backups, &AutomaticBackupService::backupWritten);
    backups.backUpNow({});
    ASSERT_TRUE(written.wait(10000));
    ASSERT_EQ(inFile(), QVariant(false));

    m_app.addExpense({{QStringLiteral("amount"), 3.5},
                      {QStringLiteral("date"), m_app.localDate(2025, 3, 4, 12)},
                      {QStringLiteral("note"), QStringLiteral("after the backup")}});
    ASSERT_FALSE(m_app.hasUnsavedChanges());
    EXPECT_EQ(m_app.setting(changed), QVariant(true));
    EXPECT_EQ(inFile(), QVariant(false)) << "not written in the save's turn";
    m_app.advanceTime(0);
    EXPECT_EQ(inFile(), QVariant(true)) << "written before the schedule's check";
}

// A file opened while the store still loads (as one opened from the file manager is) is compared
// with the whole store: a row equal to an expense not read yet is marked as already there, not
// offered as new.
TEST_F(StartupLoadingTest, AFileOpenedWhileTheStoreLoadsIsComparedWithTheWholeStore) {
    ImportViewModel import;
    import.setEnvironment(m_app.environment());
    import.openFile(m_app.writeFile(QStringLiteral("bank.csv"),
                                    QStringLiteral("Date,Amount,Note\n2024-03-20,3.75,old 2\n2024-03-21,4.00,new\n")));
    for (int turn = 0; turn < 50; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(context().isFullyLoaded());
    EXPECT_NE(import.phase(), ImportViewModel::Phase::Ready) << "rows compared with part of the store";

    loadAll();
    waitUntil([&] { return import.phase() != ImportViewModel::Phase::Reading && !import.busy(); });
    ASSERT_EQ(import.phase(), ImportViewModel::Phase::Ready) << import.errorMessage().toStdString();
    const ImportRowsModel& rows = *import.rows();
    QStringList shown;
    for (int r = 0; r < rows.rowCount(); ++r)
        shown << rows.data(rows.index(r), ImportRowsModel::NoteRole).toString() + QStringLiteral(": ") +
                     rows.data(rows.index(r), ImportRowsModel::StatusTextRole).toString();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("old 2: Already in Purslet"), QStringLiteral("new: ")}));
    EXPECT_EQ(import.toImport(), 1);
}

// The screen closed while its work waited for the store: nothing of that work happens.
TEST_F(StartupLoadingDataTest, WorkWaitingWhenTheScreenClosesDoesNothing) {
    data().reset();
    ASSERT_TRUE(data().busy());
    m_settings.reset();
    loadAll();
    EXPECT_EQ(context().expenseCount(), 4u);
    EXPECT_EQ(m_app.expenses().size(), 4);
    EXPECT_FALSE(m_app.hasUnsavedChanges());
}

TEST_F(StartupLoadingTest, TheBackgroundLoadMergesTheRestAndScreensFollow) {
    StoreLoading& loading = m_app.environment()->storeLoading();
    QSignalSpy finished(&loading, &StoreLoading::finished);
    loading.start();
    ASSERT_FALSE(context().isFullyLoaded()) << "merged on the event loop, not in start()";
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(context().isFullyLoaded());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(notes(), QStringList{QStringLiteral("march")});
    EXPECT_EQ(m_model->totalCents(), 1000);
    m_model->setMonth(m_app.localDate(2025, 1, 1, 0, 0, 0));
    EXPECT_EQ(notes(), QStringList{QStringLiteral("january")});
    EXPECT_EQ(m_model->totalCents(), 250);
}

// A read merges nothing; a caller that needs every record completes the load itself
// (finishLoading): the load's end is told all the same, so screens waiting for it go on.
TEST_F(StartupLoadingTest, ALoadCompletedOnTheSpotIsToldAsFinished) {
    m_model->setMonth(m_app.localDate(2024, 3, 1, 0, 0, 0));
    ASSERT_TRUE(m_model->loading());
    QSignalSpy finished(&m_app.environment()->storeLoading(), &StoreLoading::finished);
    (void)context().expenses(); // reading alone merges nothing
    context().processPendingChanges();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(m_model->loading());
    context().finishLoading();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(m_model->loading());
    EXPECT_EQ(m_model->totalCents(), 500);
}

} // namespace
} // namespace purslet
