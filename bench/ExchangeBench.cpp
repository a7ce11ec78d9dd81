// Data exchange in stores of 1k to 1M records: CSV export, backup writing (from the records, from
// a snapshot of their values with the cost of taking it, and as an automatic backup with the peak
// memory it adds), backup reading and restore, each
// beside a bare baseline doing the same job with the plain library (fprintf,
// nlohmann-json's tree, raw SQLite), plus the peak memory of a 100k restore measured in a
// child process.
#include "BenchSizes.h"
#include "BenchStores.h"

#include "Exchange/AutomaticBackups.h"
#include "Exchange/Backup.h"
#include "Exchange/CSVExport.h"
#include "Exchange/ExchangeSnapshot.h"
#include "Exchange/StoreBackup.h"
#include "Store/ModelContainer.h"
#include "Support/Clock.h"
#include "Support/UserSettings.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace purslet {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCategories = 8;
constexpr std::uint64_t kStoreSeed = 1;  // the store backed up, exported, and restored into
constexpr std::uint64_t kBackupSeed = 2; // the other records a restore brings in

// English texts from in-memory settings; files go to the benchmarks' scratch directory.
class ExchangeScope {
  public:
    ExchangeScope() {
        m_settings.setString("appLanguage", "en");
        UserSettings::setStandard(&m_settings);
        if (const char* tmp = std::getenv("TMPDIR"))
            m_savedTmp = tmp;
        ::setenv("TMPDIR", bench::scratchDirectory().c_str(), 1);
    }
    ~ExchangeScope() {
        if (m_savedTmp)
            ::setenv("TMPDIR", m_savedTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        UserSettings::setStandard(nullptr);
    }
    ExchangeScope(const ExchangeScope&) = delete;
    ExchangeScope& operator=(const ExchangeScope&) = delete;

  private:
    UserSettings m_settings;
    std::optional<std::string> m_savedTmp;
};

// The generator's records as the app holds them: loaded from a store file, made once per size
// and seed.
ModelContext& storeWith(std::size_t expenses, std::uint64_t seed) {
    static std::map<std::pair<std::size_t, std::uint64_t>, std::unique_ptr<ModelContainer>> stores;
    auto& slot = stores[{expenses, seed}];
    if (!slot)
        slot = ModelContainer::open(bench::cachedStoreFile(expenses, kCategories, seed));
    return slot->mainContext();
}

// A backup file of the other records.
const fs::path& backupFileOf(std::size_t expenses) {
    return bench::cachedBackupFile(expenses, kBackupSeed);
}

fs::path freshStoreCopy(std::size_t expenses) {
    const fs::path copy = bench::scratchDirectory() / "restore-target.sqlite";
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(copy.string() + suffix);
    fs::copy_file(bench::cachedStoreFile(expenses, kCategories, kStoreSeed), copy);
    return copy;
}

void setBytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void syncAndClose(std::FILE* file) {
    std::fflush(file);
    ::fsync(::fileno(file));
    std::fclose(file);
}

// --- CSV -------------------------------------------------------------------------------------

void BM_CsvExport(benchmark::State& state) {
    ExchangeScope scope;
    const ModelContext& context = storeWith(static_cast<std::size_t>(state.range(0)), kStoreSeed);
    std::uintmax_t size = 0;
    for (auto _ : state) {
        const fs::path path = CSVExport::write(context.expenses());
        state.PauseTiming();
        size = fs::file_size(path);
        fs::remove(path);
        state.ResumeTiming();
    }
    setBytes(state, size);
}
BENCHMARK(BM_CsvExport)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);

// The same rows with fprintf: the local day from localtime_r, the amount with "%.2f", no quoting.
void BM_Baseline_CsvFprintf(benchmark::State& state) {
    ExchangeScope scope;
    const ModelContext& context = storeWith(static_cast<std::size_t>(state.range(0)), kStoreSeed);
    const fs::path path = bench::scratchDirectory() / "baseline.csv";
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "w");
        std::fputs("Date,Amount,Currency,Category,Note\n", file);
        for (const auto& e : context.expenses()) {
            const std::time_t seconds = static_cast<std::time_t>(e->date().seconds);
            std::tm local{};
            ::localtime_r(&seconds, &local);
            char day[16];
            std::strftime(day, sizeof day, "%Y-%m-%d", &local);
            std::fprintf(file, "%s,%.2f,EUR,%s,%s\n", day, static_cast<double>(e->cents()) / 100.0,
                         e->category() ? e->category()->name().c_str() : "Uncategorized",
                         std::string(e->note()).c_str());
        }
        syncAndClose(file);
    }
    setBytes(state, fs::file_size(path));
    fs::remove(path);
}
BENCHMARK(BM_Baseline_CsvFprintf)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);

