// Replacing the whole store from a worker's connection (the restore of a large backup): the
// result must be the one restoring in place gives, and a failure must leave everything as it was.
#include "Exchange/Backup.h"
#include "ContextProbes.h"
#include "ExchangeTesting.h"
#include "ListCopy.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/StoreAppend.h"
#include "Store/StoreError.h"
#include "Store/StoreReplacement.h"
#include "Support/Clock.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <thread>

using namespace purslet;
using namespace purslet::testing_support;
namespace fs = std::filesystem;

namespace {

// Record dates are offsets from this fixed instant, which SetUp also makes the clock's answer, so
// two stores filled separately hold the same values and can be compared row by row.
constexpr double kNow = 1717243200.0; // 2024-06-01T12:00:00Z
constexpr double kDay = 86400.0;

// Every row of the store file, one line each, in id order (read over a connection of its own).
std::string rowsOf(const fs::path& store) {
    // A separate read-only connection sees what has been committed and nothing a context still
    // holds unsaved. The tests rely on that to show that a refused save left the file alone.
    SQLite::Database database(store.string(), SQLite::OPEN_READONLY);
    std::ostringstream out;
    out.precision(17);
    // Without ifnull a NULL key would come out as an empty string, the same as a key stored empty.
    // Ordering by id keeps the text independent of the order in which rows were written.
    SQLite::Statement categories(database, "SELECT id, name, emoji, colorHex, sortOrder, createdAt, "
                                           "ifnull(localizationKey, '-') FROM category ORDER BY id");
    while (categories.executeStep()) {
        // The bar after every value keeps neighbours apart: the columns 1 and 23 give "1|23|",
        // while 12 and 3 give "12|3|".
        for (int i = 0; i < categories.getColumnCount(); ++i)
            out << categories.getColumn(i).getString() << '|';
        out << '\n';
    }
    SQLite::Statement expenses(database,
                               "SELECT id, amount, ifnull(amountCents, '-'), date, note, createdAt, "
                               "ifnull(category, '-') FROM expense ORDER BY id");
    while (expenses.executeStep()) {
        for (int i = 0; i < expenses.getColumnCount(); ++i)
            out << expenses.getColumn(i).getString() << '|';
        out << '\n';
    }
    return out.str();
}

// Gives a test a saved file store with known contents and a container open on it, plus helpers
// that run a replacement the way the real flow does: begin on the test's thread, write on a
// worker, adopt back on the test's thread. The append tests build on the same fixture.
class StoreReplacementTest : public ExchangeTest {
  protected:
    // The base fixture is set up first because the store's path is built from its m_tmp. The clock
    // is fixed before the container opens, so whatever asks for the time from then on gets kNow.
    void SetUp() override {
        ExchangeTest::SetUp();
        Clock::setOverride([] { return Date(kNow); });
        m_store = m_tmp / "store.sqlite";
        m_container = ModelContainer::open(m_store);
        // What is there before: two categories, expenses in and out of them.
        auto food = std::make_shared<Category>("Food", "🍔", "#F97316", 0, Date(kNow - kDay), "Food");
        auto rent = std::make_shared<Category>("Rent", "🏠", "#3B82F6", 1, Date(kNow - kDay), std::nullopt);
        context().insert(food);
        context().insert(rent);
        // Expenses 0, 2 and 4 go to rent, 1 and 3 to food, one day apart going back from kNow,
        // with amounts from 0 to 5 in steps of 1.25.
        for (int i = 0; i < 5; ++i)
            context().insert(makeExpense(1.25 * i, Date(kNow - i * kDay), "old " + std::to_string(i),
                                         i % 2 ? food : rent, Date(kNow)));
        // This one has the same date as "old 0", so the lists also have to settle the order of two
        // equal dates.
        context().insert(makeExpense(7, Date(kNow), "loose", nullptr, Date(kNow)));
        // The save is needed and not just tidy: StoreReplacement::begin refuses a context with
        // unsaved changes, so without it the tests could not start a replacement.
        context().save();
    }
    void TearDown() override {
        // The container closes first, while the clock override and the base fixture's set-up are
        // still in place.
        m_container.reset();
        Clock::clearOverride();
        ExchangeTest::TearDown();
    }

