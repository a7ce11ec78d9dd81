// A store larger than any backup can be (20,000 expenses with 14,000-character notes, nearly
// 300 MB) restoring a small backup: the backup of the current data cannot be made, the restore
// says why and asks, and goes on when the user says so; cancelled, the store is untouched. At
// the real size, so what a backup of it costs (memory, time, the file it must never leave) is
// what the user meets.
#include "AppEnvironment.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "Platform/SafetyBackup.h"
#include "Platform/Scheduler.h"
#include "Platform/StoreLoading.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Support/Calendar.h"
#include "Support/Clock.h"
#include "Support/UserSettings.h"
#include "Views/Settings/SettingsDataActions.h"
#include "Views/Settings/SettingsViewModel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace purslet {
namespace {

namespace fs = std::filesystem;

// With the note length below, this gives 20,000 × 14,000 = 280,000,000 bytes of note text alone,
// as the notes are plain ASCII.
constexpr int kExpenses = 20'000;
constexpr std::size_t kNoteLength = 14'000;
constexpr double kNow = 1752580800; // 2025-07-15 12:00 UTC

// One expense has a category and one has none. The two entries and their notes, "novel" and
// "loose", are what the confirmed restore is checked against at the end, so a change here must be
// matched there.
const char* const kSmallBackup = R"({
  "version": 2,
  "exportedAt": "2025-03-01T10:00:00Z",
  "categories": [
    {"name": "Books", "emoji": "📚", "colorHex": "#3B82F6", "sortOrder": 1}
  ],
  "expenses": [
    {"amount": 12.5, "date": "2025-03-02T09:00:00Z", "note": "novel", "category": "Books"},
    {"amount": 1, "date": "2025-02-01T08:00:00Z", "note": "loose"}
  ]
})";

// Expected wording is looked up through L10n, so the comparisons follow the string bundle and
// language chosen in SetUp.
QString q(const char* text) {
    return QString::fromStdString(L10n::t(text));
}

