#pragma once

#include "Models/Category.h"
#include "Store/StoreError.h"
#include "Store/StoredExpense.h"
#include "Support/Date.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace purslet {

class Expense;

// The SQLite side of the store: creating, validating and opening the file, the schema and its
// migrations, reading every row at open, and the prepared statements a save runs.
//
// A new store is built complete in a side file of the same folder (schema, WAL mode,
// application id), synced, renamed into place and the folder synced: a store file either does
// not exist or is whole, whenever the process dies.
//
// Opening an existing file happens in two steps so that a file we cannot use is never
// written: the file is first checked (its identity and its whole schema against what this
// version creates) and its rows read over a read-only connection; only then (finishOpening) is
// it reopened for writing. A file left with a hot rollback journal by a crash cannot be read
// that way; it is recovered by SQLite on a read-write connection once a recovered copy of it
// has passed the same check. Errors are thrown as StoreError.
class StoreDatabase {
  public:
    // The schema version this build writes; files with a higher user_version are refused.
    static constexpr int schemaVersion = 6;

    [[nodiscard]] static std::unique_ptr<StoreDatabase> openFile(const std::filesystem::path& file);
    [[nodiscard]] static std::unique_ptr<StoreDatabase> openInMemory();
    // A second read-write connection on a store this process has opened already (so it is
    // checked, migrated and ours alone): a worker writes a replacement of the whole content
    // through it. Throws StoreError (kind saveFailed) when the file cannot be written.
    [[nodiscard]] static std::unique_ptr<StoreDatabase> openWriter(const std::filesystem::path& file);

    ~StoreDatabase();
    StoreDatabase(const StoreDatabase&) = delete;
    StoreDatabase& operator=(const StoreDatabase&) = delete;

    // Makes the store writable once its rows have been read. Until this returns, destroying
    // the object removes every file the opening created.
    void finishOpening();

    [[nodiscard]] bool isInMemory() const { return m_path.empty(); }

    struct CategoryRow {
        PersistentID id;
        std::string name;
        std::string emoji;
        std::string colorHex;
        std::int64_t sortOrder;
        double createdAt;
        std::optional<std::string> localizationKey;
    };
    [[nodiscard]] std::vector<CategoryRow> readCategories();

    // Makes a new store at `file` (as openFile would), holding `categories` from its making, when
    // there is none, or only an empty file, and nothing beside it; leaves every other file alone.
    // Throws StoreError.
    static void createIfMissing(const std::filesystem::path& file, const std::vector<CategoryRow>& categories = {});

    // The highest expense id, which bounds the number of rows (read in O(log n)).
    [[nodiscard]] std::size_t expenseCountEstimate();

    // Calls visit(const StoredExpense&) for every expense row, in row id order.
    template <class Visit> void readExpenses(Visit&& visit);
    // The same for the rows with from <= date < to only, found through the date index (in date
    // order).
    template <class Visit> void readExpenses(Date from, Date to, Visit&& visit);

    // The number of expense rows, and the highest expense id (0 without rows).
    [[nodiscard]] std::size_t expenseCount();
    [[nodiscard]] PersistentID highestExpenseId();
    // True when other connections may read while this one writes (a WAL store on disk).
    [[nodiscard]] bool allowsConcurrentReaders();
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    // Where a rollback journal found beside this WAL-mode store was moved (never replayed, never
    // deleted) when it was opened; empty when there was none.
    [[nodiscard]] const std::filesystem::path& setAsideJournal() const { return m_setAsideJournal; }

    // A BEGIN IMMEDIATE transaction that rolls back unless committed.
    class WriteTransaction {
      public:
        explicit WriteTransaction(StoreDatabase& database);
        ~WriteTransaction();
        WriteTransaction(const WriteTransaction&) = delete;
        WriteTransaction& operator=(const WriteTransaction&) = delete;
        void commit();

      private:
        StoreDatabase& m_database;
        bool m_committed = false;
    };