    // Looks the context up through m_container on each call, so after a test reopens the store
    // this gives the new context. A reference kept from before the reopening would dangle.
    ModelContext& context() { return m_container->mainContext(); }

    // A file with every case the restore resolves: a category with its key, one whose name is a
    // default category's alias, a name in another canonical form, an unknown name, no category,
    // a missing createdAt, equal dates and dates out of order, and `bulk` more expenses.
    static BackupFile file(std::size_t bulk = 0) {
        BackupFile backup;
        // The list is deliberately not in sortOrder (2, 0, 1). The third name is spelled with a
        // plain e followed by a combining accent, while the expense that refers to it uses the
        // single accented letter: different bytes, the same text once normalised.
        backup.categories = {{"Books", "📚", "#3B82F6", 2, std::string("Books"), Date(100)},
                             {"Groceries", "🛒", "#22C55E", 0, std::nullopt, Date(200)},
                             {"Cafe\xCC\x81", "☕", "#A855F7", 1, std::nullopt, std::nullopt}};
        // Two expenses share kNow, and the others lie three days before, one day after and one day
        // before it, so the file's order is not date order. With the three categories this makes
        // eight records before any bulk.
        backup.expenses = {{3, Date(kNow), "novel", std::string("Books"), Date(5)},
                           {4.5, Date(kNow), "same date", std::string("Groceries"), std::nullopt},
                           {0.1, Date(kNow - 3 * kDay), "older", std::string("Caf\xC3\xA9"), Date(6)},
                           {12, Date(kNow + kDay), "out of order", std::string("Nowhere"), Date(7)},
                           {19.99, Date(kNow - kDay), "", std::nullopt, Date(8)}};
        // Bulk amounts cycle from 0 to 9.99. Dates start ten days back and go one second further
        // back each time, so they stay older than the five expenses above. Every third one, from i
        // = 0, goes to Groceries and the rest to Books.
        for (std::size_t i = 0; i < bulk; ++i)
            backup.expenses.push_back({double(i % 1000) / 100, Date(kNow - 10 * kDay - double(i)), "bulk",
                                       std::string(i % 3 ? "Books" : "Groceries"), Date(9)});
        return backup;
    }

    // The restore as the interface runs it over a file store: written on another thread,
    // adopted here `slice` records at a time.
    StoreReplacement::Written writeElsewhere(const BackupFile& backup, StoreReplacement::Started started,
                                             const std::function<void(std::size_t)>& progress,
                                             const StoreWrite& alsoWrite = {}) {
        std::optional<StoreReplacement::Written> written;
        // An exception that left the thread's function would end the whole process. It is caught
        // on the worker, carried over here and thrown again after the join, so callers can expect
        // it as if the write had run on their own thread.
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                written = Backup::writeReplacement(backup, started.plan, std::move(started.lease), Date(kNow),
                                                   progress, alsoWrite);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        // The join comes before either result is read: it orders the worker's writes before the
        // reads below, and it keeps the locals captured by reference alive for as long as the
        // worker uses them.
        worker.join();
        if (failure)
            std::rethrow_exception(failure);
        // With no failure recorded the worker must have filled the optional, so it can be
        // dereferenced without a check.
        return std::move(*written);
    }

    void replace(const BackupFile& backup, std::size_t slice) {
        auto started = StoreReplacement::begin(context(), backup.categories.size(), backup.expenses.size());
        // A failed ASSERT returns from this helper alone. The calling test is marked as failed but
        // carries on with its next line.
        ASSERT_TRUE(started);
        StoreReplacement::Written replacement = writeElsewhere(backup, std::move(*started), [](std::size_t) {});
        // adopt returns false while records remain and true once the last are in the context, so
        // calling it until it returns true is what completes a replacement and gives the lease
        // back.
        while (!StoreReplacement::adopt(context(), replacement, slice)) {
        }
    }