// --- Backup writing ----------------------------------------------------------------------------

void BM_BackupWrite(benchmark::State& state) {
    ExchangeScope scope;
    const ModelContext& context = storeWith(static_cast<std::size_t>(state.range(0)), kStoreSeed);
    std::uintmax_t size = 0;
    for (auto _ : state) {
        const fs::path path = Backup::makeFile(context.categories(), context.expenses());
        state.PauseTiming();
        size = fs::file_size(path);
        fs::remove(path);
        state.ResumeTiming();
    }
    setBytes(state, size);
}
BENCHMARK(BM_BackupWrite)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);

// A tree of the same document, built beforehand; timed: dump(2) and the write with fsync.
void BM_Baseline_JsonDump(benchmark::State& state) {
    ExchangeScope scope;
    const BackupFile file = Backup::parse(backupFileOf(static_cast<std::size_t>(state.range(0))));
    nlohmann::json tree = nlohmann::json::parse(Backup::encode(file));
    const fs::path path = bench::scratchDirectory() / "baseline.json";
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string text = tree.dump(2);
        std::FILE* out = std::fopen(path.c_str(), "w");
        std::fwrite(text.data(), 1, text.size(), out);
        syncAndClose(out);
        size = text.size();
    }
    setBytes(state, size);
    fs::remove(path);
}
BENCHMARK(BM_Baseline_JsonDump)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);

// --- From a snapshot (the worker's form) -------------------------------------------------------

// What the interface thread pays before an export or a backup moves to a worker: copying every
// record's values into an ExchangeSnapshot.
void BM_ExchangeSnapshotTake(benchmark::State& state) {
    ExchangeScope scope;
    const ModelContext& context = storeWith(static_cast<std::size_t>(state.range(0)), kStoreSeed);
    for (auto _ : state) {
        ExchangeSnapshot snapshot = ExchangeSnapshot::take(context.categories(), context.expenses());
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_ExchangeSnapshotTake)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);

// The worker's part: the CSV file and the backup file written from a snapshot taken beforehand.
void BM_CsvExportFromSnapshot(benchmark::State& state) {
    ExchangeScope scope;
    const ModelContext& context = storeWith(static_cast<std::size_t>(state.range(0)), kStoreSeed);
    const ExchangeSnapshot snapshot = ExchangeSnapshot::take({}, context.expenses());
    std::uintmax_t size = 0;
    for (auto _ : state) {
        const fs::path path = CSVExport::write(snapshot);
        state.PauseTiming();
        size = fs::file_size(path);
        fs::remove(path);
        state.ResumeTiming();
    }
    setBytes(state, size);
}
BENCHMARK(BM_CsvExportFromSnapshot)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);

void BM_BackupWriteFromSnapshot(benchmark::State& state) {
    ExchangeScope scope;
    const ModelContext& context = storeWith(static_cast<std::size_t>(state.range(0)), kStoreSeed);
    const ExchangeSnapshot snapshot = ExchangeSnapshot::take(context.categories(), context.expenses());
    std::uintmax_t size = 0;
    for (auto _ : state) {
        const fs::path path = Backup::makeFile(snapshot);
        state.PauseTiming();
        size = fs::file_size(path);
        fs::remove(path);
        state.ResumeTiming();
    }
    setBytes(state, size);
}
BENCHMARK(BM_BackupWriteFromSnapshot)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);

// --- Backup reading ----------------------------------------------------------------------------

void BM_BackupParse(benchmark::State& state) {
    ExchangeScope scope;
    const fs::path& path = backupFileOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        BackupFile file = Backup::parse(path);
        benchmark::DoNotOptimize(file);
    }
    setBytes(state, fs::file_size(path));
}
BENCHMARK(BM_BackupParse)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);

// Reading the file and building nlohmann-json's tree of it, nothing checked.
void BM_Baseline_JsonParse(benchmark::State& state) {
    ExchangeScope scope;
    const fs::path& path = backupFileOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes(fs::file_size(path), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        nlohmann::json tree = nlohmann::json::parse(bytes);
        benchmark::DoNotOptimize(tree);
    }
    setBytes(state, fs::file_size(path));
}
BENCHMARK(BM_Baseline_JsonParse)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);

// --- Restore -------------------------------------------------------------------------------------

