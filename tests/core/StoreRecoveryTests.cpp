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
        EXPECT_EQ(bytesOf(m_store), shortFile);
        if (!junkLog.empty()) {
            EXPECT_EQ(bytesOf(sideFile(m_store, "-wal")), junkLog);
        }
    }
}

} // namespace
} // namespace purslet
