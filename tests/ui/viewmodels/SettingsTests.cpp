/*
 * Drives the settings view model against a temporary app and checks what the screen, the store and
 * the recorded haptics show afterwards. A test of the fixture starts an action through data(),
 * calls finish() to run the event loop until the worker's result is back, and then reads the view
 * model and the store. start() replaces app and view model together when a test needs other
 * options, such as a store on disk or a fixed date. UnbackableStoreTest begins with an expense
 * that no backup can hold, so that restore and import stop at a question. The texts of the version
 * and the share sheet are tested without the fixture, on temporary directories of their own.
 */
#include "Views/Settings/SettingsViewModel.h"

#include "AppEnvironment.h"
#include "Recurrence/RuleRepository.h"

#include "Platform/SafetyBackup.h"
#include "Views/Import/ImportViewModel.h"
#include "Views/Budgets/BudgetsViewModel.h"

#include "Localization/L10n.h"
#include "Platform/ShareSheet.h"
#include "Store/ModelContext.h"
#include "harness/TestApp.h"

#include "EnvironmentVariable.h"
#include "viewmodels/UrlRecorder.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QDeadlineTimer>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <chrono>
#include <thread>

namespace purslet {
namespace {

// Reads the literal as UTF-8, which expected texts such as "Русский" or "—" need.
QString q(const char* text) {
    return QString::fromUtf8(text);
}

// A backup file with two categories and three expenses (one uncategorised).
const char* const validBackup = R"({
  "version": 2,
  "exportedAt": "2025-03-01T10:00:00Z",
  "categories": [
    {"name": "Books", "emoji": "📚", "colorHex": "#3B82F6", "sortOrder": 1},
    {"name": "Coffee", "emoji": "☕️", "colorHex": "#F97316", "sortOrder": 2}
  ],
  "expenses": [
    {"amount": 12.5, "date": "2025-03-02T09:00:00Z", "note": "novel", "category": "Books"},
    {"amount": 3.2, "date": "2025-03-01T08:00:00Z", "note": "", "category": "Coffee"},
    {"amount": 1, "date": "2025-02-01T08:00:00Z", "note": "loose"}
  ]
})";

// Holds a category, so that it is refused for its version and not for being empty; validBackup has
// version 2, this one 3.
const char* const newerBackup = R"({"version": 3, "exportedAt": "2025-03-01T10:00:00Z",
  "categories": [{"name": "X", "emoji": "x", "colorHex": "#000000", "sortOrder": 0}], "expenses": []})";

// Well formed and of the accepted version 2: the missing records are the one thing wrong with it.
const char* const emptyBackup = R"({"version": 2, "exportedAt": "2025-03-01T10:00:00Z",
  "categories": [], "expenses": []})";

class SettingsViewModelTest : public ::testing::Test {
  protected:
    void SetUp() override { start({}); }

    // The view model is bound to the app's environment, so it goes before the app is reset and a
    // new one is made afterwards. SetUp has already called this once with no options; a test that
    // calls it again starts over with an empty view model and the store its options describe.
    void start(const QVariantMap& options) {
        m_model.reset();
        m_app.reset(options);
        m_model = std::make_unique<SettingsViewModel>();
        m_model->setEnvironment(m_app.environment());
    }

    // The store as it is: category names in order and the number of expenses.
    [[nodiscard]] QStringList categoryNames() const {
        QStringList names;
        for (const QVariant& category : m_app.categories())
            names << category.toMap().value("name").toString();
        return names;
    }

    // The returned map carries the new category's "id", which addExpense passes on to tie an
    // expense to it.
    QVariantMap addCategory(const char* name, qint64 sortOrder) {
        return m_app.addCategory({{"name", q(name)}, {"sortOrder", sortOrder}});
    }
    void addExpense(const QVariantMap& category, double amount = 5) {
        m_app.addExpense({{"amount", amount}, {"category", category.value("id")}});
    }

    [[nodiscard]] QString file(const char* name, const char* text) const {
        return m_app.writeFile(q(name), q(text));
    }