// Timed: apply (delete every record, insert the file's) and its one save into an on-disk store
// that holds as many other records as the file. Not timed: copying the store file and opening it.
void BM_Restore(benchmark::State& state) {
    ExchangeScope scope;
    const auto count = static_cast<std::size_t>(state.range(0));
    const BackupFile file = Backup::parse(backupFileOf(count));
    for (auto _ : state) {
        state.PauseTiming();
        auto container = ModelContainer::open(freshStoreCopy(count));
        ModelContext& context = container->mainContext();
        state.ResumeTiming();
        Backup::apply(file, context, context.categories(), context.expenses());
        state.PauseTiming();
        container.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Restore)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same replacement in raw SQLite on a copy of the same store file, with the store's
// settings (WAL, synchronous=FULL, foreign keys): one transaction that empties both tables and
// inserts the file's rows through prepared statements.
void BM_Baseline_SqliteBulkInsert(benchmark::State& state) {
    ExchangeScope scope;
    const auto count = static_cast<std::size_t>(state.range(0));
    const BackupFile file = Backup::parse(backupFileOf(count));
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path path = freshStoreCopy(count);
        auto db = std::make_unique<SQLite::Database>(path.string(), SQLite::OPEN_READWRITE);
        db->exec("PRAGMA journal_mode=WAL");
        db->exec("PRAGMA synchronous=FULL");
        db->exec("PRAGMA foreign_keys=ON");
        state.ResumeTiming();

        {
            SQLite::Transaction transaction(*db);
            db->exec("DELETE FROM expense");
            db->exec("DELETE FROM category");
            SQLite::Statement category(
                *db, "INSERT INTO category (id, name, emoji, colorHex, sortOrder, createdAt, "
                     "localizationKey) VALUES (?, ?, ?, ?, ?, ?, ?)");
            std::map<std::string, std::int64_t> ids;
            std::int64_t id = 0;
            for (const auto& c : file.categories) {
                category.bind(1, ++id);
                category.bind(2, c.name);
                category.bind(3, c.emoji);
                category.bind(4, c.colorHex);
                category.bind(5, c.sortOrder);
                category.bind(6, c.createdAt ? c.createdAt->seconds : 0.0);
                if (c.localizationKey)
                    category.bind(7, *c.localizationKey);
                else
                    category.bind(7);
                category.exec();
                category.reset();
                ids[c.name] = id;
            }
            SQLite::Statement expense(
                *db, "INSERT INTO expense (id, amount, amountCents, date, note, createdAt, category) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)");
            id = 0;
            for (const auto& e : file.expenses) {
                expense.bind(1, ++id);
                expense.bind(2, e.amount);
                expense.bind(3, static_cast<std::int64_t>(e.amount * 100.0 + 0.5));
                expense.bind(4, e.date.seconds);
                expense.bind(5, e.note);
                expense.bind(6, e.createdAt ? e.createdAt->seconds : 0.0);
                const auto found = e.category ? ids.find(*e.category) : ids.end();
                if (found != ids.end())
                    expense.bind(7, found->second);
                else
                    expense.bind(7);
                expense.exec();
                expense.reset();
            }
            transaction.commit();
        }

        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Baseline_SqliteBulkInsert)
    ->Apply(bench::atStoreSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// --- Peak memory of a restore --------------------------------------------------------------------

// The resident set now and its high-water mark, from /proc/self/status.
std::size_t statusBytes(const char* field) {
    std::size_t kilobytes = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, field, length) == 0) {
                kilobytes = std::strtoull(line + length, nullptr, 10);
                break;
            }
        }
        std::fclose(status);
    }
    return kilobytes * 1024;
}

// Starts the high-water mark afresh at the current resident set.
void resetPeak() {
    if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
}

// The measurement itself, in a fresh process of this binary (see below): opening the store,
// then parse, apply and save of the file. Writes the opened store's size and the peak over the
// process before the store was opened to the descriptor named in the environment.
constexpr const char* kProbeVariable = "PURSLET_RESTORE_MEMORY_PROBE"; // "<fd>\n<store>\n<backup>"

void BM_RestoreMemoryProbe(benchmark::State& state) {
    const std::string probeArguments = std::getenv(kProbeVariable);
    const std::size_t first = probeArguments.find('\n');
    const std::size_t second = probeArguments.find('\n', first + 1);
    const int fd = std::atoi(probeArguments.substr(0, first).c_str());
    const fs::path store = probeArguments.substr(first + 1, second - first - 1);
    const fs::path backup = probeArguments.substr(second + 1);
    for (auto _ : state) {
        ExchangeScope scope;
        resetPeak();
        const std::size_t before = statusBytes("VmRSS:");
        auto container = ModelContainer::open(store);
        const std::size_t opened = statusBytes("VmRSS:");
        {
            const BackupFile file = Backup::parse(backup);
            ModelContext& context = container->mainContext();
            Backup::apply(file, context, context.categories(), context.expenses());
        }
        const double result[2] = {static_cast<double>(opened) - static_cast<double>(before),
                                  static_cast<double>(statusBytes("VmHWM:")) - static_cast<double>(before)};
        if (::write(fd, result, sizeof result) != static_cast<ssize_t>(sizeof result))
            state.SkipWithError("could not report the result");
    }
}
// Registered only inside the probe process, so ordinary runs never list it.
[[maybe_unused]] const bool kProbeRegistered =
    std::getenv(kProbeVariable) &&
    benchmark::RegisterBenchmark("BM_RestoreMemoryProbe", BM_RestoreMemoryProbe)->Iterations(1) != nullptr;

