#include "Store/StoreDatabase.h"

#include "Models/Expense.h"
#include "Store/StoreError.h"
#include "Support/UserDirectories.h"

#include <SQLiteCpp/Exception.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace purslet {
namespace {

// Marks our files in the header, so another program's database is never taken for ours.
constexpr int kApplicationId = 0x50757273; // "Purs"

struct Migration {
    int version;
    const char* sql;
};

// Applied in order, all pending ones in one transaction; the last version is schemaVersion.
constexpr std::array<Migration, 1> kMigrations{{
    {1, "CREATE TABLE category ("
        "  id INTEGER PRIMARY KEY,"
        "  name TEXT NOT NULL,"
        "  emoji TEXT NOT NULL,"
        "  colorHex TEXT NOT NULL,"
        "  sortOrder INTEGER NOT NULL,"
        "  createdAt REAL,"
        "  localizationKey TEXT NULL);"
        "CREATE TABLE expense ("
        "  id INTEGER PRIMARY KEY,"
        "  amount REAL,"
        "  amountCents INTEGER NULL,"
        "  date REAL,"
        "  note TEXT NOT NULL,"
        "  createdAt REAL,"
        "  category INTEGER NULL REFERENCES category(id) ON DELETE SET NULL);"
        "CREATE INDEX expense_date ON expense(date);"
        "CREATE INDEX expense_category ON expense(category);"
        "PRAGMA application_id = 1349874291;"},
}};
static_assert(kMigrations.back().version == StoreDatabase::schemaVersion);
static_assert(kApplicationId == 1349874291);

// One connection, used from the main thread only: no per-call locking (it costs more than a
// tenth of reading every row at open).
constexpr int kConnectionFlags = SQLITE_OPEN_NOMUTEX;

constexpr std::array<const char*, 3> kSideFileSuffixes{"-wal", "-shm", "-journal"};

std::filesystem::path withSuffix(const std::filesystem::path& path, const char* suffix) {
    std::filesystem::path result = path;
    result += suffix;
    return result;
}

[[noreturn]] void throwSystemError(int error) {
    throw StoreError(StoreError::Kind::openFailed, std::strerror(error));
}

// Creates the missing directories above the store, readable by the owner only.
void createDirectories(const std::filesystem::path& directory) {
    if (const std::error_code failed = createPrivateDirectories(directory))
        throwSystemError(failed.value());
}

std::uint32_t bigEndian32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// Checks the 100-byte header with plain reads before SQLite touches the file: SQLite would
// otherwise accept a truncated file until it reached a missing page, and may create side files
// next to a file that is not a database at all.
void checkHeader(const std::filesystem::path& path, std::uintmax_t size) {
    std::array<unsigned char, 100> header{};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throwSystemError(errno ? errno : EACCES);
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    if (size < header.size() || in.gcount() != static_cast<std::streamsize>(header.size()) ||
        std::memcmp(header.data(), "SQLite format 3", 16) != 0)
        throw StoreError(StoreError::Kind::notADatabase, sqlite3_errstr(SQLITE_NOTADB));
    std::uint32_t pageSize = (std::uint32_t{header[16]} << 8) | header[17];
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        throw StoreError(StoreError::Kind::notADatabase, sqlite3_errstr(SQLITE_NOTADB));
    // The page count in the header is trustworthy when its "valid for" counter matches the
    // change counter; a file shorter than that count is truncated.
    const std::uint32_t changeCounter = bigEndian32(&header[24]);
    const std::uint32_t pageCount = bigEndian32(&header[28]);
    const std::uint32_t validFor = bigEndian32(&header[92]);
    if (pageCount > 0 && validFor == changeCounter &&
        static_cast<std::uintmax_t>(pageCount) * pageSize > size)
        throw StoreError(StoreError::Kind::notADatabase, sqlite3_errstr(SQLITE_CORRUPT));
}

int denyWrites(void*, int action, const char*, const char*, const char*, const char*) {
    switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        return SQLITE_DENY;
    default:
        return SQLITE_OK;
    }
}

} // namespace

void throwOpenError(const SQLite::Exception& error) {
    const int code = error.getErrorCode() & 0xff;
    const auto kind = (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) ? StoreError::Kind::notADatabase
                                                                        : StoreError::Kind::openFailed;
    throw StoreError(kind, error.what());
}

