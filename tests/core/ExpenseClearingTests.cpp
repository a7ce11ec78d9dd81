// Deleting every expense from a worker's connection (delete all on a large store): the result
// must be the one removing them in the context and saving gives, and a failure, a cancellation or
// a kill must leave every expense stored.
#include "ContextProbes.h"
#include "ExchangeTesting.h"
#include "ListCopy.h"
#include "Store/ExpenseClearing.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/StoreAppend.h"
#include "Store/StoreError.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace purslet;
using namespace purslet::testing_support;
namespace fs = std::filesystem;

namespace {

constexpr double kNow = 1717243200.0; // 2024-06-01T12:00:00Z
constexpr double kDay = 86400.0;

// Every row of every table of the store file but its identity, one line each, table by table.
std::string rowsOf(const fs::path& store) {
    // The file is read through a connection of its own, so a dump shows what has been committed to
    // the store and nothing that a context still holds unsaved.
    SQLite::Database database(store.string(), SQLite::OPEN_READONLY);
    std::ostringstream out;
    out.precision(17);
    // Sorting by name keeps two dumps comparable whatever order their tables were created in;
    // SQLite's own tables are left out.
    SQLite::Statement tables(database, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                       "'sqlite_%' AND name <> 'storeIdentity' ORDER BY name");
    while (tables.executeStep()) {
        const std::string table = tables.getColumn(0).getString();
        out << "[" << table << "]\n";
        // The rowid order makes the dump depend on the rows' ids as well as their contents, so two
        // stores match only if they numbered their rows alike. A table without a rowid would make
        // this query fail.
        SQLite::Statement rows(database, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
        while (rows.executeStep()) {
            for (int i = 0; i < rows.getColumnCount(); ++i)
                out << (rows.getColumn(i).isNull() ? "-" : rows.getColumn(i).getString()) << '|';
            out << '\n';
        }
    }
    return out.str();
}

// `count` expenses in two categories (and none), with an import naming some of them and a
// recurring rule's ledger naming one: rows of other tables that go or change with an expense.
void fill(ModelContext& context, std::size_t count) {
    auto food = std::make_shared<Category>("Food", "🍔", "#F97316", 0, Date(kNow - kDay), "Food");
    auto rent = std::make_shared<Category>("Rent", "🏠", "#3B82F6", 1, Date(kNow - kDay), std::nullopt);
    context.insert(food);
    context.insert(rent);
    // The remainder of i by 3 picks the category: 0 gives none, 1 Food, 2 Rent, so 10000 expenses
    // split into 3334, 3333 and 3333. Each one is ten minutes older than the one before, which
    // makes the first inserted the newest.
    for (std::size_t i = 0; i < count; ++i)
        context.insert(makeExpense(1.25 * double(i % 400), Date(kNow - double(i) * 600), "note " + std::to_string(i),
                                   i % 3 == 0 ? nullptr : (i % 3 == 1 ? food : rent), Date(kNow)));
    // These statements name expenses 1 to 3 and categories 1 and 2 by id. They count on a store
    // that was empty before and on the inserts above being written first; otherwise the UPDATE
    // would match no row and the import would have no expenses.
    context.save([](SQLite::Database& database) {
        database.exec("INSERT INTO import (id, importedAt, expenseCount, firstExpense, lastExpense) "
                      "VALUES (1, 1.7e9, 2, 1, 2)");
        database.exec("UPDATE expense SET import = 1 WHERE id IN (1, 2)");
        database.exec("INSERT INTO import_category (category, import) VALUES (2, 1)");
        database.exec("INSERT INTO recurringRule (id, amountCents, category, note, startDay, frequency, interval, "
                      "weekdays, dayOfMonth, endKind, arrival, paused) VALUES (1, 500, 1, 'gym', '2024-01-01', "
                      "'monthly', 1, 0, 1, 'never', 'automatic', 0)");
        // One ledger row names an expense and the other names none, so the dumps show what a
        // deletion does to each kind.
        database.exec("INSERT INTO recurringOccurrence (rule, day, state, expense) VALUES "
                      "(1, '2024-05-01', 'added', 3), (1, '2024-04-01', 'skipped', NULL)");
    });
}

class ExpenseClearingTest : public ExchangeTest {
  protected:
    void SetUp() override {
        // The base set-up comes first because it makes m_tmp, which the store's path needs.
        ExchangeTest::SetUp();
        m_store = m_tmp / "store.sqlite";
        m_container = ModelContainer::open(m_store);
        fill(context(), 10000);
    }
    void TearDown() override {
        // The store is closed before the base class deletes the directory it lies in and takes
        // back the settings and string tables.
        m_container.reset();
        ExchangeTest::TearDown();
    }

    ModelContext& context() { return m_container->mainContext(); }

    // The deletion as the interface runs it over a file store: written on another thread.
    ExpenseClearing::Cleared writeElsewhere(ExpenseClearing::Started started,
                                            const std::function<void(std::size_t)>& progress,
                                            const StoreWrite& alsoWrite = {}) {
        std::optional<ExpenseClearing::Cleared> cleared;
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                cleared = ExpenseClearing::write(started.store, std::move(started.lease), progress, alsoWrite);
            } catch (...) {
                // An exception that left the thread's function would end the whole process, so it
                // is carried over and thrown again on the calling thread, where EXPECT_ANY_THROW
                // can see it.
                failure = std::current_exception();
            }
        });
        // The join makes it sound to read cleared and failure without a lock, and it keeps the
        // locals that the lambda refers to alive until the worker has finished. Past the check
        // below, cleared holds a value, since the worker sets either one or the other.
        worker.join();
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*cleared);
    }

    fs::path m_store;
    std::unique_ptr<ModelContainer> m_container;
};

