// A store killed at any moment keeps every save that had returned, and its file stays sound.
#include "KilledOpen.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/StoreDatabase.h"
#include "Store/StoreError.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace purslet {
namespace {

namespace fs = std::filesystem;

// The child: adds and saves expenses until it is killed, reporting each id once its save returned.
[[noreturn]] void saveUntilKilled(const fs::path& store, int reportFd, int round) {
    // Where the child ends by itself it uses _exit, so the exit handlers copied from the parent by
    // the fork do not run a second time. Codes 2 and 3 both make WIFSIGNALED false in the parent,
    // which fails the round.
    try {
        auto container = ModelContainer::open(store);
        ModelContext& context = container->mainContext();
        for (int i = 0;; ++i) {
            // The note grows by up to 39 characters and then starts again, so the saved rows
            // differ in size: number 39 ends in 39 letters, number 40 in none.
            auto expense = makeExpense(1.25 + i, Date(1.7e9 + i),
                                       "round " + std::to_string(round) + " #" + std::to_string(i) +
                                           std::string(std::size_t(i % 40), 'x'),
                                       nullptr, Date(1.7e9));
            context.insert(expense);
            context.save();
            // The id is reported only after save() has returned. A kill between the two leaves a
            // saved but unreported expense, which the parent accepts; the other order could report
            // an expense that was never saved.
            const std::int64_t id = expense->persistentModelID();
            // A write this small reaches a pipe in one piece, so the parent cannot read half an id
            // from a child killed here.
            if (::write(reportFd, &id, sizeof id) != sizeof id)
                ::_exit(3);
        }
    } catch (...) {
        ::_exit(2);
    }
}

// The store and the set of reported ids outlive the rounds: each child reopens what the last kill
// and check left, and an id from round 0 is still looked for in round 23.
TEST(CrashSafety, EverySaveThatReturnedSurvivesSIGKILL) {
    const fs::path directory = fs::temp_directory_path() / ("purslet-crash-" + std::to_string(::getpid()));
    fs::remove_all(directory);
    const fs::path store = directory / "purslet.sqlite";
    // The fixed seed repeats the same delays on each run, but how far a child gets within a delay
    // still depends on the machine.
    std::mt19937 random(20261230);
    std::uniform_int_distribution<int> delayMs(5, 400);

    std::set<std::int64_t> reported;
    // A fixed number of rounds: a slow machine takes longer, it does not check less.
    constexpr int kRounds = 24;
    int rounds = 0;
    for (; rounds < kRounds; ++rounds) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            saveUntilKilled(store, pipeFds[1], rounds);
        }
        ::close(pipeFds[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own with " << WEXITSTATUS(status);

        // Everything the child reported before it died was saved.
        std::int64_t id = 0;
        // The loop ends at end of file, which needs both write ends closed: the parent closed its
        // own after the fork, and the child's went with its death. The ids wait in the pipe until
        // now; if it filled up, the child would just block in write until the kill.
        while (::read(pipeFds[0], &id, sizeof id) == sizeof id)
            reported.insert(id);
        ::close(pipeFds[0]);

        std::unique_ptr<ModelContainer> container;
        try {
            container = ModelContainer::open(store);
        } catch (const StoreError& error) {
            FAIL() << "round " << rounds << ": the store did not open: " << error.description();
        }
        std::set<std::int64_t> present;
        for (const ExpenseRef& expense : container->mainContext().expenses())
            present.insert(expense->persistentModelID());
        for (std::int64_t saved : reported)
            ASSERT_TRUE(present.count(saved))
                << "round " << rounds << ": saved expense " << saved << " is gone";
        container.reset();

        SQLite::Database database(store.string(), SQLite::OPEN_READWRITE);
        EXPECT_EQ(database.execAndGet("PRAGMA integrity_check").getString(), "ok") << "round " << rounds;
    }
    // Without this, a run in which every child died before its first save would pass without
    // having compared anything.
    EXPECT_GT(reported.size(), 0u);
    RecordProperty("rounds", rounds);
    RecordProperty("savesChecked", int(reported.size()));
    std::cout << "[ crash    ] " << rounds << " rounds, " << reported.size() << " saves checked\n";
    fs::remove_all(directory);
}

// A new store killed at any moment of its creation is either absent or whole; the next opening
// opens (or makes) it and leaves nothing of the interrupted attempt behind.
TEST(CrashSafety, ANewStoreKilledWhileBeingMadeIsAbsentOrWhole) {
    const fs::path directory = fs::temp_directory_path() / ("purslet-create-" + std::to_string(::getpid()));
    fs::remove_all(directory);
    const fs::path store = directory / "purslet.sqlite";
    // How long one creation takes here, so the kills fall inside it however fast the machine is.
    auto started = std::chrono::steady_clock::now();
    (void)ModelContainer::open(store);
    const auto creation = std::chrono::steady_clock::now() - started;
    // One and a half times the measured creation, so a kill may also come after the store is
    // finished. A creation of 20000 microseconds gives 20000 * 3 / 2 + 1 = 30001.
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(creation).count() * 3 / 2 + 1;
    std::mt19937 random(20261231);
    std::uniform_int_distribution<long> delayUs(0, span);

    int absent = 0;
    int whole = 0;
    for (int round = 0; round < 60; ++round) {
        fs::remove_all(directory);
        {
            SCOPED_TRACE(round);
            openKilledAfter(store, std::chrono::microseconds(delayUs(random)));
        }
        // A fatal assertion in a helper returns only from that helper, so the test has to stop
        // itself.
        if (HasFatalFailure())
            return;

        // With an error code, exists() does not throw; a lookup that fails counts as an absent
        // store.
        std::error_code error;
        if (fs::exists(store, error)) {
            ++whole;
            SQLite::Database database(store.string(), SQLite::OPEN_READONLY);
            EXPECT_EQ(database.execAndGet("PRAGMA integrity_check").getString(), "ok") << "round " << round;
            // Sound pages are not enough: the version must be stamped too, or a file killed before
            // its schema was finished could pass as whole.
            EXPECT_EQ(database.execAndGet("PRAGMA user_version").getInt(), StoreDatabase::schemaVersion) << "round " << round;
        } else {
            ++absent;
        }
        auto container = ModelContainer::open(store);
        container->mainContext().insert(makeExpense(1.0, Date(0), "", nullptr, Date(0)));
        EXPECT_FALSE(container->mainContext().trySave().has_value()) << "round " << round;
        // SQLite may keep side files next to an open database, so the container has to go before
        // the directory is listed.
        container.reset();
        for (const auto& entry : fs::directory_iterator(directory))
            EXPECT_EQ(entry.path().filename(), "purslet.sqlite") << "round " << round << " left a side file";
    }
    std::cout << "[ create   ] " << absent << " rounds left no store, " << whole << " a whole one\n";
    fs::remove_all(directory);
}

// Leaves `file` with a hot rollback journal: a child starts a transaction too large for its
// cache (so pages reach the file) and dies before it commits.
void dieInsideATransaction(const fs::path& file) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        // The 400 rows of 3000 random bytes come to 1200000 bytes against a cache of four pages,
        // so SQLite must write changed pages to the file before any commit, after putting the old
        // ones in the journal. The connection is left open on purpose: closing it would roll the
        // transaction back and remove the journal.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(
                db,
                "PRAGMA journal_mode=DELETE; PRAGMA cache_size=4; BEGIN; DELETE FROM expense;"
                "CREATE TABLE filler (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                " WHERE i < 400) INSERT INTO filler SELECT randomblob(3000) FROM n;",
                nullptr, nullptr, nullptr) != SQLITE_OK)
            ::_exit(2);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Checks the setup itself: an empty journal is not hot and would leave nothing to roll back.
    ASSERT_GT(fs::file_size(fs::path(file.string() + "-journal")), 0u);
}