    // Export, backup and restore work on a worker: wait until the result has come back.
    void finish() {
        // The loop has no deadline: it ends when busy() turns false, and work that never ended
        // would hang the test. busy() is also false while the question about a missing safety
        // backup is open, so finish() returns there with the restore still undecided.
        while (m_model->data()->busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }

    // m_model is declared after m_app and so destroyed before it, which keeps the environment
    // alive for as long as the view model is bound to it.
    TestApp m_app;
    std::unique_ptr<SettingsViewModel> m_model;
};

// MARK: restore

TEST_F(SettingsViewModelTest, RestoreStateMachine) {
    enum class Step {
        pickValid,
        pickBroken,
        pickNewer,
        pickEmpty,
        pickMissing,
        pickerError,
        cancel,
        restore
    };
    // What must hold after a step. pending means that a backup which was read waits to be
    // restored, confirming that the question about it is open. Cancelling closes the question but
    // keeps the backup, hence {true, false} after Step::cancel.
    struct Expect {
        bool pending;
        bool confirming;
        const char* error; // prefix of the message; null: no alert
        bool restored;     // the store holds the backup's records
    };
    struct Case {
        const char* name;
        std::vector<std::pair<Step, Expect>> steps;
    };
    // Put before the failures of reading a file. A picker error is shown just as it was handed
    // over, so its case expects the bare text.
    const char* readError = "Could not read the backup: ";
    const Case cases[] = {
        {"pick valid then restore",
         {{Step::pickValid, {true, true, nullptr, false}}, {Step::restore, {false, false, nullptr, true}}}},
        {"pick valid then cancel keeps the file",
         {{Step::pickValid, {true, true, nullptr, false}}, {Step::cancel, {true, false, nullptr, false}}}},
        {"broken file while idle", {{Step::pickBroken, {false, false, readError, false}}}},
        {"newer format while idle", {{Step::pickNewer, {false, false, readError, false}}}},
        {"empty backup while idle", {{Step::pickEmpty, {false, false, readError, false}}}},
        {"unreadable file while idle", {{Step::pickMissing, {false, false, readError, false}}}},
        {"picker error has no prefix", {{Step::pickerError, {false, false, "The picker failed.", false}}}},
        {"cancel, then a broken file keeps the old one and offers no confirmation",
         {{Step::pickValid, {true, true, nullptr, false}},
          {Step::cancel, {true, false, nullptr, false}},
          {Step::pickBroken, {true, false, readError, false}},
          {Step::restore, {false, false, nullptr, true}}}},
        {"cancel, then another valid file asks again",
         {{Step::pickValid, {true, true, nullptr, false}},
          {Step::cancel, {true, false, nullptr, false}},
          {Step::pickValid, {true, true, nullptr, false}}}},
        {"restore with nothing pending does nothing", {{Step::restore, {false, false, nullptr, false}}}},
    };

    for (const Case& c : cases) {
        // Each case gets a fresh app whose store holds "Old" with one expense. That is the state
        // the checks below expect for as long as nothing has been restored.
        start({});
        const QVariantMap old = addCategory("Old", 0);
        addExpense(old);
        const QString valid = file("valid.json", validBackup);
        const QString broken = file("broken.json", "{ not json");
        const QString newer = file("newer.json", newerBackup);
        const QString empty = file("empty.json", emptyBackup);

        for (const auto& [step, expect] : c.steps) {
            // Error and haptics are cleared before each step, so the checks see what this step
            // alone caused. The pending backup is left as it is, because later steps of a case
            // build on it.
            m_model->setErrorShown(false);
            m_app.clearHaptics();
            switch (step) {
            case Step::pickValid:
                // Handed over as the text of a file URL, while the other picks pass a plain path:
                // handleImport takes both forms.
                m_model->data()->handleImport(QUrl::fromLocalFile(valid).toString());
                finish();
                break;
            case Step::pickBroken:
                m_model->data()->handleImport(broken);
                finish();
                break;
            case Step::pickNewer:
                m_model->data()->handleImport(newer);
                finish();
                break;
            case Step::pickEmpty:
                m_model->data()->handleImport(empty);
                finish();
                break;
            case Step::pickMissing:
                // Nothing was written at this path, so opening it is what fails.
                m_model->data()->handleImport(m_app.temporaryPath() + "/missing.json");
                finish();
                break;
            case Step::pickerError:
                m_model->data()->handleImportError(QStringLiteral("The picker failed."));
                break;
            case Step::cancel:
                m_model->data()->cancelRestore();
                break;
            case Step::restore:
                // With nothing pending this must leave store, error and haptics untouched. After a
                // cancel it restores the kept backup, although no question is open any more.
                m_model->data()->restorePending();
                finish();
                break;
            }
            EXPECT_EQ(m_model->data()->hasPendingRestore(), expect.pending) << c.name;
            EXPECT_EQ(m_model->data()->isConfirmingRestore(), expect.confirming) << c.name;
            EXPECT_FALSE(m_model->data()->isImporting()) << c.name;
            EXPECT_EQ(m_model->errorShown(), expect.error != nullptr) << c.name;
            if (expect.error) {
                // Compares the beginning alone, as the cause that follows differs from file to
                // file; ReadErrorsNameTheirCause checks two messages in full.
                EXPECT_TRUE(m_model->errorMessage().startsWith(q(expect.error)))
                    << c.name << ": " << m_model->errorMessage().toStdString();
            }
            if (expect.restored) {
                // The backup replaces the store and is not merged into it: "Old" is gone, and its
                // one expense does not add to the three from the file.
                EXPECT_EQ(categoryNames(), (QStringList{"Books", "Coffee"})) << c.name;
                EXPECT_EQ(m_model->about()->expenseCount(), 3) << c.name;
                EXPECT_EQ(m_app.haptics(), QStringList{"success"}) << c.name;
            } else {
                // Nothing reaches the store before "Restore".
                EXPECT_EQ(categoryNames(), QStringList{"Old"}) << c.name;
                EXPECT_EQ(m_model->about()->expenseCount(), 1) << c.name;
                EXPECT_TRUE(m_app.haptics().isEmpty()) << c.name;
            }
        }
    }
}

// Checks prefix and cause together. The 3 in the first message is the version written in
// newerBackup. Neither refused file leaves a category in the store.
TEST_F(SettingsViewModelTest, ReadErrorsNameTheirCause) {
    m_model->data()->handleImport(file("newer.json", newerBackup));
    finish();
    EXPECT_EQ(m_model->errorMessage(),
              "Could not read the backup: This backup was created by a newer version of the app (format 3).");
    m_model->setErrorShown(false);
    m_model->data()->handleImport(file("empty.json", emptyBackup));
    finish();
    EXPECT_EQ(m_model->errorMessage(),
              "Could not read the backup: The backup file has no categories and no expenses.");
    EXPECT_TRUE(categoryNames().isEmpty());
}

// An empty store can be exported, and the file reaches the share sheet like any other. Reading
// that same file back meets the check for a backup without records, so a restore can't be used to
// empty a store by way of an empty backup.
TEST_F(SettingsViewModelTest, BackupOfAnEmptyStoreIsSharedButRefusedOnRestore) {
    m_model->data()->exportBackup();
    finish();
    ASSERT_EQ(m_model->sheetKind(), SettingsViewModel::SheetKind::Share);
    const QString path = m_model->shareUrl().toLocalFile();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("purslet-backup-"));
    // The identity is made from the file's name, so a share sheet for a differently named file
    // counts as another sheet.
    EXPECT_EQ(m_model->sheetId(), "share-" + QFileInfo(path).fileName());
    m_model->closeSheet();
    m_model->data()->handleImport(path);
    finish();
    EXPECT_EQ(m_model->errorMessage(),
              "Could not read the backup: The backup file has no categories and no expenses.");
    EXPECT_FALSE(m_model->data()->hasPendingRestore());
    // Exports go to the directory that TMPDIR names, so the test clears away its own file.
    QFile::remove(path);
}

TEST_F(SettingsViewModelTest, RestoreWhoseSaveFailsKeepsPendingAndStore) {
    const QVariantMap old = addCategory("Old", 0);
    addExpense(old);
    addExpense(old);
    m_model->data()->handleImport(file("valid.json", validBackup));
    finish();
    ASSERT_TRUE(m_model->data()->isConfirmingRestore());

    // Writes are refused only after the backup has been read and is pending, so the failure
    // belongs to the restore and not to the import.
    m_app.refuseWrites(true);
    m_app.clearHaptics();
    m_model->data()->restorePending();
    finish();
    EXPECT_TRUE(m_model->errorMessage().startsWith("Could not restore the backup: "))
        << m_model->errorMessage().toStdString();
    EXPECT_TRUE(m_model->data()->hasPendingRestore());
    // The question is closed though the restore failed. The backup stays pending, which is what
    // makes the second attempt below possible without picking the file again.
    EXPECT_FALSE(m_model->data()->isConfirmingRestore());
    EXPECT_EQ(categoryNames(), QStringList{"Old"});
    EXPECT_EQ(m_model->about()->expenseCount(), 2);
    // The list shows its one old row, and the context below has no unsaved changes: the failed
    // restore was taken back completely, with nothing left over for a later save to write.
    EXPECT_EQ(m_model->categories()->rows()->rowCount(), 1);
    EXPECT_FALSE(m_app.hasUnsavedChanges());
    EXPECT_TRUE(m_app.haptics().isEmpty());

    // The kept file can be restored once writing works again.
    m_app.refuseWrites(false);
    m_model->setErrorShown(false);
    m_model->data()->restorePending();
    finish();
    EXPECT_FALSE(m_model->errorShown());
    EXPECT_EQ(categoryNames(), (QStringList{"Books", "Coffee"}));
    // After the retry the rows follow the store from one category to two.
    EXPECT_EQ(m_model->categories()->rows()->rowCount(), 2);
}

