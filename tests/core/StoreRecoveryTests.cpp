// What a crash can leave beside a store, and how opening it turns out: a checkpoint cut short, a
// rollback journal that is not the store's own, a hot journal recovered without room in TMPDIR.
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/StoreError.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace purslet {
namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path sideFile(const fs::path& store, const char* suffix) {
    return fs::path(store.string() + suffix);
}

class StoreRecoveryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_directory = fs::temp_directory_path() / ("purslet-recovery-test-" + std::to_string(::getpid()));
        fs::remove_all(m_directory);
        fs::create_directories(m_directory);
        m_store = m_directory / "purslet.sqlite";
    }
    void TearDown() override { fs::remove_all(m_directory); }

    // A store of ours holding `count` expenses, closed (its log checkpointed and gone).
    void makeStore(int count) {
        auto container = ModelContainer::open(m_store);
        for (int i = 0; i < count; ++i)
            container->mainContext().insert(
                makeExpense(1.0 + i, Date(1.7e9 + i), "kept", nullptr, Date(1.7e9)));
        container->mainContext().save();
    }

    [[nodiscard]] std::size_t expensesOnOpening() {
        auto container = ModelContainer::open(m_store);
        return container->mainContext().expenses().size();
    }

    fs::path m_directory;
    fs::path m_store;
};

// The states a kill or a full disk leaves while a checkpoint copies a log that grows the store:
// the first `written` bytes of the file are the checkpointed ones (the header among them, naming
// the new page count), the rest of the old file after them, the file not yet grown, and the
// whole log still beside it. SQLite reads every such state whole; so must the opening.
TEST_F(StoreRecoveryTest, ACheckpointCutShortOpensWithEverySave) {
    makeStore(10);
    std::string before, log, after;
    {
        SQLite::Database writer(m_store.string(), SQLite::OPEN_READWRITE);
        writer.exec("PRAGMA wal_autocheckpoint=0");
        writer.exec("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                    " INSERT INTO expense (id, amount, date, note, createdAt) SELECT 100 + i, i, 1.7e9 + i,"
                    " printf('%.200c', 'n'), 1.7e9 FROM n; COMMIT");
        before = bytesOf(m_store);
        log = bytesOf(sideFile(m_store, "-wal"));
        writer.exec("PRAGMA wal_checkpoint(FULL)");
        after = bytesOf(m_store);
    }
    ASSERT_GT(after.size(), 2 * before.size());
    ASSERT_FALSE(log.empty());
    constexpr std::size_t page = 4096;
    for (const std::size_t written : {page, before.size() / 2, before.size(), (before.size() + after.size()) / 2}) {
        std::string state = after.substr(0, written);
        if (written < before.size())
            state += before.substr(written);
        writeBytes(m_store, state);
        writeBytes(sideFile(m_store, "-wal"), log);
        fs::remove(sideFile(m_store, "-shm"));
        std::size_t count = 0;
        try {
            count = expensesOnOpening();
        } catch (const StoreError& error) {
            FAIL() << written << " bytes checkpointed: " << error.description();
        }
        EXPECT_EQ(count, 3010u) << written << " bytes checkpointed";
        SQLite::Database database(m_store.string(), SQLite::OPEN_READONLY);
        EXPECT_EQ(database.execAndGet("PRAGMA integrity_check").getString(), "ok");
    }

    // Without the log that holds the rest, the same file is cut short: refused, left as it is.
    const std::string shortFile = after.substr(0, before.size());
    for (const std::string& junkLog : {std::string(), std::string(5000, 'x')}) {
        writeBytes(m_store, shortFile);
        fs::remove(sideFile(m_store, "-shm"));
        if (junkLog.empty())
            fs::remove(sideFile(m_store, "-wal"));
        else
            writeBytes(sideFile(m_store, "-wal"), junkLog);
        EXPECT_THROW((void)expensesOnOpening(), StoreError);
        EXPECT_TRUE(bytesOf(m_store) == shortFile);
        if (!junkLog.empty()) {
            EXPECT_TRUE(bytesOf(sideFile(m_store, "-wal")) == junkLog);
        }
    }
}

// Leaves `file` with a hot rollback journal: a child starts a transaction too large for its
// cache (so pages reach the file) and dies before it commits. The file is put in rollback mode.
void dieInsideATransaction(const fs::path& file) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(db,
                         "PRAGMA journal_mode=DELETE; PRAGMA cache_size=4; BEGIN; DELETE FROM expense;"
                         "UPDATE category SET name = 'changed';",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            ::_exit(2);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GT(fs::file_size(sideFile(file, "-journal")), 0u);
}

