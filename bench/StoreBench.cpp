// Opening and saving the store, each beside the same work done with the bare SQLite C interface.

#include "BenchSizes.h"
#include "BenchStores.h"

#include "Models/Expense.h"
#include "Store/ListOrder.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Support/Clock.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace purslet;
namespace fs = std::filesystem;

constexpr std::size_t kCategories = 8;

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

// A private copy of a cached store, for benchmarks that write.
fs::path copyOf(std::size_t expenses, const std::string& name) {
    const auto target = bench::scratchDirectory() / name;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path side = target;
        side += suffix;
        fs::remove(side);
    }
    fs::copy_file(bench::cachedStoreFile(expenses, kCategories), target);
    return target;
}

// Heap bytes of the notes that do not fit in the string itself.
std::size_t noteHeapBytes(const ModelContext& context) {
    std::size_t bytes = 0;
    for (const auto& expense : context.expenses()) {
        bytes += expense->noteHeapBytes();
    }
    return bytes;
}

// A private copy of a cached store opened once as the app opens it, so its old records have their
// cents (the background load writes them): the benchmarks of a store opened before.
fs::path migratedCopyOf(std::size_t expenses, const std::string& name) {
    const fs::path file = copyOf(expenses, name);
    auto container = ModelContainer::open(file, ModelContainer::firstScreenWindow(Clock::now()));
    container->mainContext().finishLoading();
    return file;
}

// The heap a block of `bytes` takes with glibc's malloc on a 64-bit target: its size word,
// rounded up to 16 bytes, 32 at least (0 for no block).
std::size_t heapBlockBytes(std::size_t bytes) {
    if (bytes == 0)
        return 0;
    return std::max<std::size_t>(32, (bytes + sizeof(std::size_t) + 15) & ~std::size_t{15});
}

// The process's peak resident memory so far, in megabytes.
double peakRssMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_StoreLoad(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto& file = bench::cachedStoreFile(count, kCategories);
    double perExpense = 0;
    double perExpenseBeyondNotes = 0;
    for (auto _ : state) {
        const auto heapBefore = mallinfo2().uordblks;
        const auto sqliteBefore = sqlite3_memory_used();
        auto container = ModelContainer::open(file);
        benchmark::DoNotOptimize(container->mainContext().expenses().size());
        state.PauseTiming();
        if (container->mainContext().expenses().size() != count)
            state.SkipWithError("wrong number of records");
        // SQLite's page cache is the connection's, not the records'.
        const auto records = static_cast<double>(mallinfo2().uordblks - heapBefore) -
                             static_cast<double>(sqlite3_memory_used() - sqliteBefore);
        perExpense = records / static_cast<double>(count);
        perExpenseBeyondNotes = (records - static_cast<double>(noteHeapBytes(container->mainContext()))) /
                                static_cast<double>(count);
        container.reset();
        state.ResumeTiming();
    }
    state.counters["bytesPerExpense"] = perExpense;
    state.counters["bytesPerExpenseBeyondNotes"] = perExpenseBeyondNotes;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_StoreLoad)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening as the app does: the newest month read before the first frame (the timed part), then