// Filling the store is the slow part, so it happens once for the suite. Each case then works on
// its own copy, which lets one case replace all the data without disturbing the other.
class OversizedStoreRestore : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Made once for the cases: the schema by the app's own opening, the rows in one
        // transaction straight into the file.
        s_folder = std::make_unique<QTemporaryDir>();
        const fs::path pristine = fs::path(s_folder->path().toStdString()) / "pristine.sqlite";
        (void)ModelContainer::open(pristine);
        // The container opened on the line above is a temporary that is already gone here, leaving
        // a file with the schema but no connection from it.
        SQLite::Database db(pristine.string(), SQLite::OPEN_READWRITE);
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db, "INSERT INTO expense (amount, amountCents, date, note, createdAt, category) "
                                     "VALUES (?, ?, ?, ?, ?, NULL)");
        std::string note(kNoteLength, 'x');
        for (int i = 0; i < kExpenses; ++i) {
            const std::string number = std::to_string(i);
            // The digits overwrite the start of the note instead of lengthening it, so it stays at
            // 14,000 characters. As i only grows, the new number covers the whole previous one:
            // "9xxx…" becomes "10xx…".
            note.replace(0, number.size(), number); // no two notes alike
            // Amounts run from 1.00 to 50.99 and start over every 5,000 rows; i = 5001 gives 101
            // cents, or 1.01.
            const std::int64_t cents = 100 + i % 5000;
            insert.bind(1, static_cast<double>(cents) / 100.0);
            insert.bind(2, static_cast<std::int64_t>(cents));
            // Dates start 400 days before kNow and advance ten minutes a row. The 20,000 rows span
            // about 139 days, so even the last lies well in the past.
            insert.bind(3, kNow - 86400.0 * 400 + i * 600.0);
            insert.bind(4, note);
            insert.bind(5, kNow - 86400.0 * 400);
            insert.exec();
            // SQLite refuses new bindings on a statement that has been stepped until it is reset.
            insert.reset();
        }
        // Without the commit, the transaction's destructor would roll back every row.
        transaction.commit();
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    void SetUp() override {
        setTimeZoneForTesting("Europe/Berlin");
        // The settings, bundle and clock are process-wide state, set before the container and the
        // models that may read them are created.
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
        m_settings.setString("appLanguage", "en");
        Clock::setOverride([] { return Date(kNow); });

        const fs::path folder = m_directory.path().toStdString();
        m_store = folder / "purslet.sqlite";
        m_backups = folder / "backups";
        // The copy is made before the container opens the path, so the store comes up with the
        // rows already in it.
        fs::copy_file(fs::path(s_folder->path().toStdString()) / "pristine.sqlite", m_store);
        m_container = ModelContainer::open(m_store);
        m_environment = std::make_unique<AppEnvironment>(AppEnvironment::Services{
            &m_container->mainContext(), &m_settings, &m_language, &m_scheduler, {}, {}, m_backups, true,
            "oversized", folder});
        m_environment->storeLoading().start();
        // The load finishes through the event loop, so it has to be pumped here. The asserts after
        // it stop the case if the wait timed out or rows are missing, as the later counts would
        // then mean nothing.
        waitFor([&] { return m_container->mainContext().isFullyLoaded(); });
        ASSERT_TRUE(m_container->mainContext().isFullyLoaded());
        ASSERT_EQ(m_container->mainContext().expenseCount(), std::size_t(kExpenses));
        m_model = std::make_unique<SettingsViewModel>();
        m_model->setEnvironment(m_environment.get());

        m_backup = m_directory.filePath("small.json");
        QFile file(m_backup);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kSmallBackup);
    }
    void TearDown() override {
        // Teardown goes from user to used: the model refers to the environment, which holds a
        // pointer to the container's main context. Cases that have already reset these are
        // unaffected, as resetting an empty pointer does nothing.
        m_model.reset();
        m_environment.reset();
        m_container.reset();
        Clock::clearOverride();
        // The standard settings point at a member of this fixture, which is destroyed right after
        // this.
        UserSettings::setStandard(nullptr);
    }

    // Gives up after two minutes without reporting it, so callers check the state they waited for.
    // A condition that already holds returns at once, with no events processed.
    static void waitFor(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(120'000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }

    // Picks the small backup and confirms; the backup of the current data fails and asks.
    SafetyBackup* askToRestore() {
        SettingsDataActions& data = *m_model->data();
        data.handleImport(m_backup);
        waitFor([&] { return !data.busy(); });
        EXPECT_TRUE(data.isConfirmingRestore()) << m_model->errorMessage().toStdString();
        data.restorePending();
        SafetyBackup* safety = data.restoreSafety();
        // Waiting for the question alone would use up the full two minutes if the restore ended
        // without asking; the caller asserts which of the two happened.
        waitFor([&] { return !data.busy() || safety->asking(); });
        return safety;
    }

    // No backup file of the store, whole or partial, was left in its folder.
    void expectNoBackupLeft() const {
        // A folder that was never created counts as nothing left, and empty subfolders pass too;
        // only regular files fail the check.
        if (!fs::exists(m_backups))
            return;
        for (const auto& entry : fs::recursive_directory_iterator(m_backups))
            EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    }

    static inline std::unique_ptr<QTemporaryDir> s_folder;
    QTemporaryDir m_directory;
    // Declaration order matters from here on: the settings path needs m_directory, the language
    // store needs m_settings, and the environment is declared after everything it points to, so it
    // is destroyed first.
    UserSettings m_settings{(m_directory.path() + QStringLiteral("/settings.json")).toStdString()};
    LanguageStore m_language{m_settings, {}};
    ManualScheduler m_scheduler;
    fs::path m_store;
    fs::path m_backups;
    QString m_backup;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<AppEnvironment> m_environment;
    std::unique_ptr<SettingsViewModel> m_model;
};

TEST_F(OversizedStoreRestore, AsksWhyAndGoesOnWhenConfirmed) {
    SafetyBackup* safety = askToRestore();
    ASSERT_TRUE(safety->asking()) << m_model->errorMessage().toStdString();
    EXPECT_EQ(safety->title(), q("Restore without a backup of the current data?"));
    EXPECT_EQ(safety->actionText(), q("Restore Anyway"));
    EXPECT_TRUE(safety->message().startsWith(q("Could not back up the current data: ")))
        << safety->message().toStdString();
    // The message must be longer than its fixed opening, which means a reason follows it.
    EXPECT_GT(safety->message().size(), q("Could not back up the current data: ").size());
    EXPECT_FALSE(m_model->errorShown());
    // While the question is open nothing has been replaced yet: no file remains and all the rows
    // are still there.
    expectNoBackupLeft();
    EXPECT_EQ(m_container->mainContext().expenseCount(), std::size_t(kExpenses));

    safety->goOn();
    waitFor([&] { return !m_model->data()->busy(); });
    EXPECT_FALSE(m_model->errorShown()) << m_model->errorMessage().toStdString();
    EXPECT_FALSE(m_model->data()->hasPendingRestore());
    EXPECT_EQ(m_container->mainContext().expenseCount(), 2u);

    // What the file holds, not only what the screen shows.
    m_model.reset();
    // The app's objects are released first, so the checks below read the file through a fresh
    // connection and not through state held in memory.
    m_environment.reset();
    m_container.reset();
    SQLite::Database db(m_store.string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM expense").getInt(), 2);
    // Sorting by note makes the joined text independent of the order in which the rows were
    // restored; the backup itself lists "novel" first.
    EXPECT_EQ(db.execAndGet("SELECT group_concat(note, ',') FROM (SELECT note FROM expense ORDER BY note)")
                  .getString(),
              "loose,novel");
    // SQLite answers with the single row "ok" only when it finds no damage, which matters after so
    // many large rows have been removed.
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
}

// safety is last used before m_model is reset, since it was obtained through that model.
TEST_F(OversizedStoreRestore, CancelKeepsEveryExpense) {
    SafetyBackup* safety = askToRestore();
    ASSERT_TRUE(safety->asking()) << m_model->errorMessage().toStdString();
    safety->cancel();
    waitFor([&] { return !m_model->data()->busy(); });
    EXPECT_FALSE(safety->asking());
    EXPECT_TRUE(m_model->data()->hasPendingRestore()); // can be tried again
    EXPECT_EQ(m_container->mainContext().expenseCount(), std::size_t(kExpenses));
    expectNoBackupLeft();

    m_model.reset();
    m_environment.reset();
    m_container.reset();
    SQLite::Database db(m_store.string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM expense").getInt(), kExpenses);
    // Every note was written at exactly this length, so a smaller minimum would reveal one that
    // was cut short.
    EXPECT_EQ(db.execAndGet("SELECT min(length(note)) FROM expense").getInt(), int(kNoteLength));
}

} // namespace
} // namespace purslet