// The app's own backup carries the budgets and the recurring rules; restoring it puts back
// what the file holds, not what the store held meanwhile.
TEST_F(SettingsViewModelTest, ABackupCarriesBudgetsAndRulesAndARestoreBringsThemBack) {
    const QVariantMap food = addCategory("Food", 0);
    addExpense(food);
    AppEnvironment& environment = *m_app.environment();
    BudgetCenter& budgets = *environment.budgets();
    // Opened before the backup and kept open over the restore, so its rows have to follow the
    // restored budgets without the screen being made again.
    BudgetsViewModel budgetsScreen;
    budgetsScreen.setEnvironment(&environment);
    // set() gives back something that tests true when it fails, so ASSERT_FALSE means that the
    // budget was stored.
    ASSERT_FALSE(budgets.set(BudgetKey::overall(), 30000, CarryOver::left));
    ASSERT_FALSE(budgets.set(BudgetKey::of(food.value("id").toLongLong()), 12000, CarryOver::none));
    ASSERT_GT(m_app.addRule({{"amountCents", 4200}, {"start", "2030-01-01"}, {"frequency", "monthly"}}), 0);

    m_model->data()->exportBackup();
    finish();
    ASSERT_EQ(m_model->sheetKind(), SettingsViewModel::SheetKind::Share);
    const QString path = m_model->shareUrl().toLocalFile();
    m_model->closeSheet();

    // Changes the store after the backup was written: the overall budget goes from 30000 to 99900
    // and a second rule is added. The restore has to undo both.
    ASSERT_FALSE(budgets.set(BudgetKey::overall(), 99900, CarryOver::none));
    ASSERT_GT(m_app.addRule({{"amountCents", 100}, {"start", "2030-02-01"}, {"frequency", "daily"}}), 0);
    m_model->data()->handleImport(path);
    finish();
    ASSERT_TRUE(m_model->data()->hasPendingRestore());
    m_model->data()->restorePending();
    finish();
    ASSERT_FALSE(m_model->errorShown()) << m_model->errorMessage().toStdString();

    const BudgetPlan& plan = budgets.book().plan();
    // One version for the overall budget and one for the category. The 99900 set after the backup
    // has left no version of its own.
    ASSERT_EQ(plan.versions().size(), 2U);
    const BudgetVersion* overall = nullptr;
    const BudgetVersion* category = nullptr;
    // Picks the two versions apart by their key, so the test does not depend on their order. If
    // both were of the same kind, one pointer would stay null and the assertion below would end
    // the test.
    for (const BudgetVersion& version : plan.versions())
        (version.key.isOverall() ? overall : category) = &version;
    ASSERT_TRUE(overall && category);
    EXPECT_EQ(overall->amountCents, 30000);
    EXPECT_EQ(overall->carryOver, CarryOver::left);
    EXPECT_EQ(category->amountCents, 12000);
    // The open Budgets screen shows the restored amount, not the one set meanwhile.
    ASSERT_FALSE(budgetsScreen.rows().isEmpty());
    // The overall budget is the first row; its 30000 cents are shown as 300.00 €.
    EXPECT_EQ(budgetsScreen.rows()[0].toMap().value("value").toString(), "300.00 €");
    const QStringList names = categoryNames();
    ASSERT_EQ(names, QStringList{"Food"});
    const ModelContext& context = environment.context();
    ASSERT_EQ(context.categories().size(), 1U);
    // Compares with the id the category has in the context now, not with the one in food. A
    // restored budget must point to the restored category, whatever id that was given.
    EXPECT_EQ(category->key.category, context.categories().front()->persistentModelID());

    const QVariantList rules = m_app.rules();
    ASSERT_EQ(rules.size(), 1);
    // The monthly rule over 4200 cents came back, and the daily one over 100 that was added after
    // the backup is gone.
    EXPECT_EQ(rules.front().toMap().value("amountCents").toLongLong(), 4200);
    QFile::remove(path);
}

// The file has three expenses, but "loose" names no category. Books and Coffee therefore count one
// each, while the total is three.
TEST_F(SettingsViewModelTest, RestoredCategoriesCarryTheirExpenses) {
    m_model->data()->handleImport(file("valid.json", validBackup));
    finish();
    m_model->data()->restorePending();
    finish();
    SettingsCategoryListModel* rows = m_model->categories()->rows();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->data(rows->index(0), SettingsCategoryListModel::NameRole).toString(), "Books");
    EXPECT_EQ(rows->data(rows->index(0), SettingsCategoryListModel::ExpenseCountRole).toLongLong(), 1);
    EXPECT_EQ(rows->data(rows->index(1), SettingsCategoryListModel::ExpenseCountRole).toLongLong(), 1);
    EXPECT_EQ(m_model->about()->expenseCount(), 3);
}

// A restore into a store on disk hands over every record at once; its categories reach the
// list's rows in place, whatever the store held before: the rows both have show the restored
// categories with their counts, the rest come or go at the end, and no reset makes every row of
// the screen again.
TEST_F(SettingsViewModelTest, ARestoreTakesTheCategoryRowsInPlace) {
    // The backup brings two categories, so these sizes cover a list that has to grow from nothing,
    // grow by one, stay as long as it is, and shrink by one.
    for (const int held : {0, 1, 2, 3}) {
        SCOPED_TRACE(held);
        // The option storedExpenses gives a store on disk, here one without expenses.
        start({{"storedExpenses", QVariantList{}}});
        for (int i = 0; i < held; ++i)
            addExpense(addCategory(("Held " + std::to_string(i)).c_str(), i));
        SettingsCategoryListModel* rows = m_model->categories()->rows();
        // The spies are attached once the held rows are in place, so they count what the restore
        // does and not the setup.
        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);

        m_model->data()->handleImport(file("valid.json", validBackup));
        finish();
        m_model->data()->restorePending();
        finish();

        EXPECT_EQ(resets.count(), 0);
        ASSERT_EQ(rows->rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(rows->data(rows->index(row), SettingsCategoryListModel::NameRole).toString(),
                      row == 0 ? "Books" : "Coffee");
            EXPECT_EQ(rows->data(rows->index(row), SettingsCategoryListModel::ExpenseCountRole).toLongLong(), 1);
            // A row taken over in place must also take the id of the restored category; with the
            // old id, a tap on it would look for a category that no longer exists.
            EXPECT_EQ(rows->data(rows->index(row), SettingsCategoryListModel::CategoryIdRole).toLongLong(),
                      qint64(m_app.environment()->context().categories()[std::size_t(row)]->persistentModelID()));
        }
        // The signals tell of ranges, not of single rows. With 0 held, both rows arrive in one
        // insertion; with 1 held, one row does. With 3 held, one removal drops the last row, and
        // with 2 neither signal is sent.
        EXPECT_EQ(inserted.count(), held < 2 ? 1 : 0);
        EXPECT_EQ(removed.count(), held > 2 ? 1 : 0);
    }
}