TEST_F(ExpenseClearingTest, GivesTheStoreAndTheListsThatRemovingAndSavingGives) {
    // The same store cleared the ordinary way: every expense removed in the context and saved.
    const fs::path inPlaceStore = m_tmp / "in-place.sqlite";
    m_container.reset(); // its log is folded into the file on close
    fs::copy_file(m_store, inPlaceStore);
    m_container = ModelContainer::open(m_store);
    std::unique_ptr<ModelContainer> inPlace = ModelContainer::open(inPlaceStore);
    {
        ModelContext& other = inPlace->mainContext();
        // The handles are copied out first, so that the loop does not walk a list that remove is
        // changing. The enclosing braces end the batch before the save.
        const std::vector<ExpenseRef> all = purslet::testing::copyOf(other.expenses());
        const ModelContext::Batch batch(other);
        for (const ExpenseRef& expense : all)
            other.remove(expense);
    }
    inPlace->mainContext().save();

    const ExpenseRef kept = context().expenses().front(); // a handle a screen still holds
    ChangeCounter counter;
    const auto subscription = context().subscribe(counter);
    auto started = ExpenseClearing::begin(context());
    ASSERT_TRUE(started);
    EXPECT_EQ(started->expenses, 10000u);
    // The counts are collected on the worker and read only after writeElsewhere has joined it.
    // They may repeat but must not fall, and the last one must be the full 10000.
    std::vector<std::size_t> told;
    ExpenseClearing::Cleared cleared =
        writeElsewhere(std::move(*started), [&](std::size_t deleted) { told.push_back(deleted); });
    EXPECT_EQ(counter.notices, 0) << "the worker touched the context";
    ASSERT_GT(told.size(), 2u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), 10000u);

    // The first slice empties the lists and tells observers once; saves reach the store again.
    EXPECT_TRUE(context().writesLeased());
    // A false result means that adopting is not finished and adopt has to be called again. Even
    // so, this first call must already have ended the lease and emptied the lists; the later calls
    // may not notify observers again, which the count of notices after the loop checks.
    EXPECT_FALSE(ExpenseClearing::adopt(context(), cleared, 3000));
    EXPECT_FALSE(context().writesLeased());
    EXPECT_EQ(counter.notices, 1);
    EXPECT_EQ(counter.resets, 1);
    EXPECT_EQ(context().expenseCount(), 0u);
    EXPECT_TRUE(context().expenses().empty());
    while (!ExpenseClearing::adopt(context(), cleared, 3000)) {
    }
    EXPECT_EQ(counter.notices, 1);
    EXPECT_FALSE(kept->isLive());
    EXPECT_EQ(kept->context(), nullptr);

    // The files and the contexts are compared separately: a deletion could leave the right rows on
    // disk and still adopt them wrongly in memory.
    EXPECT_EQ(rowsOf(m_store), rowsOf(inPlaceStore));
    EXPECT_EQ(listed(context()), listed(inPlace->mainContext()));
    EXPECT_FALSE(context().hasChanges());

    // The store goes on as one that was cleared in place: the next expense, saved and reopened.
    for (ModelContext* store : {&context(), &inPlace->mainContext()}) {
        // The new expense gets an id from each store, and the dumps include ids, so a difference
        // in how the two stores go on numbering would show here. trySave returns the failure, so
        // an empty result means that the save went through.
        store->insert(makeExpense(2, Date(kNow), "after", store->categories().front(), Date(kNow)));
        EXPECT_FALSE(store->trySave());
    }
    EXPECT_EQ(listed(context()), listed(inPlace->mainContext()));
    // Both stores are closed before the last comparison, so the dumps are taken from files that no
    // context has open.
    m_container.reset();
    inPlace.reset();
    EXPECT_EQ(rowsOf(m_store), rowsOf(inPlaceStore));
}