    fs::path m_store;
    std::unique_ptr<ModelContainer> m_container;
};

TEST_F(StoreReplacementTest, GivesTheStoreAndTheListsOfARestoreInPlace) {
    const fs::path inPlaceStore = m_tmp / "in-place.sqlite";
    m_container.reset(); // its log is folded into the file on close
    // Only the main file is copied, so the container had to be closed first: a commit still in the
    // log would be absent from the copy, and the two stores would start out different.
    fs::copy_file(m_store, inPlaceStore);
    m_container = ModelContainer::open(m_store);
    auto inPlace = ModelContainer::open(inPlaceStore);
    // This is the reference result. rowsOf reads it further down over its own connection, so the
    // comparison counts on apply having committed its work.
    Backup::apply(file(), inPlace->mainContext(), inPlace->mainContext().categories(),
                  inPlace->mainContext().expenses());

    // Copying the handles keeps the old records alive after the context has let go of them, so
    // they can still be asked which context they belong to.
    const std::vector<ExpenseRef> before = purslet::testing::copyOf(context().expenses());
    ChangeCounter counter;
    const auto subscription = context().subscribe(counter);
    // A slice of two is smaller than the eight records, so adoption takes several calls. Observers
    // must still hear of it once, as a single reset, and not once per slice.
    replace(file(), 2);

    EXPECT_EQ(listed(context()), listed(inPlace->mainContext()));
    EXPECT_EQ(rowsOf(m_store), rowsOf(inPlaceStore));
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(counter.notices, 1);
    EXPECT_EQ(counter.resets, 1);
    for (const auto& old : before) // handles kept elsewhere no longer point at the store
        EXPECT_EQ(old->context(), nullptr);

    // New records continue after the restored ones, and the store reopens to the same lists.
    auto added = makeExpense(1, Date(kNow), "after", context().categories()[0], Date(kNow));
    context().insert(added);
    auto addedInPlace =
        makeExpense(1, Date(kNow), "after", inPlace->mainContext().categories()[0], Date(kNow));
    inPlace->mainContext().insert(addedInPlace);
    // Equal identities here show that the replacement also moved the context's next identity on to
    // where restoring in place leaves it. A stale counter could give a new record an id that a
    // restored row already has.
    EXPECT_EQ(added->persistentModelID(), addedInPlace->persistentModelID());
    context().save();
    inPlace->mainContext().save();
    m_container = ModelContainer::open(m_store);
    inPlace = ModelContainer::open(inPlaceStore);
    EXPECT_EQ(listed(context()), listed(inPlace->mainContext()));
}

TEST_F(StoreReplacementTest, AStoreStillLoadingIsLoadedWholeBeforeItIsReplaced) {
    // Only today's expenses are read at open; the older ones are still to come.
    m_container = ModelContainer::open(m_store, LoadWindow{Date(kNow), Date(kNow + kDay), Date(kNow)});
    // Guards the premise. Of the stored expenses only "old 0" and "loose" are dated kNow; the
    // others lie one to four days back. If they had been loaded already, the test would pass
    // without exercising anything.
    ASSERT_FALSE(context().isFullyLoaded());
    replace(file(), 3);
    EXPECT_TRUE(context().isFullyLoaded());
    EXPECT_EQ(context().expenseCount(), file().expenses.size());
    context().finishLoading(); // nothing of the old store arrives late
    // The lists are taken after finishLoading, so an old expense that arrived late would be in
    // them and would differ from what the reopened store gives below.
    const std::string lists = listed(context());
    m_container = ModelContainer::open(m_store);
    EXPECT_EQ(listed(context()), lists);
}

// A failure inside the worker's transaction, early or at the last moment before the commit.
TEST_F(StoreReplacementTest, AFailureInTheWorkersTransactionChangesNothing) {
    const BackupFile backup = file(10000);
    // This comes to 3 + 10005 = 10008. The callback throws only on an exact match, so the test
    // needs progress to be reported at 4096 and again at the total, the latter while the
    // transaction can still be rolled back.
    const std::size_t total = backup.categories.size() + backup.expenses.size();
    for (const std::size_t failAt : {std::size_t(4096), total}) {
        SCOPED_TRACE(failAt);
        // The file's bytes alone would not show a commit that is still in the write-ahead log, so
        // the rows are read through a connection as well, and the lists cover what the context
        // holds in memory.
        const std::string bytes = readFile(m_store);
        const std::string rows = rowsOf(m_store);
        const std::string lists = listed(context());
        const std::vector<ExpenseRef> expenses = purslet::testing::copyOf(context().expenses());
        ChangeCounter counter;
        const auto subscription = context().subscribe(counter);

        auto started = StoreReplacement::begin(context(), backup.categories.size(), backup.expenses.size());
        // In the second round this also shows that the first failure left nothing behind: begin
        // would refuse if the lease were still out or the context had unsaved changes.
        ASSERT_TRUE(started);
        EXPECT_THROW((void)writeElsewhere(backup, std::move(*started),
                                          [&](std::size_t written) {
                                              if (written == failAt)
                                                  throw std::runtime_error("given up");
                                          }),
                     std::runtime_error);
        // The job is over: its lease ended with it, on the worker.
        EXPECT_FALSE(context().writesLeased());

        EXPECT_EQ(readFile(m_store), bytes);
        EXPECT_EQ(rowsOf(m_store), rows);
        EXPECT_EQ(listed(context()), lists);
        // The handles themselves are compared, not just their contents: the context must still
        // hold the same objects, so views that keep them stay attached.
        EXPECT_EQ(purslet::testing::copyOf(context().expenses()), expenses);
        EXPECT_FALSE(context().hasChanges());
        EXPECT_EQ(counter.notices, 0);
    }
    // The store takes saves again.
    context().insert(makeExpense(2, Date(kNow), "later", nullptr, Date(kNow)));
    // trySave returns the error, or nothing when the save succeeded, so a false value here means
    // success.
    EXPECT_FALSE(context().trySave());
}

TEST_F(StoreReplacementTest, ProgressCountsEveryRecordWrittenUpToTheTotal) {
    const BackupFile backup = file(9000);
    auto started = StoreReplacement::begin(context(), backup.categories.size(), backup.expenses.size());
    ASSERT_TRUE(started);
    // Filled on the worker and read here without a lock, which is sound because writeElsewhere
    // joins the worker before it returns.
    std::vector<std::size_t> told;
    StoreReplacement::Written replacement =
        writeElsewhere(backup, std::move(*started), [&](std::size_t written) { told.push_back(written); });
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    // More than two reports means there were some between the start and the end, so a progress bar
    // has something to show.
    EXPECT_GT(told.size(), 2u);
    EXPECT_EQ(told.back(), backup.categories.size() + backup.expenses.size());
    EXPECT_EQ(replacement.size(), told.back());
    // There are 3 + 9005 = 9008 records, so the first slice of 5000 leaves 4008 to place. The rows
    // are already written by then, yet the lease stays out until the loop below has placed the
    // rest.
    EXPECT_FALSE(StoreReplacement::adopt(context(), replacement, 5000));
    EXPECT_EQ(replacement.placed, 5000u);
    EXPECT_TRUE(context().writesLeased()) << "saves wait until the records are in the context";
    while (!StoreReplacement::adopt(context(), replacement, 5000)) {
    }
    EXPECT_FALSE(context().writesLeased());
    EXPECT_EQ(context().expenses().size(), backup.expenses.size());
}

TEST_F(StoreReplacementTest, NoSaveReachesTheStoreWhileTheReplacementIsWritten) {
    // begin needs no more than the counts of categories and expenses, so the lease can be tested
    // without a backup to write.
    auto started = StoreReplacement::begin(context(), 3, 5);
    ASSERT_TRUE(started);
    EXPECT_FALSE(StoreReplacement::begin(context(), 3, 5)); // one at a time
    EXPECT_FALSE(StoreAppend::begin(context(), {}, {}));
    const std::string rows = rowsOf(m_store);
    context().insert(makeExpense(2, Date(kNow), "meanwhile", nullptr, Date(kNow)));
    const auto failure = context().trySave();
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isSaveFailure());
    // Said as this window's own work, never as another window holding the store.
    EXPECT_EQ(failure->cause(), StoreError::Cause::busy);
    EXPECT_EQ(failure->description(),
              "The changes could not be saved. A restore or an import is being written; try again when it has finished.");
    EXPECT_EQ(rowsOf(m_store), rows);
    // The lease ends wherever its holder goes: here, moved away and dropped on another thread.
    StoreWriteLease moved = std::move(started->lease);
    EXPECT_FALSE(started->lease.held());
    // Destroys the lease that was moved from. The lease itself now belongs to `moved`, so this
    // must not release it.
    started.reset();
    EXPECT_TRUE(context().writesLeased()) << "a moved-from lease ends nothing";
    // The lambda is mutable because releasing changes the lease it captured. Joining at once means
    // the release has happened before the next check.
    std::thread([lease = std::move(moved)]() mutable { lease.release(); }).join();
    EXPECT_FALSE(context().writesLeased());
    // This save finally writes the "meanwhile" expense, pending since the refused attempt. It also
    // has to come before the next begin, which would turn down a context with unsaved changes.
    EXPECT_FALSE(context().trySave());
    EXPECT_TRUE(StoreReplacement::begin(context(), 3, 5));
}