// Export and backup know their size: the bar fills up to its end and goes with the work.
TEST_F(SettingsViewModelTest, ExportAndBackupShowHowFarTheyAre) {
    const QVariantMap food = addCategory("Food", 0);
    for (int i = 0; i < 5000; ++i)
        addExpense(food, 1 + i % 7);
    for (const bool backup : {false, true}) {
        SCOPED_TRACE(backup ? "backup" : "export");
        // Starts at -1, the value progress() has when no work is running, and keeps the highest
        // value seen. It is still -1 at the end if the bar never moved.
        double furthest = -1;
        const QMetaObject::Connection watch =
            QObject::connect(m_model->data(), &SettingsDataActions::progressChanged, m_model.get(),
                             [&] { furthest = std::max(furthest, m_model->data()->progress()); });
        if (backup)
            m_model->data()->exportBackup();
        else
            m_model->data()->exportCSV();
        // Progress signals arrive while this runs the event loop; once it returns, furthest holds
        // the last high point.
        finish();
        // The lambda refers to furthest, which belongs to this round of the loop. The connection
        // has to go before the variable does, since the same data() object is used again in the
        // next round.
        QObject::disconnect(watch);
        EXPECT_FALSE(m_model->errorShown()) << m_model->errorMessage().toStdString();
        EXPECT_EQ(m_model->sheetKind(), SettingsViewModel::SheetKind::Share);
        // The bar must have reached exactly its end, and progress() must be back at -1 when the
        // work is over.
        EXPECT_EQ(furthest, 1.0);
        EXPECT_EQ(m_model->data()->progress(), -1.0);
        QFile::remove(m_model->shareUrl().toLocalFile());
        m_model->closeSheet();
    }
}

// A store on disk takes a restore written by a worker on a connection of its own.
TEST_F(SettingsViewModelTest, RestoreIntoAStoreOnDiskShowsItsProgressAndEndsAsInMemory) {
    start({{"storedExpenses", QVariantList{}}});
    addExpense(addCategory("Old", 0));
    m_model->data()->handleImport(file("valid.json", validBackup));
    finish();
    ASSERT_TRUE(m_model->data()->isConfirmingRestore());

    double furthest = -1;
    QObject::connect(m_model->data(), &SettingsDataActions::progressChanged, m_model.get(),
                     [&] { furthest = std::max(furthest, m_model->data()->progress()); });
    m_model->data()->restorePending();
    // restorePending() returns while the work is still going on, and busy() is true at once.
    // Without that, finish() would return immediately and the checks below would see the old
    // store.
    EXPECT_TRUE(m_model->data()->busy());
    finish();
    EXPECT_FALSE(m_model->errorShown()) << m_model->errorMessage().toStdString();
    EXPECT_EQ(furthest, 1.0);
    EXPECT_EQ(m_model->data()->progress(), -1.0); // the bar is gone with the work
    EXPECT_FALSE(m_model->data()->hasPendingRestore());
    EXPECT_EQ(categoryNames(), (QStringList{"Books", "Coffee"}));
    EXPECT_EQ(m_model->categories()->rows()->rowCount(), 2);
    EXPECT_EQ(m_model->about()->expenseCount(), 3);
    EXPECT_EQ(m_app.haptics(), QStringList{"success"});

    // The store goes on taking changes.
    addExpense(addCategory("New", 3));
    // A new expense is saved straight away after the restore. The total is then four: three from
    // the backup and one new, with the old one replaced.
    EXPECT_FALSE(m_app.hasUnsavedChanges());
    EXPECT_EQ(m_model->about()->expenseCount(), 4);
}

TEST_F(SettingsViewModelTest, ARestoreTheStoreFileRefusesChangesNothingAndCanBeTriedAgain) {
    start({{"storedExpenses", QVariantList{}}});
    const QVariantMap old = addCategory("Old", 0);
    addExpense(old);
    addExpense(old);
    m_model->data()->handleImport(file("valid.json", validBackup));
    finish();
    ASSERT_TRUE(m_model->data()->isConfirmingRestore());

    // Another connection holds the write lock: the worker's transaction cannot begin.
    const std::string store = (m_app.temporaryPath() + "/store.sqlite").toStdString();
    // The connection is opened on the store's own file, next to the one the app holds.
    auto blocker = std::make_unique<SQLite::Database>(store, SQLite::OPEN_READWRITE);
    // BEGIN IMMEDIATE takes SQLite's write lock right away, whereas a plain BEGIN would wait for
    // the first write and leave the file free for the worker.
    blocker->exec("BEGIN IMMEDIATE");
    m_app.clearHaptics();
    m_model->data()->restorePending();
    finish();
    EXPECT_TRUE(m_model->errorMessage().startsWith("Could not restore the backup: "))
        << m_model->errorMessage().toStdString();
    EXPECT_TRUE(m_model->data()->hasPendingRestore());
    EXPECT_EQ(categoryNames(), QStringList{"Old"});
    EXPECT_EQ(m_model->about()->expenseCount(), 2);
    EXPECT_TRUE(m_app.haptics().isEmpty());
    // The lock has to be given up before the retry, or the second restore would fail like the
    // first.
    blocker->exec("ROLLBACK");
    blocker.reset();

    m_model->setErrorShown(false);
    // The backup that was read before is still pending, so the retry does not need the file to be
    // picked again.
    m_model->data()->restorePending();
    finish();
    EXPECT_FALSE(m_model->errorShown()) << m_model->errorMessage().toStdString();
    EXPECT_EQ(categoryNames(), (QStringList{"Books", "Coffee"}));
    EXPECT_EQ(m_model->about()->expenseCount(), 3);
}