std::unique_ptr<StoreDatabase> StoreDatabase::openFile(const std::filesystem::path& file) {
    std::unique_ptr<StoreDatabase> database(new StoreDatabase);
    database->m_path = file;
    createDirectories(file.parent_path());
    for (const char* suffix : kSideFileSuffixes) {
        auto side = withSuffix(file, suffix);
        std::error_code error;
        if (!std::filesystem::exists(side, error) && !error)
            database->m_absentSideFiles.push_back(std::move(side));
    }

    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        if (errno != ENOENT)
            throwSystemError(errno);
        // A new store: an empty file is an empty SQLite database; made here so it is private.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throwSystemError(errno);
        ::close(fd);
        database->m_createdFile = true;
        info.st_size = 0;
        info.st_mode = S_IFREG;
    }
    if (!S_ISREG(info.st_mode))
        throwSystemError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);

    try {
        const auto size = static_cast<std::uintmax_t>(info.st_size);
        // An empty file is a new store, unless a write-ahead log beside it holds its content.
        if (size == 0 && !std::filesystem::exists(withSuffix(file, "-wal"))) {
            database->openReadWrite(SQLite::OPEN_READWRITE);
            database->migrate(0);
            return database;
        }
        if (size > 0)
            checkHeader(file, size);
        database->validateReadOnly();
        if (database->m_foundVersion < schemaVersion) {
            database->m_connection.reset();
            database->openReadWrite(SQLite::OPEN_READWRITE);
            database->migrate(database->m_foundVersion);
        }
    } catch (const SQLite::Exception& error) {
        throwOpenError(error);
    }
    return database;
}

std::unique_ptr<StoreDatabase> StoreDatabase::openInMemory() {
    std::unique_ptr<StoreDatabase> database(new StoreDatabase);
    try {
        database->openReadWrite(SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_MEMORY);
        database->migrate(0);
    } catch (const SQLite::Exception& error) {
        throwOpenError(error);
    }
    return database;
}

StoreDatabase::~StoreDatabase() {
    m_insertCategory.reset();
    m_updateCategory.reset();
    m_deleteCategory.reset();
    m_insertExpense.reset();
    m_updateExpense.reset();
    m_deleteExpense.reset();
    m_deleteExpenseBatch.reset();
    m_connection.reset();
    if (!m_opened)
        removeCreatedFiles();
}

void StoreDatabase::removeCreatedFiles() noexcept {
    if (m_path.empty())
        return;
    std::error_code ignored;
    for (const auto& side : m_absentSideFiles)
        std::filesystem::remove(side, ignored);
    if (m_createdFile)
        std::filesystem::remove(m_path, ignored);
}

void StoreDatabase::openReadWrite(int flags) {
    const std::string name = m_path.empty() ? std::string(":memory:") : m_path.string();
    m_connection = std::make_unique<SQLite::Database>(name, flags | kConnectionFlags);
    m_readOnly = false;
    if (!m_path.empty()) {
        // Returns the mode in force; a file system without shared memory keeps its journal,
        // which is just as durable with synchronous=FULL.
        (void)m_connection->execAndGet("PRAGMA journal_mode=WAL").getString();
    }
    m_connection->exec("PRAGMA synchronous=FULL");
    m_connection->exec("PRAGMA foreign_keys=ON");
    m_connection->setBusyTimeout(2000);
}

void StoreDatabase::validateReadOnly() {
    m_connection =
        std::make_unique<SQLite::Database>(m_path.string(), SQLite::OPEN_READONLY | kConnectionFlags);
    m_connection->setBusyTimeout(2000);
    m_readOnly = true;
    // One statement reads what decides whether the file is ours.
    SQLite::Statement identity(*m_connection,
                               "SELECT (SELECT user_version FROM pragma_user_version),"
                               " (SELECT application_id FROM pragma_application_id),"
                               " (SELECT count(*) FROM sqlite_master),"
                               " (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN"
                               " ('category', 'expense'))");
    if (!identity.executeStep())
        throw StoreError(StoreError::Kind::notADatabase, {});
    const int version = identity.getColumn(0).getInt();
    const int applicationId = identity.getColumn(1).getInt();
    const int objects = identity.getColumn(2).getInt();
    const int tables = identity.getColumn(3).getInt();
    if (version == 0 && applicationId == 0 && objects == 0) {
        m_foundVersion = 0; // an empty database: ours to set up
        return;
    }
    if (applicationId != kApplicationId || version <= 0)
        throw StoreError(StoreError::Kind::notADatabase, {});
    if (version > schemaVersion)
        throw StoreError(StoreError::Kind::newerVersion, {});
    if (tables != 2)
        throw StoreError(StoreError::Kind::notADatabase, {});
    if (version < schemaVersion) {
        // A migration rewrites tables: make sure the whole file reads before writing any of it.
        const std::string check = m_connection->execAndGet("PRAGMA quick_check").getString();
        if (check != "ok")
            throw StoreError(StoreError::Kind::notADatabase, check);
    }
    m_foundVersion = version;
}

