#include "Store/BackgroundLoad.h"

#include "Store/ListOrder.h"
#include "Store/StoreDatabase.h"
#include "Store/StoredExpense.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <limits>
#include <string>
#include <system_error>

namespace purslet {

namespace {

// Rows handed over at a time: enough that a part costs little to hand over, few enough that the
// interface merges one within a slice of a frame.
constexpr std::size_t kPartRows = 16384;
// Rows given their cents per write transaction: a save of the interface waits for one at most.
constexpr std::size_t kCentsPerTransaction = 4096;

std::string selectWhere(const char* condition) {
    return std::string(kSelectExpenses) + " WHERE " + condition;
}

// Two readers where a core is left for each beside the interface thread.
std::size_t readerCount() {
    return std::thread::hardware_concurrency() >= 3 ? 2 : 1;
}

} // namespace

struct BackgroundLoad::Reader {
    std::unique_ptr<SQLite::Database> connection;
    PersistentID snapshotHighestId = 0; // the highest id its snapshot holds
    std::vector<std::pair<PersistentID, std::int64_t>> filled; // rows given their cents in records
};

BackgroundLoad::BackgroundLoad(const std::filesystem::path& file, Date nearFrom, Date firstFrom, Date firstTo,
                               PersistentID highestId)
    : m_file(file), m_nearFrom(nearFrom.seconds), m_firstFrom(firstFrom.seconds), m_firstTo(firstTo.seconds),
      m_highestId(highestId) {}

BackgroundLoad::~BackgroundLoad() {
    {
        std::lock_guard lock(m_mutex);
        m_wakeup = nullptr;
        m_stopping = true;
        // Only readers opened whole are listed; the worker lists them under this lock.
        for (const auto& reader : m_readers)
            sqlite3_interrupt(reader->connection->getHandle());
    }
    m_readyChanged.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void BackgroundLoad::startWorker() {
    if (m_worker.joinable() || m_snapshotsTaken)
        return;
    try {
        m_worker = std::thread([this] { work(); });
    } catch (const std::system_error& error) {
        // No thread for it: the rest cannot be read, as when its connections fail to open.
        m_snapshotsTaken = true;
        if (!m_error)
            m_error.emplace(StoreError::Kind::openFailed, StoreError::Cause::other, error.what());
    }
}

void BackgroundLoad::openReaders() {
    for (std::size_t i = 0; i < readerCount() && !m_stopping; ++i) {
        auto reader = std::make_unique<Reader>();
        reader->connection =
            std::make_unique<SQLite::Database>(m_file.string(), SQLite::OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        reader->connection->setBusyTimeout(2000);
        // The snapshot is taken by the first read inside the transaction, before anything is
        // saved (writers wait for awaitSnapshots()): every reader sees the store the first read
        // saw.
        reader->connection->exec("BEGIN");
        // Two subqueries: SQLite answers a lone min() or max() from the end of the table.
        SQLite::Statement bounds(*reader->connection, "SELECT coalesce((SELECT min(id) FROM expense), 0), "
                                                      "coalesce((SELECT max(id) FROM expense), 0)");
        bounds.executeStep();
        if (i == 0)
            m_lowestId = bounds.getColumn(0).getInt64();
        reader->snapshotHighestId = bounds.getColumn(1).getInt64();
        std::lock_guard lock(m_mutex);
        m_readers.push_back(std::move(reader));
    }
}

void BackgroundLoad::work() {
    std::exception_ptr failed;
    try {
        openReaders();
    } catch (...) {
        failed = std::current_exception();
    }
    {
        std::unique_lock lock(m_mutex);
        m_snapshotsTaken = true;
        m_readyChanged.notify_all();
        if (!failed) {
            m_readyChanged.wait(lock, [this] { return m_started || m_stopping.load(); });
            if (m_stopping)
                return;
        }
    }
    if (failed) {
        fail(failed);
        return;
    }
    run();
}

void BackgroundLoad::start() {
    {
        std::lock_guard lock(m_mutex);
        if (m_started)
            return;
        m_started = true;
        startWorker();
    }
    m_readyChanged.notify_all();
}

void BackgroundLoad::awaitSnapshots() {
    std::unique_lock lock(m_mutex);
    startWorker();
    m_readyChanged.wait(lock, [this] { return m_snapshotsTaken; });
}

void BackgroundLoad::setWakeup(std::function<void()> wakeup) {
    std::lock_guard lock(m_mutex);
    m_wakeup = std::move(wakeup);
}

bool BackgroundLoad::hasNext() const {
    if (m_error || m_counts)
        return true;
    return m_countsTaken && (!m_parts.empty() || (m_firstDone && !m_later.empty()));
}

bool BackgroundLoad::isReady() const {
    std::lock_guard lock(m_mutex);
    return hasNext();
}

BackgroundLoad::Part BackgroundLoad::take() {
    start();
    std::unique_lock lock(m_mutex);
    m_readyChanged.wait(lock, [this] { return hasNext(); });
    if (m_error)
        throw *m_error;
    if (m_counts) {
        Part counts = std::move(*m_counts);
        m_counts.reset();
        m_countsTaken = true;
        return counts;
    }
    std::deque<Part>& from = m_parts.empty() ? m_later : m_parts;
    Part part = std::move(from.front());
    from.pop_front();
    if (part.last) {
        std::deque<Part>().swap(m_parts);
        std::deque<Part>().swap(m_later);
    }
    return part;
}

void BackgroundLoad::publish(Part part, bool later) {
    {
        // Called under the lock: once setWakeup() returns, the previous function is not running.
        std::lock_guard lock(m_mutex);
        (later ? m_later : m_parts).push_back(std::move(part));
        if (hasNext() && m_wakeup)
            m_wakeup();
    }
    m_readyChanged.notify_all();
}

void BackgroundLoad::publishCounts(Part counts) {
    {
        std::lock_guard lock(m_mutex);
        m_counts = std::move(counts);
        if (m_wakeup)
            m_wakeup();
    }
    m_readyChanged.notify_all();
}

BackgroundLoad::Part BackgroundLoad::readCounts(Reader& reader) const {
    // The snapshot holds no row past the highest id the first read saw (nothing is saved before
    // the readers open), so the count reads the category index alone, without the row id of
    // each entry; should it hold more, those are left out.
    const bool beyond = reader.snapshotHighestId > m_highestId;
    SQLite::Statement query(*reader.connection, beyond ? "SELECT category, count(*) FROM expense WHERE id <= ?1 "
                                                         "GROUP BY category"
                                                       : "SELECT category, count(*) FROM expense GROUP BY category");
    if (beyond)
        query.bind(1, static_cast<std::int64_t>(m_highestId));
    Part counts;
    while (query.executeStep())
        counts.counts.emplace_back(query.getColumn(0).getInt64(),
                                   static_cast<std::size_t>(query.getColumn(1).getInt64()));
    std::sort(counts.counts.begin(), counts.counts.end());
    return counts;
}

void BackgroundLoad::fail(const std::exception_ptr& failure) {
    std::optional<StoreError> error;
    try {
        std::rethrow_exception(failure);
    } catch (const SQLite::Exception& sqlite) {
        const int systemError =
            m_readers.empty() ? 0 : sqlite3_system_errno(m_readers.front()->connection->getHandle());
        const StoreError::Cause cause = StoreError::causeOf(sqlite.getExtendedErrorCode(), systemError);
        error.emplace(cause == StoreError::Cause::damaged ? StoreError::Kind::notADatabase
                                                          : StoreError::Kind::openFailed,
                      cause, sqlite.what());
    } catch (const StoreError& store) {
        error = store;
    } catch (const std::exception& other) {
        error.emplace(StoreError::Kind::openFailed, StoreError::Cause::other, other.what());
    }
    {
        std::lock_guard lock(m_mutex);
        if (!m_error)
            m_error = std::move(error);
        if (m_wakeup)
            m_wakeup();
    }
    m_readyChanged.notify_all();
}

// Reads the rows outside [nearFrom, firstTo) with fromId <= id <= toId, newest ids first, and
// hands them over a part at a time.
void BackgroundLoad::readRest(Reader& reader, std::int64_t fromId, std::int64_t toId, bool later) {
    SQLite::Statement query(*reader.connection,
                            selectWhere("id >= ?4 AND id <= ?3 AND NOT coalesce(date >= ?1 AND date < ?2, 0) "
                                        "ORDER BY id DESC"));
    query.bind(1, m_nearFrom);
    query.bind(2, m_firstTo);
    query.bind(3, static_cast<std::int64_t>(toId));
    query.bind(4, static_cast<std::int64_t>(fromId));
    Part part;
    const auto handOver = [&] {
        // Oldest ids first, as a read in id order gives them: then into list order.
        std::reverse(part.records.begin(), part.records.end());
        std::reverse(part.categories.begin(), part.categories.end());
        putInListOrder(part.records, part.categories);
        publish(std::move(part), later);
        part = Part();
    };
    readExpenseRows(query, [&](const StoredExpense& row) {
        if (part.records.empty()) {
            part.records.reserve(kPartRows);
            part.categories.reserve(kPartRows);
        }
        ExpenseRef record = row.record(true);
        if (!row.amountCents && record->amountCents())
            reader.filled.emplace_back(row.id, *record->amountCents());
        part.records.push_back(std::move(record));
        part.categories.push_back(row.category);
        if (part.records.size() == kPartRows)
            handOver();
    });
    if (!part.records.empty())
        handOver();
}

void BackgroundLoad::run() {
    Reader& first = *m_readers.front();
    SQLite::Database& connection = *first.connection;
    std::vector<FilledCents> filledFirst;
    // The ids split in two, each part read by a connection of its own, both at once. The second
    // reader counts the rows per category first (no part is handed over before the counts) and
    // then reads the older ids, a little fewer of them: its parts wait for the first reader's
    // and are merged after them.
    std::int64_t split = m_highestId;
    std::thread second;
    std::exception_ptr secondFailed;
    struct JoinSecond {
        std::thread& thread;
        ~JoinSecond() {
            if (thread.joinable())
                thread.join();
        }
    } joinSecond{second};
    try {
        if (m_readers.size() > 1 && m_highestId > m_lowestId) {
            split = m_lowestId + (m_highestId - m_lowestId) * 9 / 20;
            second = std::thread([this, split, &secondFailed] {
                try {
                    publishCounts(readCounts(*m_readers[1]));
                    readRest(*m_readers[1], std::numeric_limits<std::int64_t>::min(), split, true);
                } catch (...) {
                    secondFailed = std::current_exception();
                }
            });
        }
        if (!second.joinable())
            publishCounts(readCounts(first));

        Part near;
        near.near = true;
        {
            SQLite::Statement query(connection, selectWhere("date >= ?1 AND date < ?2 AND id <= ?3"));
            query.bind(1, m_nearFrom);
            query.bind(2, m_firstFrom);
            query.bind(3, static_cast<std::int64_t>(m_highestId));
            readExpenseRows(query, [&](const StoredExpense& row) {
                ExpenseRef record = row.record(true);
                if (!row.amountCents && record->amountCents())
                    first.filled.emplace_back(row.id, *record->amountCents());
                near.records.push_back(std::move(record));
                near.categories.push_back(row.category);
            });
        }
        putInListOrder(near.records, near.categories);
        publish(std::move(near));

        std::exception_ptr firstFailed;
        try {
            readRest(first, second.joinable() ? split + 1 : std::numeric_limits<std::int64_t>::min(),
                     m_highestId, false);
        } catch (...) {
            firstFailed = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            m_firstDone = true;
            if (hasNext() && m_wakeup)
                m_wakeup();
        }
        m_readyChanged.notify_all();
        if (second.joinable())
            second.join();
        if (firstFailed)
            std::rethrow_exception(firstFailed);
        if (secondFailed)
            std::rethrow_exception(secondFailed);

        // The rows read before the first frame that have no cents yet.
        {
            SQLite::Statement query(connection, "SELECT id, amount, date FROM expense WHERE id <= ?3 AND "
                                                "amountCents IS NULL AND date >= ?1 AND date < ?2");
            query.bind(1, m_firstFrom);
            query.bind(2, m_firstTo);
            query.bind(3, static_cast<std::int64_t>(m_highestId));
            while (query.executeStep()) {
                if (const auto cents = centsFromAmount(query.getColumn(1).getDouble()))
                    filledFirst.push_back({query.getColumn(0).getInt64(), Date(query.getColumn(2).getDouble()),
                                           *cents});
            }
        }
    } catch (...) {
        // The second reader stops at its next row and is joined before its connection is used.
        if (second.joinable()) {
            sqlite3_interrupt(m_readers[1]->connection->getHandle());
            second.join();
        }
        fail(std::current_exception());
        for (const auto& reader : m_readers)
            sqlite3_exec(reader->connection->getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    // The snapshots are no longer needed: let the log be checkpointed past them.
    for (const auto& reader : m_readers)
        sqlite3_exec(reader->connection->getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);

    std::vector<std::pair<PersistentID, std::int64_t>> cents;
    for (const FilledCents& row : filledFirst)
        cents.emplace_back(row.id, row.cents);
    for (const auto& reader : m_readers) {
        cents.insert(cents.end(), reader->filled.begin(), reader->filled.end());
        std::vector<std::pair<PersistentID, std::int64_t>>().swap(reader->filled);
    }
    Part last;
    last.last = true;
    if (!cents.empty()) {
        try {
            migrate(std::move(cents));
        } catch (...) {
            // Left for the next launch; the records read before the first frame are given
            // theirs by the interface's own migration instead.
            filledFirst.clear();
        }
    }
    last.filledFirst = std::move(filledFirst);
    publish(std::move(last), true);
}

void BackgroundLoad::migrate(std::vector<std::pair<PersistentID, std::int64_t>> cents) {
    std::unique_ptr<StoreDatabase> writer = StoreDatabase::openWriter(m_file);
    for (std::size_t from = 0; from < cents.size(); from += kCentsPerTransaction) {
        if (m_stopping)
            throw std::runtime_error("stopped");
        StoreDatabase::WriteTransaction transaction(*writer);
        const std::size_t to = std::min(cents.size(), from + kCentsPerTransaction);
        for (std::size_t i = from; i < to; ++i)
            writer->fillAmountCents(cents[i].first, cents[i].second);
        transaction.commit();
    }
}

} // namespace purslet