// A screen that goes away during a restore (a language change rebuilds it) leaves the store
// taking saves, and the context showing what the file holds: the old records when the write was
// given up, the restored ones when it had committed.
TEST_F(SettingsViewModelTest, ARestoreWhoseScreenGoesAwayLeavesSavesWorking) {
    for (const bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "gone after the commit" : "gone during the write");
        start({{"storedExpenses", QVariantList{}}});
        addExpense(addCategory("Old", 0));
        m_model->data()->handleImport(file("valid.json", validBackup));
        finish();
        ASSERT_TRUE(m_model->data()->isConfirmingRestore());
        // The context belongs to the app and not to the view model, so this reference stays good
        // after m_model is gone.
        ModelContext& context = m_app.environment()->context();

        // Held back by another connection's write lock until after the screen is gone.
        const std::string store = (m_app.temporaryPath() + "/store.sqlite").toStdString();
        // Opened in both rounds, but it takes the write lock only in the round where the write is
        // to be given up.
        auto blocker = std::make_unique<SQLite::Database>(store, SQLite::OPEN_READWRITE);
        if (!committed)
            blocker->exec("BEGIN IMMEDIATE");
        m_model->data()->restorePending();
        // The automatic backup first, then the write starts under the lease.
        QDeadlineTimer deadline(30'000);
        // finish() would not do here: it would go on until the result had been delivered. This
        // loop stops as soon as the writes are leased, which is the moment the screen is to
        // disappear. The deadline of 30 seconds turns a lease that never comes into a failed
        // assertion instead of a hang.
        while (!context.writesLeased() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(context.writesLeased());
        // Stays without a thread in the committed round, which is why it is joined below only if
        // joinable.
        std::thread release;
        if (committed) {
            // The worker commits; its result waits in the event queue, never delivered.
            QThreadPool::globalInstance()->waitForDone();
        } else {
            // The rollback comes from another thread 300 ms later. The lock is then still held
            // when m_model.reset() runs on this thread, and should the reset wait for the worker,
            // the rollback still happens.
            release = std::thread([&blocker] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                blocker->exec("ROLLBACK");
            });
        }
        // The screen goes away with its restore unfinished from its point of view: either the
        // worker still waits for the lock or its result was never delivered.
        m_model.reset();
        // The thread uses blocker, so it has to be over before the connection is closed.
        if (release.joinable())
            release.join();
        blocker.reset();
        // Runs what is still queued, so that a late result would show its effect before the
        // checks.
        QCoreApplication::processEvents();

        EXPECT_FALSE(context.writesLeased());
        // When the write was committed, the context must take over the restored records although
        // the screen that asked for them is gone.
        EXPECT_EQ(categoryNames(), committed ? (QStringList{"Books", "Coffee"}) : QStringList{"Old"});
        addExpense(addCategory("New", 3));
        EXPECT_FALSE(m_app.hasUnsavedChanges()) << "the store takes saves again";
        // And the file holds what the context shows.
        m_model = std::make_unique<SettingsViewModel>();
        m_model->setEnvironment(m_app.environment());
        // Committed, there are three restored expenses and the new one, so 4. Given up, there are
        // the old one and the new one, so 2.
        EXPECT_EQ(m_model->about()->expenseCount(), committed ? 4 : 2);
        // Reads the file over a connection of its own, past the app's context, so a difference
        // between memory and disk would show up here.
        SQLite::Database reader(store, SQLite::OPEN_READONLY);
        EXPECT_EQ(reader.execAndGet("SELECT count(*) FROM expense").getInt(), committed ? 4 : 2);
    }
}

// MARK: export

TEST_F(SettingsViewModelTest, ExportCSVOpensTheShareSheet) {
    addExpense(addCategory("Food", 0), 12.5);
    m_app.clearHaptics();
    // The tap gives the haptic and starts the export; the other tests call exportCSV() directly.
    m_model->data()->tapExportCSV();
    finish();
    EXPECT_EQ(m_app.haptics(), QStringList{"lightImpact"});
    ASSERT_EQ(m_model->sheetKind(), SettingsViewModel::SheetKind::Share);
    const QString path = m_model->shareUrl().toLocalFile();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("expenses-"));
    EXPECT_TRUE(path.endsWith(".csv"));
    // The mask leaves just the read bits for group and others, and both must be off: the exported
    // expenses are not for other users of the machine.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    const QString text = m_app.readFile(path);
    EXPECT_TRUE(text.startsWith("Date,Amount,Currency,Category,Note\n"));
    // The amount 12.5 is written with two decimals.
    EXPECT_TRUE(text.contains(",12.50,EUR,Food,"));
    EXPECT_FALSE(m_model->errorShown());
    QFile::remove(path);
}

// Exports into an unusable temporary directory: the error's own description, no sheet.
TEST_F(SettingsViewModelTest, FailedExportShowsTheErrorAndNoSheet) {
    QTemporaryDir scratch;
    const QString readOnly = scratch.filePath("read-only");
    QDir().mkdir(readOnly);
    ::chmod(readOnly.toLocal8Bit().constData(), 0500);
    // Privileged users write into read-only directories; a read-only file system stops them too.
    const bool privileged = QFile(readOnly + "/probe").open(QIODevice::WriteOnly);
    // Clears away the probe, which exists when the user was able to write here after all.
    QFile::remove(readOnly + "/probe");

    // Two ways to fail: a directory that takes no files, and one that does not exist. /proc stands
    // in for the first when the user's rights reach past the directory's permissions.
    const QString directories[] = {privileged ? QStringLiteral("/proc") : readOnly,
                                   scratch.filePath("missing")};
    addExpense(addCategory("Food", 0));
    for (const QString& directory : directories) {
        // The export looks up TMPDIR when it runs, so the variable has to be set before the action
        // starts. Being declared in the loop, it covers both kinds of export for this directory.
        const testing::EnvironmentVariable tmp("TMPDIR", directory.toStdString());
        for (bool backup : {false, true}) {
            // Clears the error of the previous round, which would otherwise satisfy the check
            // below even if this round said nothing.
            m_model->setErrorShown(false);
            if (backup)
                m_model->data()->exportBackup();
            else
                m_model->data()->exportCSV();
            finish();
            EXPECT_EQ(m_model->sheetKind(), SettingsViewModel::SheetKind::None) << directory.toStdString();
            EXPECT_TRUE(m_model->errorShown()) << directory.toStdString();
            EXPECT_TRUE(m_model->errorMessage().startsWith("Could not write the file"))
                << m_model->errorMessage().toStdString();
            // Backup and restore share data(), but a failed export must not be reported as a
            // failed reading.
            EXPECT_FALSE(m_model->errorMessage().startsWith("Could not read the backup"));
        }
    }
    ::chmod(readOnly.toLocal8Bit().constData(), 0700);
    EXPECT_EQ(categoryNames(), QStringList{"Food"});
    EXPECT_EQ(m_model->about()->expenseCount(), 1);
}

// MARK: deleting

TEST_F(SettingsViewModelTest, DeleteAllExpensesKeepsCategoriesAndZeroesTheCounts) {
    const QVariantMap food = addCategory("Food", 0);
    const QVariantMap home = addCategory("Home", 1);
    addExpense(food);
    addExpense(food);
    addExpense(home);
    // The fourth expense has no category, so the reset has to reach expenses that no category row
    // counts.
    m_app.addExpense({{"amount", 2.0}});

    m_model->data()->tapDeleteAllExpenses();
    EXPECT_TRUE(m_model->data()->isConfirmingReset());
    EXPECT_TRUE(m_app.haptics().isEmpty()) << "no haptic when the dialog opens";
    // Closing the question leaves all four expenses in place, and the next tap asks again.
    m_model->data()->cancelReset();
    EXPECT_EQ(m_model->about()->expenseCount(), 4);

    m_model->data()->tapDeleteAllExpenses();
    m_model->data()->reset();
    EXPECT_FALSE(m_model->data()->isConfirmingReset());
    EXPECT_EQ(m_app.haptics(), QStringList{"warning"});
    EXPECT_EQ(m_model->about()->expenseCount(), 0);
    EXPECT_EQ(categoryNames(), (QStringList{"Food", "Home"}));
    // The rows remain and their counts go to zero; they have to follow the deletion without the
    // categories themselves changing.
    SettingsCategoryListModel* rows = m_model->categories()->rows();
    for (int row = 0; row < rows->rowCount(); ++row)
        EXPECT_EQ(rows->data(rows->index(row), SettingsCategoryListModel::ExpenseCountRole).toLongLong(), 0);
    EXPECT_FALSE(m_app.hasUnsavedChanges());
}