void StoreDatabase::migrate(int fromVersion) {
    WriteTransaction transaction(*this);
    for (const auto& migration : kMigrations) {
        if (migration.version > fromVersion)
            m_connection->exec(migration.sql);
    }
    // The version is our own constant; PRAGMA takes no bound values.
    m_connection->exec("PRAGMA user_version = " + std::to_string(schemaVersion));
    transaction.commit();
}

void StoreDatabase::finishOpening() {
    try {
        if (m_readOnly) {
            m_connection.reset();
            openReadWrite(SQLite::OPEN_READWRITE);
            // The file must still be the one we read.
            if (m_connection->execAndGet("PRAGMA user_version").getInt() != m_foundVersion)
                throw StoreError(StoreError::Kind::openFailed, {});
        }
    } catch (const SQLite::Exception& error) {
        throwOpenError(error);
    }
    m_opened = true;
}

std::vector<StoreDatabase::CategoryRow> StoreDatabase::readCategories() {
    std::vector<CategoryRow> rows;
    try {
        SQLite::Statement query(connection(), "SELECT id, name, emoji, colorHex, sortOrder, createdAt, "
                                              "localizationKey FROM category");
        while (query.executeStep()) {
            CategoryRow row;
            row.id = query.getColumn(0).getInt64();
            row.name = query.getColumn(1).getString();
            row.emoji = query.getColumn(2).getString();
            row.colorHex = query.getColumn(3).getString();
            row.sortOrder = query.getColumn(4).getInt64();
            row.createdAt = query.getColumn(5).getDouble();
            if (!query.getColumn(6).isNull())
                row.localizationKey = query.getColumn(6).getString();
            rows.push_back(std::move(row));
        }
    } catch (const SQLite::Exception& error) {
        throwOpenError(error);
    }
    return rows;
}

std::size_t StoreDatabase::expenseCountEstimate() {
    try {
        const auto highest = connection().execAndGet("SELECT max(id) FROM expense").getInt64();
        // Ids are handed out from 1 without gaps unless records were deleted; a hostile file
        // with a huge id must not make us reserve its worth of memory.
        return static_cast<std::size_t>(std::clamp<std::int64_t>(highest, 0, std::int64_t{1} << 21));
    } catch (const SQLite::Exception& error) {
        throwOpenError(error);
    }
}

StoreDatabase::WriteTransaction::WriteTransaction(StoreDatabase& database) : m_database(database) {
    m_database.connection().exec("BEGIN IMMEDIATE");
}