TEST_F(ExpenseClearingTest, AFailureOrACancellationChangesNothing) {
    const std::string rows = rowsOf(m_store);
    const std::string lists = listed(context());
    struct Case {
        const char* name;
        std::size_t failAt; // the count at which progress gives up (0: never)
        bool alsoWriteFails;
    };
    // The cases share one store and run in turn, so each also checks that the one before left it
    // usable: begin would refuse if the lease were still held.
    for (const Case& c : {Case{"given up midway", 4096, false}, Case{"given up before the commit", 10000, false},
                          Case{"the caller's own write fails", 0, true}}) {
        SCOPED_TRACE(c.name);
        ChangeCounter counter;
        const auto subscription = context().subscribe(counter);
        auto started = ExpenseClearing::begin(context());
        ASSERT_TRUE(started);
        bool toldLast = false;
        EXPECT_ANY_THROW((void)writeElsewhere(
            std::move(*started),
            [&](std::size_t deleted) {
                // With failAt 4096 the throw comes the first time that count is told. With 10000
                // the first telling only sets toldLast and the second one throws, so this case
                // needs write to tell the full count twice, the second time while it can still
                // undo the deletion.
                if (c.failAt && deleted == c.failAt && (c.failAt < 10000 || toldLast))
                    throw std::runtime_error("given up");
                toldLast = toldLast || deleted == 10000;
            },
            [&](SQLite::Database& database) {
                // The caller's own deletion must be undone as well. In the third case it succeeds
                // and the insert into a table that does not exist then fails, yet the import row
                // has to be in the dump afterwards.
                database.exec("DELETE FROM import");
                if (c.alsoWriteFails)
                    database.exec("INSERT INTO nowhere VALUES (1)");
            }));
        EXPECT_FALSE(context().writesLeased()) << "the lease ends with the job, on the worker";
        EXPECT_EQ(rowsOf(m_store), rows);
        EXPECT_EQ(listed(context()), lists);
        EXPECT_EQ(counter.notices, 0);
    }
    // After three failed deletions an ordinary insert and save must still work.
    context().insert(makeExpense(2, Date(kNow), "later", nullptr, Date(kNow)));
    EXPECT_FALSE(context().trySave());
}

TEST_F(ExpenseClearingTest, NoSaveReachesTheStoreWhileTheExpensesAreDeleted) {
    auto started = ExpenseClearing::begin(context());
    ASSERT_TRUE(started);
    EXPECT_FALSE(ExpenseClearing::begin(context())) << "one write elsewhere at a time";
    EXPECT_FALSE(StoreAppend::begin(context(), {}, {}));
    const std::string rows = rowsOf(m_store);
    // The context still accepts changes under the lease; it is the save that is refused, with a
    // save failure and with the file unchanged. The rollback then drops the pending expense.
    context().insert(makeExpense(2, Date(kNow), "meanwhile", nullptr, Date(kNow)));
    const auto failure = context().trySave();
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isSaveFailure());
    EXPECT_EQ(rowsOf(m_store), rows);
    context().rollback();
    // Dropping the started job without ever writing must give the lease back.
    started.reset();
    EXPECT_FALSE(context().writesLeased());
}

TEST_F(ExpenseClearingTest, StoresThatCannotTakeOneDeleteInPlace) {
    context().insert(makeExpense(2, Date(kNow), "unsaved", nullptr, Date(kNow)));
    EXPECT_FALSE(ExpenseClearing::begin(context())) << "unsaved changes";
    context().rollback();
    // The temporary container lives until the end of this full expression, so its context is valid
    // for the whole call to begin.
    EXPECT_FALSE(ExpenseClearing::begin(ModelContainer::openInMemory()->mainContext())) << "in memory";
    EXPECT_TRUE(ExpenseClearing::begin(context()));
}

