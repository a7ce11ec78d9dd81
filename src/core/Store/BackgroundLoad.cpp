#include "Store/BackgroundLoad.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>

namespace purslet {

namespace {

// The rows outside [?1, ?2) up to the highest id read first: exactly those the first read's
// "date >= ?1 AND date < ?2" left out, NULL and text dates included.
constexpr const char* kRestQuery =
    "SELECT id, amount, amountCents, date, note, createdAt, category FROM expense "
    "WHERE id <= ?3 AND NOT coalesce(date >= ?1 AND date < ?2, 0)";

} // namespace

BackgroundLoad::BackgroundLoad(const std::filesystem::path& file, Date firstFrom, Date firstTo,
                               PersistentID highestId)
    : m_firstFrom(firstFrom.seconds), m_firstTo(firstTo.seconds), m_highestId(highestId) {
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
    return m_ready;
}

std::vector<ExpenseRow> BackgroundLoad::take() {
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
    m_readyChanged.wait(lock, [this] { return m_ready; });
    if (m_error)
        throw *m_error;
    return std::move(m_rows);
}

void BackgroundLoad::read() {
    std::vector<ExpenseRow> rows;
    std::optional<StoreError> error;
    sqlite3* handle = m_connection->getHandle();
    try {
        sqlite3_stmt* raw = nullptr;
        const int prepared = sqlite3_prepare_v2(handle, kRestQuery, -1, &raw, nullptr);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> query(raw, sqlite3_finalize);
        if (prepared != SQLITE_OK)
            throw SQLite::Exception(handle, prepared);
        sqlite3_stmt* row = query.get();
        sqlite3_bind_double(row, 1, m_firstFrom);
        sqlite3_bind_double(row, 2, m_firstTo);
        sqlite3_bind_int64(row, 3, m_highestId);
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
            throw SQLite::Exception(handle, rc);
        // Newest first, equal dates by id: the context's list order.
        std::sort(rows.begin(), rows.end(), [](const ExpenseRow& a, const ExpenseRow& b) {
            if (a.date != b.date)
                return a.date > b.date;
            return a.id < b.id;
        });
    } catch (const SQLite::Exception& failure) {
        rows.clear();
        const int code = failure.getExtendedErrorCode();
        const StoreError::Cause cause = StoreError::causeOf(code, sqlite3_system_errno(handle));
        error = StoreError(cause == StoreError::Cause::damaged ? StoreError::Kind::notADatabase
                                                               : StoreError::Kind::openFailed,
                           cause, failure.what());
    }
    // The snapshot is no longer needed: let the log be checkpointed past it.
    sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);

    {
        // Called under the lock: once setWakeup() returns, the previous function is not running.
        std::lock_guard lock(m_mutex);
        m_rows = std::move(rows);
        m_error = std::move(error);
        m_ready = true;
        if (m_wakeup)
            m_wakeup();
    }
    m_readyChanged.notify_all();
}

} // namespace purslet
