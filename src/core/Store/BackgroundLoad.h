#pragma once

#include "Models/Category.h"
#include "Store/StoreError.h"
#include "Support/Date.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace SQLite {
class Database;
}

namespace purslet {

// One expense row as the store holds it, read away from the interface thread: plain values
// (no record, which only the interface thread may make), amountCents absent on legacy rows.
struct ExpenseRow {
    PersistentID id = 0;
    double amount = 0;
    std::int64_t amountCents = 0;
    double date = 0;
    double createdAt = 0;
    PersistentID category = 0;
    bool hasAmountCents = false;
    std::string note;
};

// The expense rows a launch did not read before its first frame, on a read-only connection of
// its own whose read transaction is opened at once, so it sees the store exactly as the first
// read did, whatever the interface saves meanwhile. Read on a worker thread (or on the caller's,
// when waited for before the worker was started) in three parts, each handed over as soon as it
// is read: the number of rows per category; the rows of [nearFrom, firstFrom) (the months the
// first screens show next, through the date index); every other row outside [firstFrom,
// firstTo). Rows come sorted newest first (equal dates by id), the context's order.
//
// The worker touches nothing but this object and its own connection.
class BackgroundLoad {
  public:
    // Opens the connection and its read transaction. Throws SQLite::Exception.
    BackgroundLoad(const std::filesystem::path& file, Date nearFrom, Date firstFrom, Date firstTo,
                   PersistentID highestId);
    ~BackgroundLoad();
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;

    // Starts reading on the worker thread (again: nothing).
    void start();
    // Called on the worker thread once the rows are ready (or the read failed); replaces the
    // previous one. Pass an empty function to stop being called.
    void setWakeup(std::function<void()> wakeup);
    struct Part {
        std::vector<std::pair<PersistentID, std::size_t>> counts; // the first part only
        std::vector<ExpenseRow> rows;
        bool last = false;
    };
    // True once a part is ready (or the read failed): take() then returns at once.
    [[nodiscard]] bool isReady() const;
    // Waits for the next part (reading everything here when the worker was never started) and
    // hands it over; a failed read throws the StoreError that says why.
    [[nodiscard]] Part take();

  private:
    void read();
    void publish(Part part);

    std::unique_ptr<SQLite::Database> m_connection;
    double m_nearFrom;
    double m_firstFrom;
    double m_firstTo;
    PersistentID m_highestId;

    mutable std::mutex m_mutex;
    std::condition_variable m_readyChanged;
    std::function<void()> m_wakeup;
    bool m_started = false;
    std::vector<Part> m_parts;
    std::optional<StoreError> m_error;
    std::thread m_worker;
};

} // namespace purslet