// Calls reset() directly, without the question. The deletion is taken back when saving fails: the
// expense is still counted, and no change is left in the context that a later save would carry
// out.
TEST_F(SettingsViewModelTest, FailedResetKeepsTheExpensesAndSaysWhy) {
    addExpense(addCategory("Food", 0));
    m_app.refuseWrites(true);
    m_model->data()->reset();
    ASSERT_TRUE(m_model->errorShown());
    EXPECT_TRUE(m_model->errorMessage().startsWith("The changes could not be saved."))
        << m_model->errorMessage().toStdString();
    EXPECT_EQ(m_model->about()->expenseCount(), 1);
    EXPECT_FALSE(m_app.hasUnsavedChanges());
}

TEST_F(SettingsViewModelTest, DeletingCategoriesKeepsTheirExpenses) {
    const QVariantMap a = addCategory("A", 0);
    const QVariantMap b = addCategory("B", 1);
    const QVariantMap c = addCategory("C", 2);
    addExpense(a);
    addExpense(b);
    addExpense(b);
    addExpense(c);
    QSignalSpy removed(m_model->categories()->rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(m_model->categories()->rows(), &QAbstractItemModel::modelReset);

    // Positions refer to the rows as shown; duplicates and strays are ignored.
    m_model->categories()->deleteCategories({2, 0, 0, 7, -1});
    EXPECT_EQ(categoryNames(), QStringList{"B"});
    EXPECT_EQ(m_model->about()->expenseCount(), 4);
    // Rows 0 and 2 are not neighbours, so they go in two removals.
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(resets.count(), 0);
    int uncategorised = 0;
    for (const QVariant& expense : m_app.expenses())
        uncategorised += expense.toMap().value("category").isNull() ? 1 : 0;
    // The one expense of A and the one of C lose their category, and the two of B keep theirs.
    EXPECT_EQ(uncategorised, 2);
    EXPECT_TRUE(m_app.haptics().isEmpty());
    EXPECT_FALSE(m_app.hasUnsavedChanges());
}

// MARK: the category list follows the store

TEST_F(SettingsViewModelTest, CategoryRowsFollowTheStoreRowByRow) {
    // The sort orders 2 and 4 leave room for A to come before B and for C to come between B and D.
    addCategory("B", 2);
    const QVariantMap d = addCategory("D", 4);
    SettingsCategoryListModel* rows = m_model->categories()->rows();
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);

    addCategory("A", 1);
    addCategory("C", 3);
    ASSERT_EQ(inserted.count(), 2);
    // Argument 1 of rowsInserted is the first new row. A lands at 0; with A, B and D in place, C
    // lands at 2.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 2);
    QStringList shown;
    for (int row = 0; row < rows->rowCount(); ++row)
        shown << rows->data(rows->index(row), SettingsCategoryListModel::NameRole).toString();
    EXPECT_EQ(shown, (QStringList{"A", "B", "C", "D"}));

    addExpense(d);
    // An expense changes the count of its own category alone, so a single dataChanged arrives, for
    // D in row 3.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 3);
    EXPECT_EQ(rows->data(rows->index(3), SettingsCategoryListModel::ExpenseCountRole).toLongLong(), 1);
    EXPECT_EQ(resets.count(), 0);
}

// MARK: sheets, haptics, language

TEST_F(SettingsViewModelTest, SheetsAndTheirIdentities) {
    const QVariantMap food = addCategory("Food", 0);
    m_model->categories()->tapCategory(food.value("id").toLongLong());
    EXPECT_EQ(m_model->sheetKind(), SettingsViewModel::SheetKind::EditCategory);
    // The id is part of the identity, so the editors of two categories count as different sheets,
    // while "new" stays the same each time.
    EXPECT_EQ(m_model->sheetId(), "edit-" + food.value("id").toString());
    m_model->closeSheet();
    EXPECT_EQ(m_model->sheetKind(), SettingsViewModel::SheetKind::None);
    m_model->categories()->tapAddCategory();
    EXPECT_EQ(m_model->sheetId(), "new");
    EXPECT_EQ(m_app.haptics(), (QStringList{"lightImpact", "lightImpact"}));
    m_model->closeSheet();
    // The id belongs to no row, so the tap must open nothing, not even an empty editor.
    m_model->categories()->tapCategory(9999);
    EXPECT_EQ(m_model->sheetKind(), SettingsViewModel::SheetKind::None)
        << "no editor for a category that is not shown";
}

TEST_F(SettingsViewModelTest, HapticsSwitch) {
    EXPECT_TRUE(m_model->about()->hapticsEnabled());
    m_model->about()->setHapticsEnabled(false);
    EXPECT_EQ(m_app.setting("hapticsEnabled"), QVariant(false));
    // Switching off is silent, since the new value already holds when the feedback would be given.
    EXPECT_TRUE(m_app.haptics().isEmpty());
    m_model->categories()->tapAddCategory();
    EXPECT_TRUE(m_app.haptics().isEmpty()) << "off means no feedback anywhere";
    m_model->about()->setHapticsEnabled(true);
    // Switching on is felt for the same reason: the setting is in force before the haptic is asked
    // for. This is the one haptic recorded in the whole test.
    EXPECT_EQ(m_app.haptics(), QStringList{"success"});
    EXPECT_EQ(m_app.setting("hapticsEnabled"), QVariant(true));
}

// The rows are always the system's language, English and Russian, in this order. A language
// outside that list, here "de", selects the system row, whose subtitle then shows the bare code
// instead of a name.
TEST_F(SettingsViewModelTest, LanguageRows) {
    struct Case {
        const char* stored;
        const char* selection;
        const char* subtitle;
    };
    const Case cases[] = {{"en", "en", "English"}, {"ru", "ru", "Русский"}, {"de", "system", "de"}};
    for (const Case& c : cases) {
        start({{"language", q(c.stored)}});
        EXPECT_EQ(m_model->language()->selection(), q(c.selection)) << c.stored;
        const QVariantList rows = m_model->language()->rows();
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0].toMap().value("raw"), "system");
        EXPECT_EQ(rows[0].toMap().value("subtitle").toString(), q(c.subtitle)) << c.stored;
        EXPECT_EQ(rows[1].toMap().value("title"), "English");
        EXPECT_EQ(rows[2].toMap().value("title").toString(), q("Русский"));
        EXPECT_TRUE(rows[1].toMap().value("subtitle").toString().isEmpty());
    }

    start({{"language", "en"}});
    // Selecting "en" again gives a haptic but no signal; changing to "ru" gives both. Hence two
    // haptics and one signal.
    QSignalSpy languageChanged(m_model->language(), &SettingsLanguage::selectionChanged);
    m_model->language()->select("en");
    m_model->language()->select("ru");
    EXPECT_EQ(m_app.haptics(), (QStringList{"selection", "selection"})) << "also when already selected";
    EXPECT_EQ(m_app.setting("appLanguage"), "ru");
    EXPECT_EQ(m_model->language()->selection(), "ru");
    EXPECT_EQ(languageChanged.count(), 1) << "only a real change is told";
}

