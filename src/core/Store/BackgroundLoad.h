#pragma once

#include "Models/Category.h"
#include "Models/Expense.h"
#include "Store/StoreError.h"
#include "Support/Date.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

namespace purslet {

// The expense rows a launch did not read before its first frame, read on connections of their
// own whose read transactions are opened at once, so they see the store exactly as the first
// read did, whatever the interface saves meanwhile (WAL lets them read while it writes). Read on
// a worker thread, handed over in parts as soon as each is read:
//   - the number of rows per category;
//   - the rows of [nearFrom, firstFrom) (the months the first screens show next, through the
//     date index), whole;
//   - every other row outside [firstFrom, firstTo), a few thousand at a time as they are read,
//     by two connections in parallel where the machine has the cores (each half of the ids);
//   - last, nothing more, once rows stored without whole cents have been given them (below).
// The records of a part come made (in no context yet) and in the context's list order.
//
// The start-up migration of amounts runs here too: a row without amountCents gets the cents of
// its amount in its record, and in the file through a connection of the worker's own, a few
// thousand rows per transaction, so a save of the interface waits for one of them at most. A
// row changed by the interface meanwhile keeps what the interface wrote; a failed write leaves
// the rows for the next launch.
//
// The connections are opened on the worker thread, and only once they are needed: by start()
// (after the first frame), or by the first write (awaitSnapshots). Each connection reads the
// whole schema, milliseconds the first screen does not wait for, and opening them beside the
// first read would slow it down (SQLite's allocator and file locks are shared by the process).
// Their snapshots must be taken before the store changes: whoever writes to it first waits for
// awaitSnapshots(), which opens them if start() has not.
//
// The worker touches nothing but this object, its records and its own connections.
class BackgroundLoad {
  public:
    // Nothing is opened yet (see above); a failure to open the connections later is the load's
    // error (take() throws it).
    BackgroundLoad(const std::filesystem::path& file, Date nearFrom, Date firstFrom, Date firstTo,
                   PersistentID highestId);
    ~BackgroundLoad();
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;

    // A row of [firstFrom, firstTo) (read before the first frame) given its cents in the file.
    struct FilledCents {
        PersistentID id;
        Date date;
        std::int64_t cents;
    };
    struct Part {
        std::vector<std::pair<PersistentID, std::size_t>> counts; // the first part only, by id
        std::vector<ExpenseRef> records;                          // list order
        std::vector<PersistentID> categories;                     // each record's category id, or 0
        bool near = false; // the records of [nearFrom, firstFrom), all of them
        bool last = false; // nothing more comes
        std::vector<FilledCents> filledFirst; // with the last part
    };

    // Starts reading on the worker thread (again: nothing).
    void start();
    // Returns once every connection has taken its snapshot (or failed to open): from then on
    // the store may be written without the load seeing it.
    void awaitSnapshots();
    // Called on the worker thread once a part is ready (or the read failed); replaces the
    // previous one. Pass an empty function to stop being called.
    void setWakeup(std::function<void()> wakeup);
    // True once a part is ready (or the read failed): take() then returns at once.
    [[nodiscard]] bool isReady() const;
    // Waits for the next part (starting the worker if it was not) and hands it over; a failed
    // read throws the StoreError that says why.
    [[nodiscard]] Part take();

  private:
    struct Reader;
    // The worker thread: opens the readers, waits for start(), reads.
    void work();
    void startWorker(); // under m_mutex
    void openReaders();
    void run();
    // `later`: parts handed over only once the first reader is done (see m_later).
    void readRest(Reader& reader, std::int64_t fromId, std::int64_t toId, bool later);
    void migrate(std::vector<std::pair<PersistentID, std::int64_t>> cents);
    [[nodiscard]] Part readCounts(Reader& reader) const;
    void publishCounts(Part counts);
    void publish(Part part, bool later = false);
    [[nodiscard]] bool hasNext() const; // under m_mutex
    void fail(const std::exception_ptr& failure);

    std::filesystem::path m_file;
    std::vector<std::unique_ptr<Reader>> m_readers;
    double m_nearFrom;
    double m_firstFrom;
    double m_firstTo;
    PersistentID m_highestId;
    PersistentID m_lowestId = 0;
    std::atomic<bool> m_stopping{false};

    mutable std::mutex m_mutex;
    std::condition_variable m_readyChanged;
    std::function<void()> m_wakeup;
    bool m_started = false;
    bool m_snapshotsTaken = false; // or the readers failed to open
    // Parts in the order they are taken: the list order of their records, newest first. The
    // second reader's (older ids) wait in m_later until the first reader is done, so each part
    // merges after the ones before it instead of in among them.
    // The counts come first, whichever reader reads them; nothing else is taken before them.
    std::optional<Part> m_counts;
    bool m_countsTaken = false;
    std::deque<Part> m_parts;
    std::deque<Part> m_later;
    bool m_firstDone = false;
    std::optional<StoreError> m_error;
    std::thread m_worker;
};

} // namespace purslet