// the rest merged as the background load merges it; memory counted once everything is in.
void BM_StoreOpenFirstScreen(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const fs::path file = migratedCopyOf(count, "first-screen.sqlite");
    double perExpenseBeyondNotes = 0;
    double restMs = 0;
    for (auto _ : state) {
        // Not timed: with the background load's threads, glibc walks several arenas here.
        state.PauseTiming();
        const auto heapBefore = mallinfo2().uordblks;
        const auto sqliteBefore = sqlite3_memory_used();
        state.ResumeTiming();
        auto container = ModelContainer::open(file, ModelContainer::firstScreenWindow(Clock::now()));
        benchmark::DoNotOptimize(container->mainContext().expenseCount());
        state.PauseTiming();
        const auto restStart = std::chrono::steady_clock::now();
        container->mainContext().finishLoading();
        restMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - restStart).count();
        if (container->mainContext().expenses().size() != count)
            state.SkipWithError("wrong number of records");
        const auto records = static_cast<double>(mallinfo2().uordblks - heapBefore) -
                             static_cast<double>(sqlite3_memory_used() - sqliteBefore);
        perExpenseBeyondNotes = (records - static_cast<double>(noteHeapBytes(container->mainContext()))) /
                                static_cast<double>(count);
        container.reset();
        state.ResumeTiming();
    }
    state.counters["restMs"] = restMs;
    state.counters["bytesPerExpenseBeyondNotes"] = perExpenseBeyondNotes;
}
BENCHMARK(BM_StoreOpenFirstScreen)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening as the app does, until everything is in: the first screen's months read at open, then
// the rest read by the background load and merged a part at a time in slices of the interface's
// budget, waiting for the worker in between. Memory: the heap the store holds once loaded per
// expense, beside what its records themselves take (their blocks, their notes' heap bytes and
// their slot in the list): every buffer of the load is given back, so the two match.
void BM_StoreLoadAll(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const fs::path file = migratedCopyOf(count, "load-all.sqlite");
    double perExpense = 0;
    double recordsPerExpense = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto heapBefore = mallinfo2().uordblks;
        const auto sqliteBefore = sqlite3_memory_used();
        state.ResumeTiming();
        auto container = ModelContainer::open(file, ModelContainer::firstScreenWindow(Clock::now()));
        ModelContext& context = container->mainContext();
        std::mutex mutex;
        std::condition_variable woken;
        bool ready = false;
        context.startBackgroundLoad([&] {
            {
                const std::lock_guard lock(mutex);
                ready = true;
            }
            woken.notify_one();
        });
        while (!context.mergeLoaded(std::chrono::microseconds(4000))) {
            if (context.hasRowsToMerge())
                continue;
            std::unique_lock lock(mutex);
            woken.wait(lock, [&] { return ready; });
            ready = false;
        }
        state.PauseTiming();
        context.startBackgroundLoad({});
        if (context.expenses().size() != count)
            state.SkipWithError("wrong number of records");
        const auto held = static_cast<double>(mallinfo2().uordblks - heapBefore) -
                          static_cast<double>(sqlite3_memory_used() - sqliteBefore);
        double records = 0;
        for (const ExpenseRef& expense : context.expenses())
            records += static_cast<double>(malloc_usable_size(expense.get()) + sizeof(void*) +
                                           heapBlockBytes(expense->noteHeapBytes()) + sizeof(ExpenseRef));
        perExpense = held / static_cast<double>(count);
        recordsPerExpense = records / static_cast<double>(count);
        container.reset();
        state.ResumeTiming();
    }
    state.counters["bytesPerExpense"] = perExpense;
    state.counters["recordBytesPerExpense"] = recordsPerExpense;
    state.counters["peakRssMB"] = peakRssMB();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_StoreLoadAll)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The one sort into list order, on records in id order as a store is read, against std::sort of
// the same records: the run of records entered in date order is kept, so only the few booked on
// another day are sorted, and the records themselves are moved once.
std::vector<ExpenseRef> recordsInIdOrder(std::size_t count) {
    auto container = ModelContainer::open(bench::cachedStoreFile(count, kCategories));
    const auto listed = container->mainContext().expenses();
    std::vector<ExpenseRef> records(listed.begin(), listed.end());
    std::sort(records.begin(), records.end(), [](const ExpenseRef& a, const ExpenseRef& b) {
        return a->persistentModelID() < b->persistentModelID();
    });
    return records; // the records outlive their context, detached
}