// Passing true, as a two-way binding may, leaves the message alone. Passing false hides the alert
// and empties the message, and a later error shows again.
TEST_F(SettingsViewModelTest, ErrorBindingOnlyClears) {
    m_model->data()->handleImportError("first");
    m_model->setErrorShown(true);
    EXPECT_EQ(m_model->errorMessage(), "first");
    m_model->setErrorShown(false);
    EXPECT_FALSE(m_model->errorShown());
    EXPECT_EQ(m_model->errorMessage(), "");
    m_model->data()->handleImportError("second");
    EXPECT_TRUE(m_model->errorShown());
}

// MARK: derived texts

TEST(SettingsTexts, AppVersionFromTheInformationFile) {
    QTemporaryDir directory;
    struct Case {
        const char* name;
        const char* content; // null: no file
        const char* version;
    };
    // The result reads "version (build)". Each part has its own fallback, 1.0 and 1, so a file
    // with just a build number gives "1.0 (7)". Entries count only as text: the numbers 2.3 and 41
    // are passed over like missing ones.
    const Case cases[] = {
        {"missing file", nullptr, "1.0 (1)"},
        {"both entries", R"({"CFBundleShortVersionString": "2.3", "CFBundleVersion": "41"})", "2.3 (41)"},
        {"numbers are not text", R"({"CFBundleShortVersionString": 2.3, "CFBundleVersion": 41})", "1.0 (1)"},
        {"only a build number", R"({"CFBundleVersion": "7"})", "1.0 (7)"},
        {"not JSON", "CFBundleVersion = 7", "1.0 (1)"},
        {"not an object", R"(["2.3", "41"])", "1.0 (1)"},
    };
    for (const Case& c : cases) {
        const QString path = directory.filePath(QString::fromUtf8(c.name) + ".json");
        // QFile is closed at the end of this block, which writes out its buffer before appVersion
        // reads the file. Without content no file is made, and each case has a name of its own, so
        // none finds another's file.
        if (c.content) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        EXPECT_EQ(SettingsAbout::appVersion(path.toStdString()), QString::fromUtf8(c.version)) << c.name;
    }
    // The build's own file carries the project version.
    EXPECT_TRUE(SettingsAbout::appVersion(std::filesystem::path(PURSLET_TEST_RESOURCE_DIR) / "Info.json")
                    .startsWith("1.0 ("));
}

// An installation lasts seven days from its date. With now at noon on March 15, one made five days
// ago dates from March 10, ends on March 17 and has 2 days left. After eight days the end lies in
// the past on March 14, and the text stops at 0 days instead of going negative.
TEST_F(SettingsViewModelTest, BuildDateAndExpiryTextsAndColours) {
    const double now = m_app.localDate(2025, 3, 15, 12, 0, 0);
    const double day = 86400;
    struct Case {
        const char* name;
        std::optional<double> installedAt;
        const char* language;
        const char* buildDate;
        const char* expiry;
        SettingsAbout::ExpiryTone tone;
    };
    const Case cases[] = {
        {"no install date", std::nullopt, "en", "—", "—", SettingsAbout::ExpiryTone::Secondary},
        {"0 days (8 days ago)", now - 8 * day, "en", "Mar 7, 2025", "Mar 14, 2025 · Expires in 0 days",
         SettingsAbout::ExpiryTone::Destructive},
        {"exactly 0", now - 7 * day, "en", "Mar 8, 2025", "Mar 15, 2025 · Expires in 0 days",
         SettingsAbout::ExpiryTone::Destructive},
        {"2 days", now - 5 * day, "en", "Mar 10, 2025", "Mar 17, 2025 · Expires in 2 days",
         SettingsAbout::ExpiryTone::Warning},
        {"5 days", now - 2 * day, "en", "Mar 13, 2025", "Mar 20, 2025 · Expires in 5 days",
         SettingsAbout::ExpiryTone::Secondary},
    };
    for (const Case& c : cases) {
        QVariantMap options{{"now", now}, {"language", q(c.language)}};
        // The option is left out altogether when there is no date, and both texts then show a
        // dash.
        if (c.installedAt)
            options.insert("installedAt", *c.installedAt);
        start(options);
        EXPECT_EQ(m_model->about()->buildDateText(), q(c.buildDate)) << c.name;
        EXPECT_EQ(m_model->about()->expiryText(), q(c.expiry)) << c.name;
        EXPECT_EQ(m_model->about()->expiryTone(), c.tone) << c.name;
    }

    // Together with the cases above this marks the limits: 0 and less is Destructive, 1 and 2 are
    // Warning, and from 3 on it is Secondary.
    EXPECT_EQ(SettingsAbout::expiryTone(std::int64_t(1)), SettingsAbout::ExpiryTone::Warning);
    EXPECT_EQ(SettingsAbout::expiryTone(std::int64_t(3)), SettingsAbout::ExpiryTone::Secondary);
    EXPECT_EQ(SettingsAbout::expiryTone(std::int64_t(-4)), SettingsAbout::ExpiryTone::Destructive);
    EXPECT_EQ(SettingsAbout::expiryText(Date(now), std::nullopt), q("—"));
}

// MARK: share sheet

TEST(ShareSheetTest, NamesTheFileAndActsOnIt) {
    QTemporaryDir directory;
    const QString path = directory.filePath("expenses-1.csv");
    // Creates an empty file; the temporary QFile closes it again at the end of the statement.
    QFile(path).open(QIODevice::WriteOnly);

    ShareSheet sheet;
    sheet.setItems({QUrl::fromLocalFile(path)});
    EXPECT_EQ(sheet.fileName(), "expenses-1.csv");
    EXPECT_EQ(sheet.folder(), QDir::toNativeSeparators(directory.path()));
    EXPECT_FALSE(sheet.copied());

    sheet.copyPath();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), path);
    EXPECT_TRUE(sheet.copied());

    // Opening the folder hands the folder's URL to the desktop.
    UrlRecorder recorder;
    // Sends file URLs to the recorder for as long as it is registered, so the test opens no window
    // of a file manager.
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    EXPECT_TRUE(sheet.openFolder());
    // Qt keeps a pointer to the handler, so it is taken back before recorder goes out of scope.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.first(), QUrl::fromLocalFile(directory.path()));

    // A plain path and a file URL text are the same item.
    ShareSheet byText;
    // Both forms must come out as the same local path, which is what copyPath() puts on the
    // clipboard.
    byText.setItems({path});
    EXPECT_EQ(byText.path(), path);
    byText.setItems({QUrl::fromLocalFile(path).toString()});
    EXPECT_EQ(byText.path(), path);

    // Without items the name is empty and there is no folder to open, which openFolder() reports
    // as false.
    ShareSheet empty;
    EXPECT_EQ(empty.fileName(), "");
    EXPECT_FALSE(empty.openFolder());
}

} // namespace
} // namespace purslet