TEST_F(StoreReplacementTest, StoresThatCannotTakeOneRestoreInPlace) {
    context().insert(makeExpense(2, Date(kNow), "unsaved", nullptr, Date(kNow)));
    EXPECT_FALSE(StoreReplacement::begin(context(), 3, 5));
    context().rollback();
    // The temporary container lives until the end of the full expression, so the context reference
    // passed to begin is valid for the whole call.
    EXPECT_FALSE(StoreReplacement::begin(ModelContainer::openInMemory()->mainContext(), 3, 5));
}

TEST_F(StoreReplacementTest, AStoreThatCannotBeWrittenIsRefusedWithASaveError) {
    auto started = StoreReplacement::begin(context(), 3, 5);
    ASSERT_TRUE(started);
    // SQLite does not create missing folders, so opening this path fails on the worker. The lease
    // still belongs to the real context, which is why its release can be checked afterwards.
    started->plan.store = m_tmp / "missing" / "store.sqlite";
    try {
        (void)writeElsewhere(file(), std::move(*started), [](std::size_t) {});
        FAIL() << "no error";
    } catch (const StoreError& error) {
        // The error was thrown on the worker, so this also checks that it arrives here with its
        // type and its kind intact.
        EXPECT_TRUE(error.isSaveFailure());
    }
    EXPECT_FALSE(context().writesLeased());
}

