#include "Store/StoreDatabase.h"

#include "Models/Expense.h"
#include "Store/StoreError.h"
#include "Support/UserDirectories.h"

#include <SQLiteCpp/Exception.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

namespace purslet {
namespace {

namespace fs = std::filesystem;

// Marks our files in the header, so another program's database is never taken for ours.
constexpr int kApplicationId = 0x50757273; // "Purs"

struct Migration {
    int version;
    const char* sql;
};

// Applied in order, all pending ones in one transaction; the last version is schemaVersion.
// A version's text never changes once released: the opening check compares a file's schema
// with what these statements create.
constexpr std::array<Migration, 6> kMigrations{{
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
    // Budgets: each setting of the overall budget (no category) or a category's from its first
    // month ("yyyy-mm"; no amount: ended from that month), and the warnings told per budget,
    // month and threshold. Categories are named by id without a reference: a removed category's
    // versions stay as history.
    {2, "CREATE TABLE budgetVersion ("
        "  id INTEGER PRIMARY KEY,"
        "  category INTEGER NULL,"
        "  firstMonth TEXT NOT NULL,"
        "  amountCents INTEGER NULL CHECK (amountCents > 0),"
        "  carryOver INTEGER NOT NULL CHECK (carryOver IN (0, 1, 2)));"
        "CREATE UNIQUE INDEX budgetVersion_month ON budgetVersion(coalesce(category, 0), firstMonth);"
        "CREATE TABLE budgetWarning ("
        "  category INTEGER NULL,"
        "  month TEXT NOT NULL,"
        "  threshold INTEGER NOT NULL);"
        "CREATE UNIQUE INDEX budgetWarning_key ON budgetWarning(coalesce(category, 0), month, threshold);"},
    // CSV imports: one row per import, and which expenses and new categories each one made (a
    // link goes with its expense or category when that is deleted).
    {3, "CREATE TABLE import ("
        "  id INTEGER PRIMARY KEY,"
        "  importedAt REAL NOT NULL,"
        "  expenseCount INTEGER NOT NULL);"
        "CREATE TABLE import_expense ("
        "  expense INTEGER PRIMARY KEY REFERENCES expense(id) ON DELETE CASCADE,"
        "  import INTEGER NOT NULL REFERENCES import(id) ON DELETE CASCADE);"
        "CREATE INDEX import_expense_import ON import_expense(import);"
        "CREATE TABLE import_category ("
        "  category INTEGER PRIMARY KEY REFERENCES category(id) ON DELETE CASCADE,"
        "  import INTEGER NOT NULL REFERENCES import(id) ON DELETE CASCADE);"
        "CREATE INDEX import_category_import ON import_category(import);"},
    // Recurring expenses: the rules (days as "yyyy-mm-dd"), their changed or skipped single
    // occurrences, and the ledger of every occurrence that arrived or was skipped, one per day.
    {4, "CREATE TABLE recurringRule ("
        "  id INTEGER PRIMARY KEY,"
        "  amountCents INTEGER NOT NULL,"
        "  category INTEGER NULL REFERENCES category(id) ON DELETE SET NULL,"
        "  note TEXT NOT NULL,"
        "  startDay TEXT NOT NULL,"
        "  frequency TEXT NOT NULL,"
        "  interval INTEGER NOT NULL,"
        "  weekdays INTEGER NOT NULL,"
        "  dayOfMonth INTEGER NOT NULL,"
        "  endKind TEXT NOT NULL,"
        "  endDay TEXT NULL,"
        "  endCount INTEGER NULL,"
        "  arrival TEXT NOT NULL,"
        "  paused INTEGER NOT NULL,"
        "  handledThrough TEXT NULL);"
        "CREATE TABLE recurringException ("
        "  rule INTEGER NOT NULL REFERENCES recurringRule(id) ON DELETE CASCADE,"
        "  day TEXT NOT NULL,"
        "  skipped INTEGER NOT NULL,"
        "  amountCents INTEGER NULL,"
        "  note TEXT NULL,"
        "  changesCategory INTEGER NOT NULL,"
        "  category INTEGER NULL REFERENCES category(id) ON DELETE SET NULL,"
        "  PRIMARY KEY (rule, day));"
        "CREATE TABLE recurringOccurrence ("
        "  rule INTEGER NOT NULL REFERENCES recurringRule(id) ON DELETE CASCADE,"
        "  day TEXT NOT NULL,"
        "  state TEXT NOT NULL,"
        "  expense INTEGER NULL REFERENCES expense(id) ON DELETE SET NULL,"
        "  PRIMARY KEY (rule, day));"
        "CREATE INDEX recurringOccurrence_expense ON recurringOccurrence(expense);"
        "CREATE INDEX recurringRule_category ON recurringRule(category);"
        "CREATE INDEX recurringException_category ON recurringException(category);"},
    // The store's identity: 128 random bits, the key of its own backups folder and schedule
    // (a copy of the file is given a new one when it is opened beside the original).
    {5, "CREATE TABLE storeIdentity ("
        "  id INTEGER PRIMARY KEY CHECK (id = 1),"
        "  uuid TEXT NOT NULL);"
        "INSERT INTO storeIdentity (id, uuid) VALUES (1, lower(hex(randomblob(16))));"},
    // An imported expense names its import in its own row instead of a link row beside it: an
    // import of a million rows wrote a million more rows, each checked against two keys. The
    // import keeps the first and last id of its expenses, so they are found by a range of row
    // ids, with no index to keep; the column holds no reference, so deleting an import never
    // searches the expense table (its expenses go with it). An expense keeps its import through
    // edits, which rewrite the other columns only.
    {6, "ALTER TABLE expense ADD COLUMN import INTEGER NULL;"
        "ALTER TABLE import ADD COLUMN firstExpense INTEGER NULL;"
        "ALTER TABLE import ADD COLUMN lastExpense INTEGER NULL;"
        "UPDATE expense SET import = (SELECT l.import FROM import_expense AS l WHERE l.expense = expense.id)"
        "  WHERE id IN (SELECT expense FROM import_expense);"
        "UPDATE import SET"
        "  firstExpense = (SELECT min(l.expense) FROM import_expense AS l WHERE l.import = import.id),"
        "  lastExpense = (SELECT max(l.expense) FROM import_expense AS l WHERE l.import = import.id);"
        "DROP TABLE import_expense;"},
}};
static_assert(kMigrations.back().version == StoreDatabase::schemaVersion);
static_assert(kApplicationId == 1349874291);

// One connection, used from the main thread only: no per-call locking (it costs more than a
// tenth of reading every row at open).
constexpr int kConnectionFlags = SQLITE_OPEN_NOMUTEX;

constexpr std::array<const char*, 3> kSideFileSuffixes{"-wal", "-shm", "-journal"};

// A new store is built under "<store name>.creating-XXXXXX" in the store's folder, and a store
// left with a hot journal is first recovered in a copy "<store name>.recovering-XXXXXX" there.
constexpr std::string_view kCreationInfix = ".creating-";
constexpr std::string_view kRecoveryInfix = ".recovering-";
// A rollback journal found beside a WAL-mode store is renamed "<store name>.foreign-journal-N".
constexpr std::string_view kForeignJournalInfix = ".foreign-journal-";

fs::path withSuffix(const fs::path& path, const char* suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

bool entryExists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

fs::path folderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

[[noreturn]] void throwSystemError(int error) {
    throw StoreError(StoreError::Kind::openFailed, StoreError::causeOfSystemError(error),
                     std::strerror(error));
}

[[noreturn]] void throwDamaged(int sqliteCode, std::string detail = {}) {
    throw StoreError(StoreError::Kind::notADatabase, StoreError::Cause::damaged,
                     detail.empty() ? std::string(sqlite3_errstr(sqliteCode)) : std::move(detail));
}

// Why the store file (or its folder, where SQLite makes its side files) cannot be written, when
// SQLite does not say: 0 when both are writable.
int accessError(const fs::path& file) {
    if (::access(file.c_str(), R_OK | W_OK) != 0)
        return errno;
    if (::access(folderOf(file).c_str(), W_OK | X_OK) != 0)
        return errno;
    return 0;
}

// Creates the missing directories above the store, readable by the owner only.
void createDirectories(const fs::path& directory) {
    if (const std::error_code failed = createPrivateDirectories(directory))
        throwSystemError(failed.value());
}

std::uint32_t bigEndian32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// Checks the 100-byte header with plain reads before SQLite touches the file: SQLite would
// otherwise accept a truncated file until it reached a missing page, and may create side files
// next to a file that is not a database at all. A file whose header names more pages than it
// holds is cut short unless its WAL holds the rest (a checkpoint copies the log into the file
// page by page, the first page first, and a kill or a full disk can stop it there), which only
// SQLite can tell; the caller then has SQLite read the whole file and its log.
struct HeaderFacts {
    bool cutShort = false; // the header names more pages than the file holds
    bool walMode = false;  // the file is in WAL mode (its read and write versions are 2)
};

HeaderFacts checkHeader(const fs::path& path, std::uintmax_t size) {
    std::array<unsigned char, 100> header{};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throwSystemError(errno ? errno : EACCES);
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    if (size < header.size() || in.gcount() != static_cast<std::streamsize>(header.size()) ||
        std::memcmp(header.data(), "SQLite format 3", 16) != 0)
        throwDamaged(SQLITE_NOTADB);
    std::uint32_t pageSize = (std::uint32_t{header[16]} << 8) | header[17];
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        throwDamaged(SQLITE_NOTADB);
    // The page count in the header is trustworthy when its "valid for" counter matches the
    // change counter.
    const std::uint32_t changeCounter = bigEndian32(&header[24]);
    const std::uint32_t pageCount = bigEndian32(&header[28]);
    const std::uint32_t validFor = bigEndian32(&header[92]);
    HeaderFacts facts;
    facts.cutShort = pageCount > 0 && validFor == changeCounter &&
                     static_cast<std::uintmax_t>(pageCount) * pageSize > size;
    facts.walMode = header[18] == 2 && header[19] == 2;
    return facts;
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

// ---- the schema a file must have

// One entry of sqlite_master. The statement text is compared with runs of white space made one
// space and none around punctuation, so a layout change of the same statement still matches.
struct SchemaObject {
    std::string type;
    std::string name;
    std::string table;
    std::optional<std::string> sql;
    auto operator<=>(const SchemaObject&) const = default;
};

std::string normalizedSql(std::string_view sql) {
    std::string text;
    text.reserve(sql.size());
    bool space = false;
    auto punctuation = [](char c) { return c == '(' || c == ')' || c == ',' || c == ';'; };
    for (const char c : sql) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = true;
            continue;
        }
        if (space && !text.empty() && !punctuation(c) && !punctuation(text.back()))
            text += ' ';
        space = false;
        text += c;
    }
    return text;
}

// What decides whether a file is ours, read in one statement.
struct Identity {
    int version = 0;
    int applicationId = 0;
    std::vector<SchemaObject> schema; // sorted
};

Identity readIdentity(SQLite::Database& database) {
    SQLite::Statement query(database,
                            "SELECT v.user_version, a.application_id, m.type, m.name, m.tbl_name, m.sql"
                            " FROM pragma_user_version AS v, pragma_application_id AS a"
                            " LEFT JOIN sqlite_master AS m");
    Identity identity;
    while (query.executeStep()) {
        identity.version = query.getColumn(0).getInt();
        identity.applicationId = query.getColumn(1).getInt();
        if (query.getColumn(2).isNull())
            continue; // no schema objects at all
        SchemaObject object{query.getColumn(2).getString(), query.getColumn(3).getString(),
                            query.getColumn(4).getString(), std::nullopt};
        if (!query.getColumn(5).isNull())
            object.sql = normalizedSql(query.getColumn(5).getString());
        identity.schema.push_back(std::move(object));
    }
    std::sort(identity.schema.begin(), identity.schema.end());
    return identity;
}

void runMigrations(SQLite::Database& database, int fromVersion) {
    database.exec("BEGIN IMMEDIATE");
    try {
        for (const auto& migration : kMigrations) {
            if (migration.version > fromVersion)
                database.exec(migration.sql);
        }
        // The version is our own constant; PRAGMA takes no bound values.
        database.exec("PRAGMA user_version = " + std::to_string(StoreDatabase::schemaVersion));
        database.exec("COMMIT");
    } catch (...) {
        if (!sqlite3_get_autocommit(database.getHandle()))
            sqlite3_exec(database.getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// The schema a version's migrations create, made by running them on a database in memory the
// first time that version is asked for (0 is the empty database). Only the version of the file
// being opened is built: an opening of a current store runs one version's worth of statements,
// not every version's. Files may be opened on several threads at once.
const std::vector<SchemaObject>& expectedSchema(int version) {
    static std::mutex building;
    static std::array<std::optional<std::vector<SchemaObject>>, kMigrations.size() + 1> schemas;
    const std::lock_guard lock(building);
    std::optional<std::vector<SchemaObject>>& schema = schemas.at(static_cast<std::size_t>(version));
    if (!schema) {
        SQLite::Database memory(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_MEMORY | kConnectionFlags);
        for (const auto& migration : kMigrations) {
            if (migration.version <= version)
                memory.exec(migration.sql);
        }
        schema = readIdentity(memory).schema;
    }
    return *schema;
}

// Returns the schema version of a file that is ours (0: an empty database, ours to set up);
// throws StoreError for anything else.
int checkIdentity(const Identity& identity) {
    if (identity.version == 0 && identity.applicationId == 0 && identity.schema.empty())
        return 0;
    if (identity.applicationId != kApplicationId || identity.version <= 0)
        throwDamaged(SQLITE_NOTADB, "not a store of this app");
    if (identity.version > StoreDatabase::schemaVersion)
        throw StoreError(StoreError::Kind::newerVersion, "user_version " + std::to_string(identity.version));
    // Tables, columns, indexes, triggers and views exactly as this version made them: a foreign
    // trigger or view would otherwise run inside our saves.
    if (identity.schema != expectedSchema(identity.version))
        throwDamaged(SQLITE_NOTADB, "the schema is not the one this version creates");
    return identity.version;
}

// ---- creating a new store

// A file descriptor closed when it goes.
struct FileHandle {
    int fd = -1;
    explicit FileHandle(int descriptor) : fd(descriptor) {}
    ~FileHandle() {
        if (fd >= 0)
            ::close(fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
};

void removeWithSideFiles(const fs::path& file) noexcept {
    std::error_code ignored;
    fs::remove(file, ignored);
    for (const char* suffix : kSideFileSuffixes)
        fs::remove(withSuffix(file, suffix), ignored);
}

// Removes what a creation killed before its rename, or a recovery killed before its end, left
// behind. Both hold an exclusive flock on their file for their whole life, so only abandoned ones
// are taken.
void removeAbandonedCreations(const fs::path& file) noexcept {
    const std::string creation = file.filename().string() + std::string(kCreationInfix);
    const std::string recovery = file.filename().string() + std::string(kRecoveryInfix);
    std::error_code error;
    std::vector<fs::path> candidates;
    for (fs::directory_iterator it(folderOf(file), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(creation) || name.starts_with(recovery))
            candidates.push_back(it->path());
    }
    for (const auto& candidate : candidates) {
        const std::string name = candidate.filename().string();
        bool sideFile = false;
        for (const char* suffix : kSideFileSuffixes) {
            if (name.ends_with(suffix)) {
                sideFile = true;
                // A side file outlives its main file only when a cleanup was cut short.
                const fs::path main =
                    candidate.parent_path() / name.substr(0, name.size() - std::strlen(suffix));
                if (!entryExists(main))
                    fs::remove(candidate, error);
            }
        }
        if (sideFile)
            continue;
        FileHandle handle(::open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (handle.fd < 0 || ::flock(handle.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat opened {
        }, named{};
        if (::fstat(handle.fd, &opened) == 0 && ::lstat(candidate.c_str(), &named) == 0 &&
            opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)
            removeWithSideFiles(candidate);
    }
}

// rename() that never replaces an existing file: false when `to` exists.
bool renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        throwSystemError(errno);
    // A file system without the flag: a hard link fails the same way when `to` exists.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST)
        return false;
    if (entryExists(to))
        return false;
    if (::rename(from.c_str(), to.c_str()) != 0)
        throwSystemError(errno);
    return true;
}

void syncFolder(const fs::path& folder) {
    FileHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.fd < 0)
        throwSystemError(errno);
    // Some file systems cannot sync a directory (EINVAL); their renames are then as durable as
    // they can be made.
    if (::fsync(handle.fd) != 0 && errno != EINVAL)
        throwSystemError(errno);
}

void insertCategories(SQLite::Database& database, const std::vector<StoreDatabase::CategoryRow>& categories) {
    database.exec("BEGIN IMMEDIATE");
    SQLite::Statement insert(database, "INSERT INTO category (id, name, emoji, colorHex, sortOrder, createdAt, "
                                       "localizationKey) VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const auto& row : categories) {
        insert.reset();
        insert.bind(1, static_cast<std::int64_t>(row.id));
        insert.bind(2, row.name);
        insert.bind(3, row.emoji);
        insert.bind(4, row.colorHex);
        insert.bind(5, row.sortOrder);
        insert.bind(6, row.createdAt);
        if (row.localizationKey)
            insert.bind(7, *row.localizationKey);
        else
            insert.bind(7);
        insert.exec();
    }
    database.exec("COMMIT");
}

// Builds a complete store, holding `categories`, in a side file and renames it to `target`.
// With `replaceEmpty` the target is an empty file that is replaced; otherwise an existing target
// is left alone (another process made it first). Returns whether the file at `target` is the one
// made here.
bool createStore(const fs::path& target, bool replaceEmpty,
                 const std::vector<StoreDatabase::CategoryRow>& categories = {}) {
    const fs::path folder = folderOf(target);
    for (int attempt = 0;; ++attempt) {
        std::string pattern =
            (folder / (target.filename().string() + std::string(kCreationInfix) + "XXXXXX")).string();
        FileHandle handle(::mkostemp(pattern.data(), O_CLOEXEC)); // mode 0600
        if (handle.fd < 0)
            throwSystemError(errno);
        const fs::path side = pattern;
        struct Discard {
            const fs::path& file;
            bool keep = false;
            ~Discard() {
                if (!keep)
                    removeWithSideFiles(file);
            }
        } discard{side};
        // Marks the side file as being built (see removeAbandonedCreations). A cleanup that took
        // it between its creation and this lock removed it: start again.
        if (::flock(handle.fd, LOCK_EX) != 0 && errno != ENOLCK)
            throwSystemError(errno);
        struct stat opened {
        }, named{};
        if (::fstat(handle.fd, &opened) != 0 || ::lstat(side.c_str(), &named) != 0 ||
            opened.st_ino != named.st_ino) {
            if (attempt < 3)
                continue;
            throwSystemError(ENOENT);
        }

        try {
            SQLite::Database database(side.string(), SQLite::OPEN_READWRITE | kConnectionFlags);
            // The side file is ours alone until it is renamed, and a creation cut short leaves
            // only a side file that the next opening removes: it is built without a journal file
            // and without syncs, then synced once, whole, below before it is put in place
            // (a sync per step cost about ten syncs on a first launch).
            database.exec("PRAGMA journal_mode=MEMORY");
            database.exec("PRAGMA synchronous=OFF");
            runMigrations(database, 0);
            // A failure leaves the side file, discarded whole: no rollback is needed.
            if (!categories.empty())
                insertCategories(database, categories);
            // Returns the mode in force; a file system without shared memory keeps its journal,
            // which is just as durable with synchronous=FULL (set by every later connection).
            const bool wal = database.execAndGet("PRAGMA journal_mode=WAL").getString() == "wal";
            if (wal) {
                // Everything into the file itself: only that file is renamed.
                SQLite::Statement checkpoint(database, "PRAGMA wal_checkpoint(TRUNCATE)");
                if (!checkpoint.executeStep() || checkpoint.getColumn(0).getInt() != 0 ||
                    checkpoint.getColumn(1).getInt() != checkpoint.getColumn(2).getInt())
                    throw StoreError(StoreError::Kind::openFailed, StoreError::Cause::inUse,
                                     "checkpoint incomplete");
            }
        } catch (const SQLite::Exception& error) {
            const int code = error.getExtendedErrorCode();
            throw StoreError(StoreError::Kind::openFailed, StoreError::causeOf(code, accessError(side)),
                             error.what());
        }
        std::error_code ignored;
        for (const char* suffix : kSideFileSuffixes)
            fs::remove(withSuffix(side, suffix), ignored); // empty after the checkpoint and close
        if (::fsync(handle.fd) != 0)
            throwSystemError(errno);

        bool placed;
        if (replaceEmpty) {
            struct stat current {};
            if (::stat(target.c_str(), &current) != 0 || !S_ISREG(current.st_mode) || current.st_size != 0)
                return false; // no longer the empty file: leave it to the opening
            placed = ::rename(side.c_str(), target.c_str()) == 0;
            if (!placed)
                throwSystemError(errno);
        } else {
            placed = renameWithoutReplacing(side, target);
        }
        if (!placed)
            return false;
        discard.keep = true;
        syncFolder(folder);
        return true;
    }
}

} // namespace

int StoreDatabase::systemErrorOfLastFailure() const {
    return m_connection ? sqlite3_system_errno(m_connection->getHandle()) : 0;
}

void StoreDatabase::throwOpenError(const SQLite::Exception& error) const {
    const int code = error.getExtendedErrorCode();
    int systemError = systemErrorOfLastFailure();
    if (systemError == 0 && !m_path.empty())
        systemError = accessError(m_path);
    const StoreError::Cause cause = StoreError::causeOf(code, systemError);
    throw StoreError(cause == StoreError::Cause::damaged ? StoreError::Kind::notADatabase
                                                         : StoreError::Kind::openFailed,
                     cause, error.what());
}

StoreError StoreDatabase::saveError(const SQLite::Exception& error) const {
    // The transaction's rollback ran since, and a call that succeeds clears what SQLite knew.
    int systemError = m_failedWriteSystemError ? m_failedWriteSystemError : systemErrorOfLastFailure();
    const int code = error.getExtendedErrorCode();
    if (systemError == 0 && !m_path.empty() &&
        ((code & 0xff) == SQLITE_READONLY || (code & 0xff) == SQLITE_CANTOPEN))
        systemError = accessError(m_path);
    return StoreError(StoreError::Kind::saveFailed, StoreError::causeOf(code, systemError), error.what());
}

void StoreDatabase::createIfMissing(const fs::path& file, const std::vector<CategoryRow>& categories) {
    createDirectories(file.parent_path());
    removeAbandonedCreations(file);
    const bool journalOrLog =
        entryExists(withSuffix(file, "-wal")) || entryExists(withSuffix(file, "-journal"));
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        if (errno == ENOENT && !entryExists(file) && !journalOrLog)
            (void)createStore(file, false, categories);
    } else if (S_ISREG(info.st_mode) && info.st_size == 0 && !journalOrLog) {
        std::error_code error;
        const fs::path target = fs::canonical(file, error);
        (void)createStore(error ? file : target, true, categories);
    }
}

std::unique_ptr<StoreDatabase> StoreDatabase::openFile(const fs::path& file) {
    std::unique_ptr<StoreDatabase> database(new StoreDatabase);
    database->m_path = file;
    createDirectories(file.parent_path());
    removeAbandonedCreations(file);
    for (const char* suffix : kSideFileSuffixes) {
        auto side = withSuffix(file, suffix);
        if (!entryExists(side))
            database->m_absentSideFiles.push_back(std::move(side));
    }
    const bool journalOrLog =
        entryExists(withSuffix(file, "-wal")) || entryExists(withSuffix(file, "-journal"));

    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        if (errno != ENOENT)
            throwSystemError(errno);
        if (entryExists(file))
            throwSystemError(ENOENT); // a link to nothing: where it points is not ours to make
        // SQLite would replay a journal or log left without its database into the new one.
        if (journalOrLog)
            throwDamaged(SQLITE_CANTOPEN, "a journal or log without its database");
        database->m_createdFile = createStore(file, false);
        if (::stat(file.c_str(), &info) != 0)
            throwSystemError(errno);
    } else if (S_ISREG(info.st_mode) && info.st_size == 0 && !journalOrLog) {
        // An empty file is an empty database: it becomes a new store, built whole beside it.
        std::error_code error;
        const fs::path target = fs::canonical(file, error);
        createStore(error ? file : target, true);
        if (::stat(file.c_str(), &info) != 0)
            throwSystemError(errno);
    }
    if (!S_ISREG(info.st_mode))
        throwSystemError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);

    try {
        const auto size = static_cast<std::uintmax_t>(info.st_size);
        HeaderFacts facts;
        if (size > 0)
            facts = checkHeader(file, size);
        // SQLite rolls back any hot journal beside a file before it looks at its WAL. Our stores
        // are in WAL mode: a rollback journal beside one is not its own (a copy's, left there),
        // and replaying it would write another file's pages into this one.
        if (facts.walMode)
            database->setAsideForeignJournal();
        if (facts.cutShort) {
            // Shorter than its header says: whole only when its log or journal holds the pages.
            struct stat log {};
            const fs::path holder = withSuffix(file, facts.walMode ? "-wal" : "-journal");
            if (::stat(holder.c_str(), &log) != 0 || log.st_size == 0)
                throwDamaged(SQLITE_CORRUPT);
            database->m_checkWholeFile = true;
        }
        database->recoverHotJournal();
        database->validateReadOnly();
        if (database->m_foundVersion < schemaVersion) {
            // An older store, or (left by an earlier build) an empty file with a log beside it.
            database->m_connection.reset();
            database->openReadWrite(SQLite::OPEN_READWRITE);
            database->migrate(database->m_foundVersion);
        }
    } catch (const SQLite::Exception& error) {
        database->throwOpenError(error);
    }
    return database;
}

void StoreDatabase::setAsideForeignJournal() {
    const fs::path journal = withSuffix(m_path, "-journal");
    struct stat info {};
    if (::lstat(journal.c_str(), &info) != 0 || info.st_size == 0)
        return; // none, or an empty one, which SQLite never replays
    for (int number = 1; number < 10000; ++number) {
        const fs::path aside =
            withSuffix(m_path, (std::string(kForeignJournalInfix) + std::to_string(number)).c_str());
        if (renameWithoutReplacing(journal, aside)) {
            syncFolder(folderOf(m_path));
            m_setAsideJournal = aside;
            return;
        }
    }
    throwSystemError(EEXIST);
}

void StoreDatabase::recoverHotJournal() {
    const fs::path journal = withSuffix(m_path, "-journal");
    struct stat info {};
    if (::stat(journal.c_str(), &info) != 0 || info.st_size == 0)
        return;
    // A read-only connection cannot roll the journal back. Recover a private copy first, beside
    // the store (the same file system, so the room the store takes is what it needs), and check
    // it as any file is checked and read whole, so a file that is not ours, or a journal that is
    // not this file's, never writes into the store. A copy left by a kill is removed at the next
    // opening (removeAbandonedCreations).
    std::string pattern =
        (folderOf(m_path) / (m_path.filename().string() + std::string(kRecoveryInfix) + "XXXXXX")).string();
    FileHandle handle(::mkostemp(pattern.data(), O_CLOEXEC)); // mode 0600
    if (handle.fd < 0)
        throwSystemError(errno);
    const fs::path copy = pattern;
    struct RemoveCopy {
        const fs::path& copy;
        ~RemoveCopy() { removeWithSideFiles(copy); }
    } removeCopy{copy};
    if (::flock(handle.fd, LOCK_EX) != 0 && errno != ENOLCK)
        throwSystemError(errno);
    std::error_code error;
    fs::copy_file(m_path, copy, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::copy_file(journal, withSuffix(copy, "-journal"), error);
    if (error)
        throwSystemError(error.value());
    {
        SQLite::Database recovered(copy.string(), SQLite::OPEN_READWRITE | kConnectionFlags);
        (void)checkIdentity(readIdentity(recovered));
        const std::string check = recovered.execAndGet("PRAGMA quick_check").getString();
        if (check != "ok")
            throwDamaged(SQLITE_CORRUPT, "the journal beside the store does not recover it: " + check);
    }
    // Now the same recovery on the store itself: the first read on a read-write connection
    // rolls the journal back.
    SQLite::Database original(m_path.string(), SQLite::OPEN_READWRITE | kConnectionFlags);
    original.setBusyTimeout(2000);
    (void)original.execAndGet("SELECT count(*) FROM sqlite_master").getInt();
}

std::unique_ptr<StoreDatabase> StoreDatabase::openInMemory() {
    std::unique_ptr<StoreDatabase> database(new StoreDatabase);
    try {
        database->openReadWrite(SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_MEMORY);
        database->migrate(0);
    } catch (const SQLite::Exception& error) {
        database->throwOpenError(error);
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
    m_fillAmountCents.reset();
    m_connection.reset();
    if (!m_opened)
        removeCreatedFiles();
}

void StoreDatabase::removeCreatedFiles() noexcept {
    if (m_path.empty())
        return;
    std::error_code ignored;
    for (const auto& side : m_absentSideFiles)
        fs::remove(side, ignored);
    if (m_createdFile)
        fs::remove(m_path, ignored);
}

std::unique_ptr<StoreDatabase> StoreDatabase::openWriter(const std::filesystem::path& file) {
    std::unique_ptr<StoreDatabase> database(new StoreDatabase());
    database->m_path = file;
    try {
        database->openReadWrite(SQLite::OPEN_READWRITE);
    } catch (const SQLite::Exception& error) {
        throw database->saveError(error);
    } catch (const StoreError& error) {
        throw StoreError(StoreError::Kind::saveFailed, error.cause(), error.detail());
    }
    database->m_opened = true;
    return database;
}

void StoreDatabase::openReadWrite(int flags) {
    const std::string name = m_path.empty() ? std::string(":memory:") : m_path.string();
    m_connection = std::make_unique<SQLite::Database>(name, flags | kConnectionFlags);
    m_readOnly = false;
    m_connection->setBusyTimeout(2000);
    if (!m_path.empty()) {
        // Returns the mode in force; a file system without shared memory keeps its journal,
        // which is just as durable with synchronous=FULL.
        (void)m_connection->execAndGet("PRAGMA journal_mode=WAL").getString();
        // SQLite falls back to a read-only connection when the file cannot be written; every
        // save would then fail.
        if (sqlite3_db_readonly(m_connection->getHandle(), "main") == 1) {
            const int systemError = accessError(m_path);
            throw StoreError(StoreError::Kind::openFailed,
                             systemError == EACCES || systemError == EPERM ? StoreError::Cause::noPermission
                                                                           : StoreError::Cause::readOnly,
                             "read-only connection");
        }
    }
    m_connection->exec("PRAGMA synchronous=FULL");
    m_connection->exec("PRAGMA foreign_keys=ON");
}

void StoreDatabase::validateReadOnly() {
    m_connection =
        std::make_unique<SQLite::Database>(m_path.string(), SQLite::OPEN_READONLY | kConnectionFlags);
    m_connection->setBusyTimeout(2000);
    m_readOnly = true;
    m_foundVersion = checkIdentity(readIdentity(*m_connection));
    if ((m_foundVersion > 0 && m_foundVersion < schemaVersion) || m_checkWholeFile) {
        // A migration rewrites tables: make sure the whole file reads before writing any of it.
        // A file cut short with its log beside it is ours only when SQLite reads it whole.
        const std::string check = m_connection->execAndGet("PRAGMA quick_check").getString();
        if (check != "ok")
            throwDamaged(SQLITE_CORRUPT, check);
    }
}

void StoreDatabase::migrate(int fromVersion) {
    runMigrations(*m_connection, fromVersion);
}

void StoreDatabase::finishOpening() {
    try {
        if (m_readOnly) {
            m_connection.reset();
            openReadWrite(SQLite::OPEN_READWRITE);
            // The file must still be the one we read.
            if (m_connection->execAndGet("PRAGMA user_version").getInt() != m_foundVersion)
                throw StoreError(StoreError::Kind::openFailed, "the file changed while it was opened");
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

std::size_t StoreDatabase::expenseCount() {
    try {
        return static_cast<std::size_t>(connection().execAndGet("SELECT count(*) FROM expense").getInt64());
    } catch (const SQLite::Exception& error) {
        throwOpenError(error);
    }
}

PersistentID StoreDatabase::highestExpenseId() {
    try {
        return connection().execAndGet("SELECT coalesce(max(id), 0) FROM expense").getInt64();
    } catch (const SQLite::Exception& error) {
        throwOpenError(error);
    }
}

bool StoreDatabase::allowsConcurrentReaders() {
    if (m_path.empty())
        return false;
    try {
        return connection().execAndGet("PRAGMA journal_mode").getString() == "wal";
    } catch (const SQLite::Exception& error) {
        throwOpenError(error);
    }
}

StoreDatabase::WriteTransaction::WriteTransaction(StoreDatabase& database) : m_database(database) {
    m_database.m_failedWriteSystemError = 0;
    m_database.connection().exec("BEGIN IMMEDIATE");
}

StoreDatabase::WriteTransaction::~WriteTransaction() {
    if (m_committed)
        return;
    sqlite3* handle = m_database.connection().getHandle();
    // SQLite does not keep the system error of every failed write (a file that may grow no further
    // leaves it 0); errno still holds it here, before the rollback makes calls of its own.
    const int failedCall = errno;
    m_database.m_failedWriteSystemError = sqlite3_system_errno(handle);
    if (m_database.m_failedWriteSystemError == 0)
        m_database.m_failedWriteSystemError = failedCall;
    // A failed COMMIT may already have ended the transaction.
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

void StoreDatabase::insertExpense(const Expense& expense, std::optional<std::int64_t> import) {
    auto& insert = statement(m_insertExpense,
                             "INSERT INTO expense (id, amount, amountCents, date, note, createdAt, category, "
                             "import) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, static_cast<std::int64_t>(expense.persistentModelID()));
    insert.bind(2, expense.amount());
    if (const auto cents = expense.amountCents())
        insert.bind(3, static_cast<std::int64_t>(*cents));
    else
        insert.bind(3);
    insert.bind(4, expense.date().seconds);
    insert.bind(5, std::string(expense.note()));
    insert.bind(6, expense.createdAt().seconds);
    if (expense.category())
        insert.bind(7, static_cast<std::int64_t>(expense.category()->persistentModelID()));
    else
        insert.bind(7);
    if (import)
        insert.bind(8, *import);
    else
        insert.bind(8);
    insert.exec();
}

void StoreDatabase::fillAmountCents(PersistentID id, std::int64_t cents) {
    auto& fill =
        statement(m_fillAmountCents, "UPDATE expense SET amountCents = ?1 WHERE id = ?2 AND amountCents IS NULL");
    fill.bind(1, static_cast<std::int64_t>(cents));
    fill.bind(2, static_cast<std::int64_t>(id));
    fill.exec();
}

void StoreDatabase::updateExpense(const Expense& expense) {
    auto& update =
        statement(m_updateExpense, "UPDATE expense SET amount = ?, amountCents = ?, date = ?, note = ?, "
                                   "category = ? WHERE id = ?");
    update.bind(1, expense.amount());
    if (const auto cents = expense.amountCents())
        update.bind(2, static_cast<std::int64_t>(*cents));
    else
        update.bind(2);
    update.bind(3, expense.date().seconds);
    update.bind(4, std::string(expense.note()));
    if (expense.category())
        update.bind(5, static_cast<std::int64_t>(expense.category()->persistentModelID()));
    else
        update.bind(5);
    update.bind(6, static_cast<std::int64_t>(expense.persistentModelID()));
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

std::string StoreDatabase::identity() {
    if (!m_connection)
        return {};
    try {
        SQLite::Statement query(connection(), "SELECT uuid FROM storeIdentity WHERE id = 1");
        if (query.executeStep())
            return query.getColumn(0).getString();
    } catch (const SQLite::Exception&) {
    }
    return {};
}

std::string StoreDatabase::identityOf(const std::filesystem::path& file) {
    try {
        SQLite::Database other(file.string(), SQLite::OPEN_READONLY | kConnectionFlags);
        other.exec("PRAGMA query_only = 1");
        SQLite::Statement query(other, "SELECT uuid FROM storeIdentity WHERE id = 1");
        if (query.executeStep())
            return query.getColumn(0).getString();
    } catch (const std::exception&) {
    }
    return {};
}

std::string StoreDatabase::renewIdentity() {
    if (m_readOnly || !m_connection)
        return identity();
    try {
        connection().exec("INSERT OR REPLACE INTO storeIdentity (id, uuid) VALUES (1, lower(hex(randomblob(16))))");
    } catch (const SQLite::Exception&) {
    }
    return identity();
}

void StoreDatabase::deleteEverything() {
    // Expenses first: deleting categories they still name would clear each link one by one.
    connection().exec("DELETE FROM expense");
    connection().exec("DELETE FROM category");
}

void StoreDatabase::refuseWrites(bool refuse) {
    // Setting an authorizer expires every prepared statement, so the cached ones are prepared
    // again, under the new rule, when next run.
    sqlite3_set_authorizer(connection().getHandle(), refuse ? denyWrites : nullptr, nullptr);
}

} // namespace purslet