// A file that cannot be opened reads as an empty string, so a comparison proves something only if
// the first reading was not empty.
std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A store of ours left with a hot journal opens with every committed record (SQLite rolls the
// journal back); another program's database in the same state is left exactly as it is.
TEST(CrashSafety, AHotJournalIsRolledBackOnlyForAStoreOfOurs) {
    const fs::path directory = fs::temp_directory_path() / ("purslet-journal-" + std::to_string(::getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    const fs::path store = directory / "purslet.sqlite";
    {
        // The block closes the container before the child runs, because another open connection
        // could keep the child from switching the journal mode.
        auto container = ModelContainer::open(store);
        for (int i = 0; i < 50; ++i)
            container->mainContext().insert(
                makeExpense(1.0 + i, Date(1.7e9 + i), "kept", nullptr, Date(1.7e9)));
        container->mainContext().save();
    }
    dieInsideATransaction(store);
    {
        auto container = ModelContainer::open(store);
        // The child had deleted every expense, so finding 50 shows that its unfinished transaction
        // was undone.
        EXPECT_EQ(container->mainContext().expenses().size(), 50u);
        container->mainContext().insert(makeExpense(2.0, Date(1.8e9), "after", nullptr, Date(1.8e9)));
        EXPECT_FALSE(container->mainContext().trySave().has_value());
    }
    EXPECT_FALSE(fs::exists(directory / "purslet.sqlite-journal"));
    {
        SQLite::Database database(store.string(), SQLite::OPEN_READONLY);
        EXPECT_EQ(database.execAndGet("PRAGMA integrity_check").getString(), "ok");
        // The 50 expenses committed first and the one added after the rollback.
        EXPECT_EQ(database.execAndGet("SELECT count(*) FROM expense").getInt(), 51);
    }

    const fs::path foreign = directory / "foreign.sqlite";
    {
        // The table is called expense because dieInsideATransaction deletes from a table of that
        // name; its columns are this program's own.
        SQLite::Database other(foreign.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        other.exec(
            "CREATE TABLE expense (id INTEGER PRIMARY KEY, what TEXT); INSERT INTO expense VALUES (1, 'x')");
    }
    dieInsideATransaction(foreign);
    // The snapshots are plain file reads, since opening the database through SQLite could itself
    // roll the journal back.
    const std::string before = bytesOf(foreign);
    const std::string journalBefore = bytesOf(foreign.string() + "-journal");
    EXPECT_THROW((void)ModelContainer::open(foreign), StoreError);
    EXPECT_EQ(bytesOf(foreign), before);
    EXPECT_EQ(bytesOf(foreign.string() + "-journal"), journalBefore);
    // A -wal or -shm file here would mean that the refused opening had already begun to use the
    // file as a database.
    EXPECT_FALSE(fs::exists(directory / "foreign.sqlite-wal"));
    EXPECT_FALSE(fs::exists(directory / "foreign.sqlite-shm"));
    fs::remove_all(directory);
}

} // namespace
} // namespace purslet