// The child: deletes every expense of the store on a worker's connection, as the app does,
// telling the parent when it has begun.
[[noreturn]] void clearUntilKilled(const fs::path& store, int reportFd) {
    // The exit codes tell the parent what went wrong: 2 for an exception, 3 for a failed report, 4
    // for a refused begin. _exit leaves without running the exit handlers or flushing the output
    // buffers that the child inherited from the test process.
    try {
        auto container = ModelContainer::open(store);
        auto started = ExpenseClearing::begin(container->mainContext());
        if (!started)
            ::_exit(4);
        // Only the first progress call reports, so the parent starts its delay when rows are being
        // deleted and not while the store is still opening.
        bool told = false;
        (void)ExpenseClearing::write(started->store, std::move(started->lease), [&](std::size_t) {
            const char begun = 'b';
            if (!told && ::write(reportFd, &begun, 1) != 1)
                ::_exit(3);
            told = true;
        });
        const char done = 'd';
        if (::write(reportFd, &done, 1) != 1)
            ::_exit(3);
        ::_exit(0);
    } catch (...) {
        ::_exit(2);
    }
}

// Killed at any moment while its rows are deleted, the store holds every expense or none, and
// every other row as it goes with them; its file stays sound.
TEST(CrashSafety, DeletingEveryExpenseKilledMidwayLeavesAllOrNone) {
    const fs::path directory = fs::temp_directory_path() / ("purslet-clearing-" + std::to_string(::getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    const fs::path original = directory / "original.sqlite";
    const fs::path store = directory / "purslet.sqlite";
    constexpr std::size_t kExpenses = 60000;
    {
        auto container = ModelContainer::open(original);
        fill(container->mainContext(), kExpenses);
    }
    const std::string whole = rowsOf(original);
    // What a deletion that committed leaves: the same deletion, not killed.
    fs::copy_file(original, store);
    auto begun = std::chrono::steady_clock::now();
    {
        auto container = ModelContainer::open(store);
        auto started = ExpenseClearing::begin(container->mainContext());
        ASSERT_TRUE(started);
        // The clock is started again here to leave the opening of the store out of the measured
        // span.
        begun = std::chrono::steady_clock::now();
        (void)ExpenseClearing::write(started->store, std::move(started->lease), [](std::size_t) {});
    }
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun);
    const std::string emptied = rowsOf(store);
    ASSERT_NE(emptied, whole);

    // The seed is fixed, but the delays still follow the span measured on this machine. They reach
    // to one and a half times that span, so some kills can also land after the commit: a span of
    // 200000 microseconds gives delays from 0 to 300001.
    std::mt19937 random(20270104);
    std::uniform_int_distribution<long> delayUs(0, span.count() * 3 / 2 + 1);
    int kept = 0;
    int cleared = 0;
    for (int round = 0; round < 16; ++round) {
        // A killed child can leave its log and shared-memory files behind. They must not lie
        // beside the fresh copy, where SQLite would take them for its own; removing a file that
        // does not exist is no error.
        fs::remove(store);
        fs::remove(fs::path(store).concat("-wal"));
        fs::remove(fs::path(store).concat("-shm"));
        fs::copy_file(original, store);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        // No store is open in the parent at this point, which matters because SQLite connections
        // must not be carried across a fork.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            clearUntilKilled(store, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        char first = 0;
        // The parent has closed its own write end, so a child that dies without reporting makes
        // this read return 0 instead of blocking forever.
        ASSERT_EQ(::read(pipeFds[0], &first, 1), 1) << "round " << round << ": the child did not begin";
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(child, SIGKILL);
        // The read end stays open until the child has been waited for: the child writes a second
        // byte when it is done, and a pipe without a reader would raise SIGPIPE. A child that
        // finished before the kill exits with 0, which is accepted below.
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipeFds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "round " << round << ": the child failed with " << WEXITSTATUS(status);

        // The next opening recovers the store as SQLite does, then reads it as the app would.
        std::size_t opened = 0;
        {
            // The scope closes the recovered store before its rows are dumped and its file is
            // checked.
            auto container = ModelContainer::open(store);
            opened = container->mainContext().expenseCount();
        }
        const std::string rows = rowsOf(store);
        // Only two states are allowed, the untouched store and the one the unkilled deletion left.
        // Comparing whole dumps also catches an import or ledger row that changed without its
        // expenses.
        ASSERT_TRUE(rows == whole || rows == emptied) << "round " << round << ": part of the expenses is gone";
        EXPECT_EQ(opened, rows == whole ? kExpenses : 0u) << "round " << round;
        (rows == whole ? kept : cleared) += 1;
        SQLite::Database database(store.string(), SQLite::OPEN_READONLY);
        EXPECT_EQ(database.execAndGet("PRAGMA integrity_check").getString(), "ok") << "round " << round;
    }
    RecordProperty("kept", kept);
    RecordProperty("cleared", cleared);
    // At least one kill must have come before the commit, or the rounds would have shown nothing
    // about an interrupted deletion. No such demand is made of cleared.
    EXPECT_GT(kept, 0) << "no kill fell inside the deletion";
    fs::remove_all(directory);
}

} // namespace