// The peak memory of a 100k restore into a store of 100k other records, measured in a fresh
// process so that nothing this process allocated before counts. Reported in MB: the file, the
// opened store, the peak, and the budget 3 x file + store.
void BM_RestorePeakMemory(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    fs::path backup;
    {
        ExchangeScope scope;
        backup = backupFileOf(count);
    }
    const fs::path store = freshStoreCopy(count);
    const double fileBytes = static_cast<double>(fs::file_size(backup));
    double storeBytes = 0;
    double peak = 0;
    for (auto _ : state) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeEnds[0]);
            const std::string probeArguments =
                std::to_string(pipeEnds[1]) + "\n" + store.string() + "\n" + backup.string();
            ::setenv(kProbeVariable, probeArguments.c_str(), 1);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, STDOUT_FILENO);
            char name[] = "purslet-bench";
            char filter[] = "--benchmark_filter=^BM_RestoreMemoryProbe/";
            char* argv[] = {name, filter, nullptr};
            ::execv("/proc/self/exe", argv);
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        double result[2] = {0, 0};
        const ssize_t got = ::read(pipeEnds[0], result, sizeof result);
        ::close(pipeEnds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (got != static_cast<ssize_t>(sizeof result) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the restore in the probe process failed");
            return;
        }
        storeBytes = result[0];
        peak = result[1];
    }
    constexpr double MB = 1024.0 * 1024.0;
    state.counters["file_MB"] = fileBytes / MB;
    state.counters["store_MB"] = storeBytes / MB;
    state.counters["peak_MB"] = peak / MB;
    state.counters["budget_MB"] = (3 * fileBytes + storeBytes) / MB;
}
BENCHMARK(BM_RestorePeakMemory)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- Automatic backup ----------------------------------------------------------------------------

// An automatic backup of a loaded store into a backups folder, as the app writes it on a worker:
// the expenses read from the store file inside one read transaction (range(1) = 1, StoreBackup),
// or copied from the records into a snapshot first (0). backupPeakMB: what the backup adds to the
// process's resident set at its peak, over what the loaded store holds.
void BM_AutomaticBackup(benchmark::State& state) {
    ExchangeScope scope;
    const ModelContext& context = storeWith(static_cast<std::size_t>(state.range(0)), kStoreSeed);
    const bool fromStore = state.range(1) != 0;
    const fs::path folder = bench::scratchDirectory() / "automatic-backups";
    fs::remove_all(folder);
    if (fromStore && context.fileForReaders().empty()) {
        state.SkipWithError("the store file cannot be read beside its connection");
        return;
    }
    double peak = 0;
    std::uintmax_t size = 0;
    for (auto _ : state) {
        resetPeak();
        const std::size_t before = statusBytes("VmRSS:");
        fs::path written;
        if (fromStore) {
            const StoreBackup backup = StoreBackup::take(
                context.fileForReaders(), ExchangeSnapshotBuilder(context.categories(), 0).finish(),
                context.categories(), nullptr);
            written = AutomaticBackups::write(folder, backup, Clock::now());
        } else {
            const ExchangeSnapshot snapshot =
                ExchangeSnapshot::take(context.categories(), context.expenses());
            written = AutomaticBackups::write(folder, snapshot, Clock::now());
        }
        peak = std::max(peak, static_cast<double>(statusBytes("VmHWM:")) - static_cast<double>(before));
        state.PauseTiming();
        size = fs::file_size(written);
        fs::remove_all(folder);
        // The freed copy's pages go back, as the app's worker gives them back after a backup.
        ::malloc_trim(0);
        state.ResumeTiming();
    }
    setBytes(state, size);
    state.counters["backupPeakMB"] = peak / (1024.0 * 1024.0);
}
BENCHMARK(BM_AutomaticBackup)
    ->ArgsProduct({{bench::storeSizes.begin(), bench::storeSizes.end()}, {0, 1}})
    ->ArgNames({"", "fromStore"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace purslet