// Other record types' tables are written by the caller inside the worker's transaction: they
// commit with the records, and a failure there rolls the whole replacement back.
TEST_F(StoreReplacementTest, TheCallersOwnWritesShareTheWorkersTransaction) {
    {
        SQLite::Database database(m_store.string(), SQLite::OPEN_READWRITE);
        database.exec("CREATE TABLE extra (value TEXT)");
        database.exec("INSERT INTO extra VALUES ('before')");
    }
    const auto extra = [this] {
        SQLite::Database database(m_store.string(), SQLite::OPEN_READONLY);
        // group_concat joins the values with commas, so a row that should have been deleted would
        // show up as "before,restored". An aggregate without GROUP BY yields one row even over an
        // empty table, so the step below has a row to read.
        SQLite::Statement query(database, "SELECT group_concat(value) FROM extra");
        query.executeStep();
        return query.getColumn(0).getString();
    };
    const std::string rows = rowsOf(m_store);
    const BackupFile backup = file();
    auto started = StoreReplacement::begin(context(), backup.categories.size(), backup.expenses.size());
    ASSERT_TRUE(started);
    EXPECT_THROW((void)writeElsewhere(backup, std::move(*started), [](std::size_t) {},
                                      [](SQLite::Database& database) {
                                          // The delete comes before the throw on purpose: "before"
                                          // can still be read afterwards only if the caller's
                                          // statement was rolled back along with the records.
                                          database.exec("DELETE FROM extra");
                                          throw std::runtime_error("no room");
                                      }),
                 std::runtime_error);
    EXPECT_EQ(rowsOf(m_store), rows);
    EXPECT_EQ(extra(), "before");
    EXPECT_FALSE(context().writesLeased());

    // Moving from *started left the optional holding a value, so it has to be assigned a fresh
    // one. That this begin succeeds depends on the failed attempt having given its lease back.
    started = StoreReplacement::begin(context(), backup.categories.size(), backup.expenses.size());
    ASSERT_TRUE(started);
    StoreReplacement::Written written =
        writeElsewhere(backup, std::move(*started), [](std::size_t) {}, [](SQLite::Database& database) {
            database.exec("DELETE FROM extra");
            database.exec("INSERT INTO extra VALUES ('restored')");
        });
    while (!StoreReplacement::adopt(context(), written, 100)) {
    }
    EXPECT_EQ(extra(), "restored");
    EXPECT_EQ(context().expenses().size(), backup.expenses.size());
}