StoreDatabase::WriteTransaction::~WriteTransaction() {
    if (m_committed)
        return;
    // A failed COMMIT may already have ended the transaction.
    sqlite3* handle = m_database.connection().getHandle();
    if (!sqlite3_get_autocommit(handle))
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

void StoreDatabase::WriteTransaction::commit() {
    m_database.connection().exec("COMMIT");
    m_committed = true;
}

SQLite::Statement& StoreDatabase::statement(std::unique_ptr<SQLite::Statement>& slot, const char* sql) {
    if (!slot)
        slot = std::make_unique<SQLite::Statement>(connection(), sql);
    else
        slot->tryReset(); // the outcome of the last run was handled then
    return *slot;
}

void StoreDatabase::insertCategory(const Category& category) {
    auto& insert =
        statement(m_insertCategory, "INSERT INTO category (id, name, emoji, colorHex, sortOrder, createdAt, "
                                    "localizationKey) VALUES (?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, static_cast<std::int64_t>(category.persistentModelID()));
    insert.bindNoCopy(2, category.name());
    insert.bindNoCopy(3, category.emoji());
    insert.bindNoCopy(4, category.colorHex());
    insert.bind(5, static_cast<std::int64_t>(category.sortOrder()));
    insert.bind(6, category.createdAt().seconds);
    if (category.localizationKey())
        insert.bindNoCopy(7, *category.localizationKey());
    else
        insert.bind(7);
    insert.exec();
}

void StoreDatabase::updateCategory(const Category& category) {
    auto& update = statement(m_updateCategory, "UPDATE category SET name = ?, emoji = ?, colorHex = ?, "
                                               "localizationKey = ? WHERE id = ?");
    update.bindNoCopy(1, category.name());
    update.bindNoCopy(2, category.emoji());
    update.bindNoCopy(3, category.colorHex());
    if (category.localizationKey())
        update.bindNoCopy(4, *category.localizationKey());
    else
        update.bind(4);
    update.bind(5, static_cast<std::int64_t>(category.persistentModelID()));
    update.exec();
}

void StoreDatabase::deleteCategory(PersistentID id) {
    auto& remove = statement(m_deleteCategory, "DELETE FROM category WHERE id = ?");
    remove.bind(1, static_cast<std::int64_t>(id));
    remove.exec();
}

void StoreDatabase::insertExpense(const Expense& expense) {
    auto& insert = statement(m_insertExpense,
                             "INSERT INTO expense (id, amount, amountCents, date, note, createdAt, category) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, static_cast<std::int64_t>(expense.persistentModelID()));
    insert.bind(2, expense.amount());
    if (const auto cents = expense.amountCents())
        insert.bind(3, static_cast<std::int64_t>(*cents));
    else
        insert.bind(3);
    insert.bind(4, expense.date().seconds);
    insert.bindNoCopy(5, expense.note());
    insert.bind(6, expense.createdAt().seconds);
    if (expense.category())
        insert.bind(7, static_cast<std::int64_t>(expense.category()->persistentModelID()));
    else
        insert.bind(7);
    insert.exec();
}

void StoreDatabase::updateExpense(const Expense& expense) {
    auto& update =
        statement(m_updateExpense, "UPDATE expense SET amountCents = ?, category = ? WHERE id = ?");
    if (const auto cents = expense.amountCents())
        update.bind(1, static_cast<std::int64_t>(*cents));
    else
        update.bind(1);
    if (expense.category())
        update.bind(2, static_cast<std::int64_t>(expense.category()->persistentModelID()));
    else
        update.bind(2);
    update.bind(3, static_cast<std::int64_t>(expense.persistentModelID()));
    update.exec();
}

void StoreDatabase::deleteExpense(PersistentID id) {
    auto& remove = statement(m_deleteExpense, "DELETE FROM expense WHERE id = ?");
    remove.bind(1, static_cast<std::int64_t>(id));
    remove.exec();
}

namespace {

// Ids bound per batched delete: far below SQLite's smallest variable limit (999).
constexpr std::size_t kDeleteBatch = 500;

std::string deleteExpensesSql(std::size_t count) {
    std::string sql = "DELETE FROM expense WHERE id IN (?";
    sql.reserve(sql.size() + 2 * count + 1);
    for (std::size_t i = 1; i < count; ++i)
        sql += ",?";
    sql += ')';
    return sql;
}

} // namespace

void StoreDatabase::deleteExpenses(std::vector<PersistentID>& ids) {
    if (ids.size() < 4) {
        for (const PersistentID id : ids)
            deleteExpense(id);
        return;
    }
    // In id order the table's and the indexes' pages are visited once each, mostly in order.
    std::sort(ids.begin(), ids.end());
    std::size_t done = 0;
    if (ids.size() >= kDeleteBatch) {
        static const std::string batchSql = deleteExpensesSql(kDeleteBatch);
        auto& batch = statement(m_deleteExpenseBatch, batchSql.c_str());
        for (; ids.size() - done >= kDeleteBatch; done += kDeleteBatch) {
            if (done > 0)
                batch.tryReset();
            for (std::size_t i = 0; i < kDeleteBatch; ++i)
                batch.bind(int(i) + 1, static_cast<std::int64_t>(ids[done + i]));
            batch.exec();
        }
    }
    const std::size_t rest = ids.size() - done;
    if (rest == 0)
        return;
    SQLite::Statement tail(connection(), deleteExpensesSql(rest));
    for (std::size_t i = 0; i < rest; ++i)
        tail.bind(int(i) + 1, static_cast<std::int64_t>(ids[done + i]));
    tail.exec();
}

void StoreDatabase::refuseWrites(bool refuse) {
    // Setting an authorizer expires every prepared statement, so the cached ones are prepared
    // again, under the new rule, when next run.
    sqlite3_set_authorizer(connection().getHandle(), refuse ? denyWrites : nullptr, nullptr);
}

} // namespace purslet