    // Row writes for a save; each throws SQLite::Exception on failure.
    void insertCategory(const Category& category);
    void updateCategory(const Category& category);
    void deleteCategory(PersistentID id);
    // `import`: the import the expense comes from, if any.
    void insertExpense(const Expense& expense, std::optional<std::int64_t> import = std::nullopt);
    void updateExpense(const Expense& expense);
    void deleteExpense(PersistentID id);
    // Deletes these expense rows (in any order; the vector is sorted in place). Many rows go
    // in a few statements of bound id lists, in id order, instead of one statement each.
    void deleteExpenses(std::vector<PersistentID>& ids);
    // The start-up migration: gives a row stored without whole cents these (a row changed or
    // deleted meanwhile is left as it is).
    void fillAmountCents(PersistentID id, std::int64_t cents);
    // Deletes every expense and category row.
    void deleteEverything();

    // The store's identity (32 lowercase hex digits, set by a migration), or empty for a store
    // without one (in memory before migrating, or unreadable).
    [[nodiscard]] std::string identity();
    // Gives the store a new random identity (a copy of another store's file) and returns it;
    // a store opened read-only keeps its own.
    std::string renewIdentity();
    // The identity written into the store file at `file`, read over a read-only connection that
    // changes nothing; empty when it has none or cannot be read. Never throws.
    [[nodiscard]] static std::string identityOf(const std::filesystem::path& file);

    // Tests: an authorizer that denies every INSERT, UPDATE and DELETE.
    void refuseWrites(bool refuse);

    // The StoreError of a failed save, with its cause read from SQLite and the system.
    [[nodiscard]] StoreError saveError(const SQLite::Exception& error) const;
    // Turns an SQLite failure while opening into the StoreError shown to the user.
    [[noreturn]] void throwOpenError(const SQLite::Exception& error) const;

    // The store's own connection: the context's writes and reads of other record types' tables.
    [[nodiscard]] SQLite::Database& connection() { return *m_connection; }

  private:
    StoreDatabase() = default;

    void openReadWrite(int flags);
    void migrate(int fromVersion);
    void validateReadOnly(); // throws StoreError; sets m_foundVersion
    void recoverHotJournal();
    void setAsideForeignJournal();
    void removeCreatedFiles() noexcept;
    [[nodiscard]] int systemErrorOfLastFailure() const;
    SQLite::Statement& statement(std::unique_ptr<SQLite::Statement>& slot, const char* sql);
    template <class Visit> void readExpenseRows(const double* range, Visit& visit);

    std::filesystem::path m_path; // empty for an in-memory store
    std::unique_ptr<SQLite::Database> m_connection;
    bool m_readOnly = false;
    bool m_opened = false;
    int m_foundVersion = 0;
    int m_failedWriteSystemError = 0; // errno of the write that failed, kept past its rollback
    bool m_createdFile = false;
    bool m_checkWholeFile = false; // the header names pages only the WAL may hold
    std::filesystem::path m_setAsideJournal;
    std::vector<std::filesystem::path> m_absentSideFiles; // side files missing before we opened

    std::unique_ptr<SQLite::Statement> m_insertCategory;
    std::unique_ptr<SQLite::Statement> m_updateCategory;
    std::unique_ptr<SQLite::Statement> m_deleteCategory;
    std::unique_ptr<SQLite::Statement> m_insertExpense;
    std::unique_ptr<SQLite::Statement> m_updateExpense;
    std::unique_ptr<SQLite::Statement> m_deleteExpense;
    std::unique_ptr<SQLite::Statement> m_deleteExpenseBatch; // a full batch of ids
    std::unique_ptr<SQLite::Statement> m_fillAmountCents;
};

template <class Visit> void StoreDatabase::readExpenses(Visit&& visit) {
    readExpenseRows(nullptr, visit);
}

template <class Visit> void StoreDatabase::readExpenses(Date from, Date to, Visit&& visit) {
    const double range[2] = {from.seconds, to.seconds};
    readExpenseRows(range, visit);
}

template <class Visit> void StoreDatabase::readExpenseRows(const double* range, Visit& visit) {
    try {
        SQLite::Statement query(connection(), std::string(kSelectExpenses) +
                                                  (range ? " WHERE date >= ?1 AND date < ?2" : " ORDER BY id"));
        if (range) {
            query.bind(1, range[0]);
            query.bind(2, range[1]);
        }
        purslet::readExpenseRows(query, visit);
    } catch (const SQLite::Exception& error) {
        throwOpenError(error);
    }
}

} // namespace purslet