// ---- appending many records from a worker's connection

class StoreAppendTest : public StoreReplacementTest {
  protected:
    // New records as an import makes them: one new category, expenses in it, in a category of
    // the store, and in none, with dates among and around the stored ones.
    struct Made {
        std::vector<CategoryRef> categories;
        std::vector<ExpenseRef> expenses;
    };
    // Builds the records without inserting them, which is how an append receives them. It is
    // called once per store compared, because a record belongs to one context and its stored
    // category must come from that same context.
    Made made(ModelContext& into, std::size_t bulk = 0) {
        Made result;
        auto travel = std::make_shared<Category>("Travel", "✈️", "#0EA5E9", 5, Date(kNow), std::nullopt);
        result.categories.push_back(travel);
        const CategoryRef stored = into.categories()[1];
        // "train" is later than every stored expense, while "bread" and "loose" both fall on the
        // date of "old 2". The append therefore has to place records at an end of the list and
        // among equal dates.
        result.expenses.push_back(makeExpense(30, Date(kNow + kDay), "train", travel, Date(kNow)));
        result.expenses.push_back(makeExpense(2.5, Date(kNow - 2 * kDay), "bread", stored, Date(kNow)));
        result.expenses.push_back(makeExpense(4, Date(kNow - 2 * kDay), "loose", nullptr, Date(kNow)));
        // These start twenty days back, before the oldest stored expense at four days. Odd ones go
        // to the new category and even ones to the stored one.
        for (std::size_t i = 0; i < bulk; ++i)
            result.expenses.push_back(makeExpense(double(i % 500) / 100, Date(kNow - 20 * kDay - double(i)), "bulk",
                                                  i % 2 ? travel : stored, Date(kNow)));
        return result;
    }