// Adds `count` expenses with long notes to a store through SQLite, from id `firstId` on.
void addRows(const fs::path& file, int firstId, int count, const char* note) {
    SQLite::Database database(file.string(), SQLite::OPEN_READWRITE);
    SQLite::Statement insert(database, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n"
                                       " WHERE i + 1 < ?2) INSERT INTO expense (id, amount, date, note,"
                                       " createdAt) SELECT ?1 + i, i, 1.7e9 + i, printf('%s %.300c', ?3, 'n'),"
                                       " 1.7e9 FROM n");
    insert.bind(1, firstId);
    insert.bind(2, count);
    insert.bind(3, note);
    insert.exec();
}

// The hot journal of an edited copy of the store.
std::string journalOfACopy(const fs::path& store) {
    const fs::path copy = store.parent_path() / "copy.sqlite";
    fs::copy_file(store, copy);
    addRows(copy, 20000, 3000, "the copy's");
    dieInsideATransaction(copy);
    return bytesOf(sideFile(copy, "-journal"));
}

// A rollback journal beside a WAL-mode store is not its own: it is set aside under a name of its
// own, kept byte for byte, and the store opens as it is (replaying it would write the copy's
// pages into the store).
TEST_F(StoreRecoveryTest, AForeignJournalBesideAWalStoreIsSetAsideNotReplayed) {
    makeStore(0);
    addRows(m_store, 1, 3000, "the store's");
    const std::string journal = journalOfACopy(m_store);
    addRows(m_store, 5000, 100, "more of the store's");
    writeBytes(sideFile(m_store, "-journal"), journal);

    std::size_t count = 0;
    fs::path setAside;
    {
        auto container = ModelContainer::open(m_store);
        count = container->mainContext().expenses().size();
        setAside = container->setAsideJournal();
    }
    EXPECT_EQ(count, 3100u);
    EXPECT_EQ(setAside, m_directory / "purslet.sqlite.foreign-journal-1");
    EXPECT_TRUE(bytesOf(setAside) == journal);
    EXPECT_FALSE(fs::exists(sideFile(m_store, "-journal")));
    SQLite::Database database(m_store.string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(database.execAndGet("PRAGMA integrity_check").getString(), "ok");
    EXPECT_EQ(database.execAndGet("SELECT count(*) FROM expense WHERE note LIKE 'the copy%'").getInt(), 0);

    // A second one later gets a name of its own: the first is never replaced.
    writeBytes(sideFile(m_store, "-journal"), journal);
    EXPECT_EQ(ModelContainer::open(m_store)->setAsideJournal(), m_directory / "purslet.sqlite.foreign-journal-2");
    EXPECT_TRUE(bytesOf(setAside) == journal);
}

// A store of an older layout in rollback mode replays a journal only when the copy it recovers
// first reads whole; a journal from a copy of it does not, and both files are left as they are.
TEST_F(StoreRecoveryTest, ARollbackStoreRefusesAJournalThatDoesNotRecoverIt) {
    makeStore(0);
    addRows(m_store, 1, 3000, "the store's");
    {
        SQLite::Database database(m_store.string(), SQLite::OPEN_READWRITE);
        database.exec("PRAGMA journal_mode=DELETE");
    }
    const std::string journal = journalOfACopy(m_store);
    // The store changes after the copy was taken.
    addRows(m_store, 5000, 1000, "more of the store's");
    writeBytes(sideFile(m_store, "-journal"), journal);
    const std::string before = bytesOf(m_store);

    EXPECT_THROW((void)ModelContainer::open(m_store), StoreError);
    EXPECT_TRUE(bytesOf(m_store) == before);
    EXPECT_TRUE(bytesOf(sideFile(m_store, "-journal")) == journal);
    for (const auto& entry : fs::directory_iterator(m_directory))
        EXPECT_EQ(entry.path().filename().string().find(".recovering-"), std::string::npos);
}

// A store's own hot journal is recovered beside the store: a temporary folder without room (here:
// none at all) does not shut the store out, and a recovery copy a kill left is removed.
TEST_F(StoreRecoveryTest, AHotJournalIsRecoveredWithoutTheTemporaryFolder) {
    makeStore(50);
    dieInsideATransaction(m_store);
    writeBytes(m_directory / "purslet.sqlite.recovering-Ab12Cd", std::string(70000, 'x'));
    writeBytes(m_directory / "purslet.sqlite.recovering-Ab12Cd-journal", std::string(512, 'x'));
    const char* previous = std::getenv("TMPDIR");
    const std::string kept = previous ? previous : "";
    ::setenv("TMPDIR", (m_directory / "no-such-folder").c_str(), 1);
    std::size_t count = 0;
    try {
        count = expensesOnOpening();
    } catch (const StoreError& error) {
        ADD_FAILURE() << error.description() << " " << error.detail();
    }
    if (previous)
        ::setenv("TMPDIR", kept.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(count, 50u);
    EXPECT_FALSE(fs::exists(sideFile(m_store, "-journal")));
    for (const auto& entry : fs::directory_iterator(m_directory))
        EXPECT_EQ(entry.path().filename(), "purslet.sqlite") << "left beside the store";
}

} // namespace
} // namespace purslet