namespace purslet {
namespace {

// The automatic backups switch: its choice is kept, and one that cannot be written says so.
TEST_F(SettingsViewModelTest, AutomaticBackupsSwitchSaysWhenItsChoiceIsNotKept) {
    SettingsDataActions& data = *m_model->data();
    ASSERT_TRUE(data.automaticBackupsAvailable());
    EXPECT_TRUE(data.automaticBackupsEnabled()) << "on by default";
    data.setAutomaticBackupsEnabled(false);
    EXPECT_FALSE(data.automaticBackupsEnabled());
    EXPECT_FALSE(m_model->errorShown());
    // The choice is in the settings as soon as the switch has been set.
    EXPECT_EQ(m_app.setting("automaticBackupsEnabled"), QVariant(false));

    // The settings file cannot be replaced: a folder stands where it goes.
    const QString file = m_app.temporaryPath() + "/settings.json";
    // Fails if the file is not there, which also shows that the first choice had been written to
    // disk.
    ASSERT_TRUE(QFile::remove(file));
    // With a directory of that name in its place, the settings file can't be written again.
    ASSERT_TRUE(QDir().mkdir(file));
    data.setAutomaticBackupsEnabled(true);
    ASSERT_TRUE(m_model->errorShown());
    EXPECT_TRUE(m_model->errorMessage().startsWith("Could not save the setting: "))
        << m_model->errorMessage().toStdString();
}

// MARK: the backup before a restore or an import cannot be made

// An expense dated in the year 10000 cannot be written into a backup: the backup before a
// restore or an import fails, and the user decides whether to go on without it.
class UnbackableStoreTest : public SettingsViewModelTest {
  protected:
    // Takes the place of the plain start of the base class: the store is on disk and already holds
    // the expense when the view model is made.
    void SetUp() override {
        start({{"storedExpenses", QVariantList{QVariantMap{{"amount", 7.0}, {"date", yearTenThousand},
                                                           {"note", "far"}}}}});
    }
    // 253402300800 is the start of the year 10000 in UTC. The ten days added keep the date in that
    // year in every time zone.
    static constexpr double yearTenThousand = 253402300800.0 + 10 * 86400.0; // 10000-01-11

    // Brings a restore to the point where the safety backup has failed. The loop also ends when
    // the work finishes without a question, so it does not hang if the backup succeeds. The ASSERT
    // leaves just this helper and not the test, so callers check asking() for themselves.
    void askToRestore() {
        m_model->data()->handleImport(file("valid.json", validBackup));
        finish();
        ASSERT_TRUE(m_model->data()->isConfirmingRestore());
        m_model->data()->restorePending();
        SafetyBackup* safety = m_model->data()->restoreSafety();
        while (m_model->data()->busy() && !safety->asking())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }

    // For work that finish() does not see, since that watches only the settings view model. After
    // ten seconds it gives up without reporting anything, so the caller has to check the state it
    // was waiting for.
    void waitFor(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(10'000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
};

TEST_F(UnbackableStoreTest, RestoreAsksWhyAndCancelKeepsTheStore) {
    askToRestore();
    SafetyBackup* safety = m_model->data()->restoreSafety();
    ASSERT_TRUE(safety->asking());
    EXPECT_FALSE(m_model->data()->busy()); // the question takes answers
    EXPECT_EQ(safety->title(), q("Restore without a backup of the current data?"));
    EXPECT_EQ(safety->actionText(), q("Restore Anyway"));
    EXPECT_TRUE(safety->message().startsWith(q("Could not back up the current data: ")))
        << safety->message().toStdString();
    EXPECT_GT(safety->message().size(), q("Could not back up the current data: ").size()); // says why
    // The failed backup is put as a question and not as an alert; the two must not appear
    // together.
    EXPECT_FALSE(m_model->errorShown());

    // Declining ends the restore before anything is written: the one expense is still there and
    // the backup from the file stays pending.
    safety->cancel();
    finish();
    EXPECT_FALSE(safety->asking());
    EXPECT_FALSE(m_model->data()->busy());
    EXPECT_TRUE(categoryNames().isEmpty());
    EXPECT_EQ(m_model->about()->expenseCount(), 1);
    EXPECT_TRUE(m_model->data()->hasPendingRestore()); // can be tried again
    // A later answer changes nothing.
    safety->goOn();
    finish();
    EXPECT_EQ(m_model->about()->expenseCount(), 1);
}

TEST_F(UnbackableStoreTest, RestoreAnywayReplacesTheStore) {
    askToRestore();
    SafetyBackup* safety = m_model->data()->restoreSafety();
    ASSERT_TRUE(safety->asking());
    safety->goOn();
    // The question closes with the answer, before the restore itself has run in finish().
    EXPECT_FALSE(safety->asking());
    finish();
    EXPECT_FALSE(m_model->errorShown()) << m_model->errorMessage().toStdString();
    EXPECT_EQ(categoryNames(), (QStringList{"Books", "Coffee"}));
    // The expense that could not be backed up is gone; the three are those from the file.
    EXPECT_EQ(m_model->about()->expenseCount(), 3);
    EXPECT_FALSE(m_model->data()->hasPendingRestore());
}

TEST_F(UnbackableStoreTest, ImportAsksTheSameQuestion) {
    // Works in the same environment as m_model, so the expense count of the settings screen shows
    // what the import does to the store.
    ImportViewModel import;
    import.setEnvironment(m_app.environment());
    import.openFile(file("bank.csv", "Date,Amount,Note\n2024-03-07,12.50,Lunch\n2024-03-08,3.00,Tea\n"));
    waitFor([&] { return import.phase() == ImportViewModel::Phase::Ready; });
    ASSERT_EQ(import.phase(), ImportViewModel::Phase::Ready) << import.errorMessage().toStdString();
    // Both lines of the bank file are recognised as new expenses before anything is written.
    ASSERT_EQ(import.toImport(), 2);

    SafetyBackup* safety = import.safety();
    import.confirm();
    waitFor([&] { return safety->asking(); });
    ASSERT_TRUE(safety->asking());
    EXPECT_EQ(safety->title(), q("Import without a backup of the current data?"));
    EXPECT_EQ(safety->actionText(), q("Import Anyway"));
    EXPECT_TRUE(safety->message().startsWith(q("Could not back up the current data: ")));

    safety->cancel();
    // Cancelling returns to Ready at once, with no wait for events, and the parsed file is kept,
    // so that confirm() can be called again below.
    EXPECT_EQ(import.phase(), ImportViewModel::Phase::Ready);
    EXPECT_EQ(m_model->about()->expenseCount(), 1);

    import.confirm();
    // The earlier answer is not remembered: a new confirm() tries the backup again, and its
    // failure asks again.
    waitFor([&] { return safety->asking(); });
    ASSERT_TRUE(safety->asking());
    safety->goOn();
    waitFor([&] { return import.phase() != ImportViewModel::Phase::Importing; });
    EXPECT_EQ(import.phase(), ImportViewModel::Phase::Imported) << import.errorMessage().toStdString();
    // An import adds to the store where a restore replaces it: the one stored expense and the two
    // imported ones make three.
    EXPECT_EQ(m_model->about()->expenseCount(), 3);
}

} // namespace
} // namespace purslet