    StoreAppend::Written appendElsewhere(StoreAppend::Started started, Made records,
                                         const std::function<void(std::size_t)>& progress,
                                         const StoreWrite& alsoWrite = {}) {
        std::optional<StoreAppend::Written> written;
        std::exception_ptr failure;
        // Works as writeElsewhere does, except that the records themselves are handed to the
        // worker. A caller that wants to look at one afterwards has to keep its own handle.
        std::thread worker([&] {
            try {
                written = StoreAppend::write(started.plan, std::move(started.lease), std::move(records.categories),
                                             std::move(records.expenses), progress, alsoWrite);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        worker.join();
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*written);
    }
};

// Adds up what the notices report across any number of them, since an append may announce its
// records slice by slice. Resets are counted apart so a test can tell ordinary inserts from a list
// that was replaced.
struct Inserts : ContextObserver {
    void contextDidChange(const ChangeSet& changes) override {
        ++notices;
        resets += changes.reset ? 1 : 0;
        expenses += changes.insertedExpenses.size();
        categories += changes.insertedCategories.size();
    }
    int notices = 0;
    int resets = 0;
    std::size_t expenses = 0;
    std::size_t categories = 0;
};

// Begun with the records (their identities given at once) or with their count (given on the
// worker, as an import's are).
TEST_F(StoreAppendTest, GivesTheStoreAndTheListsThatInsertingAndSavingGives) {
    const fs::path inPlaceStore = m_tmp / "in-place.sqlite";
    for (const bool byCount : {false, true}) {
        SCOPED_TRACE(byCount ? "begun with the count" : "begun with the records");
        m_container.reset();
        // The second round would otherwise find the first round's files: copy_file fails if the
        // target exists, and an old log does not belong beside a new copy. Removing a file that is
        // not there is no error, so the first round passes through.
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(fs::path(inPlaceStore.string() + suffix));
        fs::copy_file(m_store, inPlaceStore);
        m_container = ModelContainer::open(m_store);
        auto inPlace = ModelContainer::open(inPlaceStore);
        {
            Made records = made(inPlace->mainContext(), 5000);
            for (const auto& category : records.categories)
                inPlace->mainContext().insert(category);
            for (const auto& expense : records.expenses)
                inPlace->mainContext().insert(expense);
            inPlace->mainContext().save();
            // The same identity is spent there as below.
            inPlace->mainContext().insert(makeExpense(1, Date(kNow), "meanwhile", nullptr, Date(kNow)));
            // Mirrors the insert and rollback done on the other context once its append has begun.
            // Both sides then go through the same sequence, and the "after" expenses added at the
            // end can be compared.
            inPlace->mainContext().rollback();
        }

        Inserts inserts;
        const auto subscription = context().subscribe(inserts);
        Made records = made(context(), 5000);
        // Counted before the records are moved away: 1 category and 5003 expenses make 5004.
        const std::size_t total = records.categories.size() + records.expenses.size();
        auto started = byCount ? StoreAppend::begin(context(), records.categories, records.expenses.size())
                               : StoreAppend::begin(context(), records.categories, records.expenses);
        ASSERT_TRUE(started);
        // Meanwhile the context changes as usual, but nothing is saved.
        context().insert(makeExpense(1, Date(kNow), "meanwhile", nullptr, Date(kNow)));
        // Here an error is what is wanted: the lease is out, so the save must be refused even
        // though the insert itself went through and was announced.
        ASSERT_TRUE(context().trySave());
        EXPECT_EQ(inserts.expenses, 1u);
        context().rollback();
        // Assigning over the object keeps its address, so the subscription still points at it and
        // the counts below cover the append alone.
        inserts = {};

        StoreAppend::Written written = appendElsewhere(std::move(*started), std::move(records), [](std::size_t) {});
        int slices = 0;
        // With 5004 records, slices of 2000 stop at 2000 and 4000 and finish on the third call, so
        // the body runs twice. Inside it the lease must still be held, since part of the records
        // is not in the context yet.
        while (!StoreAppend::adopt(context(), written, 2000)) {
            ++slices;
            EXPECT_TRUE(context().writesLeased());
        }
        EXPECT_GE(slices, 2);
        EXPECT_FALSE(context().writesLeased());
        EXPECT_EQ(inserts.resets, 0) << "ordinary insert notifications";
        EXPECT_EQ(inserts.expenses + inserts.categories, total);
        EXPECT_FALSE(context().hasChanges());
        EXPECT_EQ(listed(context()), listed(inPlace->mainContext()));
        EXPECT_EQ(rowsOf(m_store), rowsOf(inPlaceStore));

        // Saves reach the store again, with identities after the appended ones.
        context().insert(makeExpense(1, Date(kNow), "after", nullptr, Date(kNow)));
        inPlace->mainContext().insert(makeExpense(1, Date(kNow), "after", nullptr, Date(kNow)));
        EXPECT_FALSE(context().trySave());
        inPlace->mainContext().save();
        m_container = ModelContainer::open(m_store);
        inPlace = ModelContainer::open(inPlaceStore);
        EXPECT_EQ(listed(context()), listed(inPlace->mainContext()));
    }
}

// A cancellation (early, or at the last moment before the commit) or a failure of the caller's
// own writes leaves the store and the context exactly as they were, and saves working.
TEST_F(StoreAppendTest, AFailureOrACancellationChangesNothing) {
    {
        SQLite::Database database(m_store.string(), SQLite::OPEN_READWRITE);
        database.exec("CREATE TABLE ledger (value TEXT)");
    }
    struct Case {
        const char* name;
        // A run has 1 category and 5003 expenses, so 4096 falls partway through and 5004 is the
        // final report.
        std::size_t cancelAt; // 0: never
        bool writesFail;
        bool foreignCategory; // begun with the count; an expense names another store's category
    };
    auto elsewhere = ModelContainer::openInMemory();
    auto foreign = std::make_shared<Category>("Elsewhere", "🛸", "#000000", 0, Date(kNow), std::nullopt);
    // Inserting the category gives it a context of its own, which is what makes it another store's
    // and not simply a new one.
    elsewhere->mainContext().insert(foreign);
    for (const Case& c : {Case{"early", 4096, false, false}, Case{"last moment", 5004, false, false},
                          Case{"own writes", 0, true, false}, Case{"another store's category", 0, false, true}}) {
        SCOPED_TRACE(c.name);
        const std::string bytes = readFile(m_store);
        const std::string lists = listed(context());
        Inserts inserts;
        const auto subscription = context().subscribe(inserts);
        Made records = made(context(), 5000);
        if (c.foreignCategory)
            records.expenses[4000]->setCategory(foreign);
        // Beginning with the count passes begin no expenses, so the foreign category on number
        // 4000 can come to light only on the worker, after the job has started.
        auto started = c.foreignCategory ? StoreAppend::begin(context(), records.categories, records.expenses.size())
                                         : StoreAppend::begin(context(), records.categories, records.expenses);
        ASSERT_TRUE(started);
        // Any exception is accepted because the cases fail in different ways: three throw from the
        // callbacks here, the fourth from the write itself.
        EXPECT_ANY_THROW((void)appendElsewhere(
            std::move(*started), std::move(records),
            [&](std::size_t written) {
                if (written == c.cancelAt)
                    throw std::runtime_error("cancelled");
            },
            [&](SQLite::Database& database) {
                database.exec("INSERT INTO ledger VALUES ('imported')");
                if (c.writesFail)
                    throw std::runtime_error("no room");
            }));
        EXPECT_FALSE(context().writesLeased());
        EXPECT_EQ(readFile(m_store), bytes);
        EXPECT_EQ(listed(context()), lists);
        EXPECT_EQ(inserts.notices, 0);
    }
    context().insert(makeExpense(2, Date(kNow), "later", nullptr, Date(kNow)));
    EXPECT_FALSE(context().trySave());
}

TEST_F(StoreAppendTest, AnExpenseWhoseCategoryWasRemovedMeanwhileArrivesWithoutOne) {
    Made records = made(context());
    const CategoryRef stored = records.expenses[1]->category();
    auto started = StoreAppend::begin(context(), records.categories, records.expenses);
    ASSERT_TRUE(started);
    // The records are moved to the worker on the next line, so this handle and the category above
    // are taken while the vectors can still be read.
    const ExpenseRef bread = records.expenses[1];
    StoreAppend::Written written = appendElsewhere(std::move(*started), std::move(records), [](std::size_t) {});
    // By now the worker has written "bread" with this category, so adopt must notice that the
    // category is gone and clear the link instead of tying the expense to a removed record.
    context().remove(stored); // not saved: saves wait
    while (!StoreAppend::adopt(context(), written, 1)) {
    }
    EXPECT_EQ(bread->context(), &context());
    EXPECT_EQ(bread->category(), nullptr);
    // The last adopt gave the lease back, so this save goes through and brings the file in line
    // with the context. Reopening then checks the stored row and not just the object in memory.
    context().save();
    m_container = ModelContainer::open(m_store);
    const auto found = std::find_if(context().expenses().begin(), context().expenses().end(),
                                    [](const ExpenseRef& e) { return e->note() == "bread"; });
    // Stops the test if the expense was not found, since the next line dereferences the iterator.
    ASSERT_NE(found, context().expenses().end());
    EXPECT_EQ((*found)->category(), nullptr);
}

TEST_F(StoreAppendTest, StoresThatCannotTakeOneSayNo) {
    Made records = made(context());
    auto memory = ModelContainer::openInMemory();
    Made other = made(context());
    // This leaves just "train". The dropped ones include "bread", whose category belongs to the
    // file store, so a refusal could have been put down to that instead of to the store being in
    // memory.
    other.expenses.resize(1); // names only its own new category
    EXPECT_FALSE(StoreAppend::begin(memory->mainContext(), other.categories, other.expenses));
    EXPECT_EQ(records.expenses[0]->persistentModelID(), 0) << "no record touched";
}

} // namespace