void BM_ListOrder(benchmark::State& state) {
    const std::vector<ExpenseRef> read = recordsInIdOrder(static_cast<std::size_t>(state.range(0)));
    std::vector<ExpenseRef> records;
    for (auto _ : state) {
        state.PauseTiming();
        records = read;
        state.ResumeTiming();
        putInListOrder(records);
        benchmark::DoNotOptimize(records.front());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * read.size()));
}
BENCHMARK(BM_ListOrder)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_StdSortListOrder(benchmark::State& state) {
    const std::vector<ExpenseRef> read = recordsInIdOrder(static_cast<std::size_t>(state.range(0)));
    std::vector<ExpenseRef> records;
    for (auto _ : state) {
        state.PauseTiming();
        records = read;
        state.ResumeTiming();
        std::sort(records.begin(), records.end(), ExpenseBefore{});
        benchmark::DoNotOptimize(records.front());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * read.size()));
}
BENCHMARK(BM_Baseline_StdSortListOrder)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for opening: a connection and every row read into locals.
void BM_Baseline_SqliteRead(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto& file = bench::cachedStoreFile(count, kCategories);
    for (auto _ : state) {
        sqlite3* db = nullptr;
        check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
        for (const char* sql :
             {"SELECT id, name, emoji, colorHex, sortOrder, createdAt, localizationKey FROM category",
              "SELECT id, amount, amountCents, date, note, createdAt, category FROM expense"}) {
            sqlite3_stmt* statement = nullptr;
            check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db);
            std::size_t rows = 0;
            while (sqlite3_step(statement) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
                benchmark::DoNotOptimize(sqlite3_column_double(statement, 1));
                benchmark::DoNotOptimize(sqlite3_column_type(statement, 2));
                benchmark::DoNotOptimize(sqlite3_column_int64(statement, 2));
                benchmark::DoNotOptimize(sqlite3_column_double(statement, 3));
                benchmark::DoNotOptimize(sqlite3_column_text(statement, 4));
                benchmark::DoNotOptimize(sqlite3_column_bytes(statement, 4));
                benchmark::DoNotOptimize(sqlite3_column_double(statement, 5));
                benchmark::DoNotOptimize(sqlite3_column_int64(statement, 6));
                ++rows;
            }
            benchmark::DoNotOptimize(rows);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_Baseline_SqliteRead)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first expense entered after a store was loaded whole, into the context (the save aside):
// the newest goes at the front of the list, which has room left there and behind, so it costs
// no move of the list nor a larger array, however large the store.
void BM_FirstExpenseAfterLoad(benchmark::State& state) {
    const auto file = copyOf(static_cast<std::size_t>(state.range(0)), "first-after-load.sqlite");
    for (auto _ : state) {
        state.PauseTiming();
        auto container = ModelContainer::open(file);
        auto& context = container->mainContext();
        ExpenseRef expense = makeExpense(12.5, Date(1.9e9), "coffee with Anna", context.categories().front(),
                                         Date(1.9e9));
        state.ResumeTiming();
        context.insert(expense);
        state.PauseTiming();
        container.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstExpenseAfterLoad)
    ->Apply(bench::atStoreSizes)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(5);

// One new expense saved durably into the store, as the add form does it.
void BM_SaveOneExpense(benchmark::State& state) {
    const auto file = copyOf(static_cast<std::size_t>(state.range(0)), "save-one.sqlite");
    auto container = ModelContainer::open(file);
    auto& context = container->mainContext();
    const auto category = context.categories().front();
    double date = 1735689600.0;
    for (auto _ : state) {
        context.insert(makeExpense(12.5, Date(date), "coffee with Anna", category, Date(date)));
        context.save();
        date += 60;
    }
}
BENCHMARK(BM_SaveOneExpense)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same, then the expense list read again as the screens do after every save.
void BM_SaveOneExpenseAndReadList(benchmark::State& state) {
    const auto file = copyOf(static_cast<std::size_t>(state.range(0)), "save-one-read.sqlite");
    auto container = ModelContainer::open(file);
    auto& context = container->mainContext();
    const auto category = context.categories().front();
    double date = 1735689600.0;
    for (auto _ : state) {
        context.insert(makeExpense(12.5, Date(date), "coffee with Anna", category, Date(date)));
        context.save();
        benchmark::DoNotOptimize(context.expenses().front());
        date += 60;
    }
}
BENCHMARK(BM_SaveOneExpenseAndReadList)
    ->Apply(bench::atStoreSizes)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The floor for a durable save: one prepared insert in its own transaction, WAL, synchronous=FULL.
void BM_Baseline_SqliteInsertCommit(benchmark::State& state) {
    const auto file = copyOf(static_cast<std::size_t>(state.range(0)), "baseline-insert.sqlite");
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_int64 id = 0;
    {
        sqlite3_stmt* max = nullptr;
        check(sqlite3_prepare_v2(db, "SELECT max(id) FROM expense", -1, &max, nullptr), db);
        check(sqlite3_step(max), db);
        id = sqlite3_column_int64(max, 0);
        sqlite3_finalize(max);
    }
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO expense (id, amount, amountCents, date, note, createdAt, category) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)",
                             -1, &insert, nullptr),
          db);
    double date = 1735689600.0;
    for (auto _ : state) {
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
        sqlite3_bind_int64(insert, 1, ++id);
        sqlite3_bind_double(insert, 2, 12.5);
        sqlite3_bind_int64(insert, 3, 1250);
        sqlite3_bind_double(insert, 4, date);
        sqlite3_bind_text(insert, 5, "coffee with Anna", -1, SQLITE_STATIC);
        sqlite3_bind_double(insert, 6, date);
        sqlite3_bind_int64(insert, 7, 1);
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        date += 60;
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}
BENCHMARK(BM_Baseline_SqliteInsertCommit)
    ->Apply(bench::atStoreSizes)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
