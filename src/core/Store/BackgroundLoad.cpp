#include "Store/BackgroundLoad.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>

namespace purslet {

namespace {

// The rows up to the highest id read at open in [?1, ?2), through the date index.
constexpr const char* kNearQuery =
    "SELECT id, amount, amountCents, date, note, createdAt, category FROM expense "
    "WHERE date >= ?1 AND date < ?2 AND id <= ?3";
// The rows outside [?1, ?2) up to that id: exactly those "date >= ?1 AND date < ?2" leaves out,
// NULL and text dates included.
constexpr const char* kRestQuery =
    "SELECT id, amount, amountCents, date, note, createdAt, category FROM expense "
    "WHERE id <= ?3 AND NOT coalesce(date >= ?1 AND date < ?2, 0)";

struct Statement {
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> handle{nullptr, sqlite3_finalize};
    Statement(sqlite3* db, const char* sql) {
        sqlite3_stmt* raw = nullptr;
        const int prepared = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
        handle.reset(raw);
        if (prepared != SQLITE_OK)
            throw SQLite::Exception(db, prepared);
    }
};

std::vector<ExpenseRow> readRows(sqlite3* db, const char* sql, double from, double to, PersistentID highest) {
    Statement query(db, sql);
    sqlite3_stmt* row = query.handle.get();
    sqlite3_bind_double(row, 1, from);
    sqlite3_bind_double(row, 2, to);
    sqlite3_bind_int64(row, 3, highest);
    std::vector<ExpenseRow> rows;
    int rc;
    while ((rc = sqlite3_step(row)) == SQLITE_ROW) {
        ExpenseRow& out = rows.emplace_back();
        out.id = sqlite3_column_int64(row, 0);
        out.amount = sqlite3_column_double(row, 1);
        out.hasAmountCents = sqlite3_column_type(row, 2) != SQLITE_NULL;
        out.amountCents = out.hasAmountCents ? sqlite3_column_int64(row, 2) : 0;
        out.date = sqlite3_column_double(row, 3);
        if (const auto* note = reinterpret_cast<const char*>(sqlite3_column_text(row, 4)))
            out.note.assign(note, static_cast<std::size_t>(sqlite3_column_bytes(row, 4)));
        out.createdAt = sqlite3_column_double(row, 5);
        out.category = sqlite3_column_int64(row, 6);
    }
    if (rc != SQLITE_DONE)
        throw SQLite::Exception(db, rc);
    // Newest first, equal dates by id: the context's list order. Rows come in id order, mostly
    // oldest first (expenses are entered when they happen): turned round, little is left to sort.
    const auto before = [](const ExpenseRow& a, const ExpenseRow& b) {
        if (a.date != b.date)
            return a.date > b.date;
        return a.id < b.id;
    };
    if (rows.size() > 1 && before(rows.front(), rows.back()) == false)
        std::reverse(rows.begin(), rows.end());
    if (!std::is_sorted(rows.begin(), rows.end(), before))
        std::stable_sort(rows.begin(), rows.end(), before);
    return rows;
}

} // namespace

BackgroundLoad::BackgroundLoad(const std::filesystem::path& file, Date nearFrom, Date firstFrom, Date firstTo,
                               PersistentID highestId)
    : m_nearFrom(nearFrom.seconds), m_firstFrom(firstFrom.seconds), m_firstTo(firstTo.seconds),
      m_highestId(highestId) {
    m_connection =
        std::make_unique<SQLite::Database>(file.string(), SQLite::OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    m_connection->setBusyTimeout(2000);
    // The snapshot is taken by the first read inside the transaction, before anything is saved.
    m_connection->exec("BEGIN");
    (void)m_connection->execAndGet("SELECT count(*) FROM sqlite_master").getInt();
}

BackgroundLoad::~BackgroundLoad() {
    {
        std::lock_guard lock(m_mutex);
        m_wakeup = nullptr;
    }
    if (m_worker.joinable()) {
        sqlite3_interrupt(m_connection->getHandle());
        m_worker.join();
    }
}

void BackgroundLoad::start() {
    std::lock_guard lock(m_mutex);
    if (m_started)
        return;
    m_started = true;
    m_worker = std::thread([this] { read(); });
}

void BackgroundLoad::setWakeup(std::function<void()> wakeup) {
    std::lock_guard lock(m_mutex);
    m_wakeup = std::move(wakeup);
}

bool BackgroundLoad::isReady() const {
    std::lock_guard lock(m_mutex);
    return !m_parts.empty() || m_error;
}

BackgroundLoad::Part BackgroundLoad::take() {
    bool readHere = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_started) {
            m_started = true;
            readHere = true;
        }
    }
    if (readHere)
        read();
    std::unique_lock lock(m_mutex);
    m_readyChanged.wait(lock, [this] { return !m_parts.empty() || m_error; });
    if (m_error)
        throw *m_error;
    Part part = std::move(m_parts.front());
    m_parts.erase(m_parts.begin());
    return part;
}

void BackgroundLoad::publish(Part part) {
    {
        // Called under the lock: once setWakeup() returns, the previous function is not running.
        std::lock_guard lock(m_mutex);
        m_parts.push_back(std::move(part));
        if (m_wakeup)
            m_wakeup();
    }
    m_readyChanged.notify_all();
}

void BackgroundLoad::read() {
    sqlite3* handle = m_connection->getHandle();
    try {
        Part counts;
        {
            Statement query(handle,
                            "SELECT category, count(*) FROM expense WHERE id <= ?1 GROUP BY category");
            sqlite3_bind_int64(query.handle.get(), 1, m_highestId);
            int rc;
            while ((rc = sqlite3_step(query.handle.get())) == SQLITE_ROW) {
                counts.counts.emplace_back(
                    sqlite3_column_int64(query.handle.get(), 0),
                    static_cast<std::size_t>(sqlite3_column_int64(query.handle.get(), 1)));
            }
            if (rc != SQLITE_DONE)
                throw SQLite::Exception(handle, rc);
        }
        std::sort(counts.counts.begin(), counts.counts.end());
        publish(std::move(counts));
        Part near;
        near.rows = readRows(handle, kNearQuery, m_nearFrom, m_firstFrom, m_highestId);
        publish(std::move(near));
        Part rest;
        rest.rows = readRows(handle, kRestQuery, m_nearFrom, m_firstTo, m_highestId);
        rest.last = true;
        publish(std::move(rest));
    } catch (const SQLite::Exception& failure) {
        const int code = failure.getExtendedErrorCode();
        const StoreError::Cause cause = StoreError::causeOf(code, sqlite3_system_errno(handle));
        {
            std::lock_guard lock(m_mutex);
            m_error = StoreError(cause == StoreError::Cause::damaged ? StoreError::Kind::notADatabase
                                                                     : StoreError::Kind::openFailed,
                                 cause, failure.what());
            if (m_wakeup)
                m_wakeup();
        }
        m_readyChanged.notify_all();
    }
    // The snapshot is no longer needed: let the log be checkpointed past it.
    sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace purslet
