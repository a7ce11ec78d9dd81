// Storing an import: the ticked rows of a bank file appended to an on-disk store of as many
// expenses (records made, inserted, saved with the import's links in one transaction; the
// safety backup is not part of it), beside a bare prepared INSERT of the same rows in one
// transaction into a copy of the same store.
#include "BenchSizes.h"
#include "BenchStores.h"

#include "Import/ImportCommit.h"
#include "Import/ImportHistory.h"
#include "Import/ImportPreview.h"
#include "Import/ImportSnapshot.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace purslet {
namespace {

namespace fs = std::filesystem;

std::string commitFile(std::size_t rows) {
    std::mt19937_64 random(11);
    std::string out = "Date;Payee;Amount;Category\n";
    out.reserve(rows * 48 + 64);
    char line[160];
    static const char* categories[] = {"Food", "Transport", "Home", "Health", "Books", "Pets"};
    for (std::size_t i = 0; i < rows; ++i) {
        const long cents = static_cast<long>(random() % 40000) + 50;
        std::snprintf(line, sizeof line, "%02d.%02d.%d;\"Shop %d\";-%ld,%02ld;%s\n",
                      static_cast<int>(random() % 28) + 1, static_cast<int>(random() % 12) + 1,
                      2025 + static_cast<int>(random() % 2), static_cast<int>(random() % 1000), cents / 100,
                      cents % 100, categories[random() % 6]);
        out += line;
    }
    return out;
}

fs::path freshCopy(std::size_t expenses) {
    const fs::path copy = bench::scratchDirectory() / "import-commit.sqlite";
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(fs::path(copy.string() + suffix));
    fs::copy_file(bench::cachedStoreFile(expenses), copy);
    return copy;
}

void CsvImportCommit(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    bench::EnglishScope english;
    const ImportSource source = ImportSource::read(commitFile(rows));
    std::size_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto container = ModelContainer::open(freshCopy(rows));
        ModelContext& context = container->mainContext();
        const ImportPreview preview = buildImportPreview(source, takeImportSnapshot(context), {});
        state.ResumeTiming();
        ImportedRecords records = makeImportRecords(context, preview, Date(1'750'000'000));
        stored = records.expenses.size();
        // As the import screen commits: the rows written on a connection of the job's own,
        // then adopted in slices.
        auto job = ImportHistory::beginAppend(context, std::move(records), Date(1'750'000'000));
        if (!job) {
            state.SkipWithError("the store took no append");
            break;
        }
        StoreAppend::Written written = ImportHistory::writeAppend(std::move(*job), [](std::size_t) {});
        while (!StoreAppend::adopt(context, written, 20'000)) {
        }
        state.PauseTiming();
        container.reset();
        state.ResumeTiming();
    }
    state.counters["stored"] = static_cast<double>(stored);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * stored));
}

void Baseline_SqliteAppend(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    bench::EnglishScope english;
    const ImportSource source = ImportSource::read(commitFile(rows));
    std::size_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ImportPreview preview;
        {
            auto container = ModelContainer::open(freshCopy(rows));
            preview = buildImportPreview(source, takeImportSnapshot(container->mainContext()), {});
        }
        SQLite::Database db((bench::scratchDirectory() / "import-commit.sqlite").string(), SQLite::OPEN_READWRITE);
        db.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL");
        state.ResumeTiming();
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db, "INSERT INTO expense (amount, amountCents, date, note, createdAt, category) "
                                     "VALUES (?, ?, ?, ?, ?, ?)");
        stored = 0;
        for (const StagedRow& row : preview.rows) {
            if (!row.ticked)
                continue;
            insert.bind(1, static_cast<double>(row.cents) / 100.0);
            insert.bind(2, static_cast<std::int64_t>(row.cents));
            insert.bind(3, row.date.seconds);
            insert.bind(4, preview.note(row));
            insert.bind(5, 1'750'000'000.0);
            if (row.category.kind == CategoryTarget::Kind::existing)
                insert.bind(6, static_cast<std::int64_t>(row.category.existing));
            else
                insert.bind(6);
            insert.exec();
            insert.reset();
            ++stored;
        }
        transaction.commit();
    }
    state.counters["stored"] = static_cast<double>(stored);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * stored));
}

BENCHMARK(CsvImportCommit)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Baseline_SqliteAppend)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace purslet
