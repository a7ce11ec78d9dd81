// How long the interface thread stops answering while the settings screen exports, backs up,
// restores or deletes every expense, while an automatic backup is made, while a launch reads
// the rest of the store and migrates it, and while the import screen reads a CSV file of as many
// rows as the store holds and imports it: the work runs as the app runs it (view model,
// worker threads, queued results) over an on-disk store, and a zero-interval timer on the
// interface thread records the longest gap between two turns of its event loop. The reported
// figure is the counter longest_stall_ms; the time is the whole job's.
#ifdef PURSLET_BENCH_WITH_UI

#include "BenchSizes.h"
#include "BenchStores.h"

#include "AppEnvironment.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "Platform/AutomaticBackupService.h"
#include "Platform/Scheduler.h"
#include "Platform/StoreLoading.h"
#include "Support/Clock.h"
#include "Views/Root/RootViewModel.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Support/UserSettings.h"
#include "Views/Import/ImportViewModel.h"
#include "Views/Settings/SettingsViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

namespace purslet {
namespace {

namespace fs = std::filesystem;

// Starts `begin` from the event loop (as a tap would) and runs the loop until `done` holds,
// returning the longest gap between two of its turns in ms.
double longestStallUntil(const std::function<void()>& begin, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    beat.start();
    bool begun = false;
    QTimer::singleShot(0, [&] {
        begin();
        begun = true;
    });
    while (!begun || !done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    return double(longest) / 1e6;
}

// The settings screen over a copy of a generated on-disk store, its backups in scratch. `asLaunched`
// opens it as the app does: the first screen's months read at open, the rest left to the
// background load (StoreLoading, not started).
class Screen {
  public:
    explicit Screen(std::size_t size, bool asLaunched = false) {
        UserSettings::setStandard(&m_settings);
        m_settings.setString("appLanguage", "en");
        L10n::setBundleDirectory(PURSLET_BENCH_RESOURCE_DIR);
        const fs::path scratch = bench::scratchDirectory() / "stall";
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        ::setenv("TMPDIR", scratch.c_str(), 1);
        const fs::path file = scratch / "store.sqlite";
        fs::copy_file(bench::cachedStoreFile(size), file);
        m_container = asLaunched ? ModelContainer::open(file, ModelContainer::firstScreenWindow(Clock::now()))
                                 : ModelContainer::open(file);
        m_language = std::make_unique<LanguageStore>(m_settings, std::vector<std::string>{});
        m_environment = std::make_unique<AppEnvironment>(AppEnvironment::Services{&m_container->mainContext(),
                                                                                  &m_settings,
                                                                                  m_language.get(),
                                                                                  &m_scheduler,
                                                                                  std::nullopt,
                                                                                  {},
                                                                                  scratch / "backups"});
        m_screen.setEnvironment(m_environment.get());
    }
    ~Screen() {
        m_screen.setEnvironment(nullptr);
        m_environment.reset();
        m_container.reset();
        ::unsetenv("TMPDIR");
        UserSettings::setStandard(nullptr);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    SettingsViewModel& screen() { return m_screen; }
    AppEnvironment& environment() { return *m_environment; }

  private:
    UserSettings m_settings{bench::scratchDirectory() / "stall-settings.json"};
    ManualScheduler m_scheduler;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<LanguageStore> m_language;
    std::unique_ptr<AppEnvironment> m_environment;
    SettingsViewModel m_screen;
};

enum class Job { exportCSV, backup, automaticBackup, restore, deleteAll, launchLoad };

void run(benchmark::State& state, Job job) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const fs::path backup = bench::cachedBackupFile(size);
    double longest = 0;
    // One run (Iterations(1)): the store is copied and opened before the timed part.
    Screen app(size, job == Job::launchLoad);
    SettingsDataActions& data = *app.screen().data();
    for (auto _ : state) {
        double stall = 0;
        switch (job) {
        case Job::exportCSV:
            stall = longestStallUntil([&] { data.exportCSV(); }, [&] { return !data.busy(); });
            break;
        case Job::backup:
            stall = longestStallUntil([&] { data.exportBackup(); }, [&] { return !data.busy(); });
            break;
        case Job::automaticBackup: {
            AutomaticBackupService& service = *app.environment().automaticBackups();
            bool written = false;
            stall =
                longestStallUntil([&] { service.backUpNow([&](std::optional<QString>) { written = true; }); },
                                  [&] { return written; });
            break;
        }
        case Job::restore:
            stall =
                longestStallUntil([&] { data.handleImport(QString::fromStdString(backup.string())); },
                                  [&] { return data.isConfirmingRestore() || app.screen().errorShown(); });
            stall = std::max(stall, longestStallUntil([&] { data.restorePending(); },
                                                      [&] {
                                                          return !data.busy() && (!data.hasPendingRestore() ||
                                                                                  app.screen().errorShown());
                                                      }));
            if (app.screen().errorShown())
                state.SkipWithError(app.screen().errorMessage().toStdString().c_str());
            break;
        case Job::deleteAll:
            stall = longestStallUntil(
                [&] {
                    data.tapDeleteAllExpenses();
                    data.reset();
                },
                [&] { return !data.busy() && app.environment().context().expenseCount() == 0; });
            break;
        case Job::launchLoad: {
            // The start-up task and the rest of the store, as after the first frame: the merge in
            // slices, then the amounts' migration of the records the worker did not give cents.
            RootViewModel root;
            root.setEnvironment(&app.environment());
            StoreLoading& loading = app.environment().storeLoading();
            stall = longestStallUntil(
                [&] {
                    root.start();
                    loading.start();
                },
                [&] { return loading.isFinished(); });
            if (app.environment().context().hasChanges())
                state.SkipWithError("the migration was not saved");
            break;
        }
        }
        longest = std::max(longest, stall);
    }
    state.counters["longest_stall_ms"] = longest;
}

// A bank statement of `rows` rows (';', decimal commas, quoted notes, most amounts spending).
fs::path bankStatement(std::size_t rows) {
    const fs::path file = bench::scratchDirectory() / ("stall-import-" + std::to_string(rows) + ".csv");
    if (fs::exists(file))
        return file;
    std::mt19937_64 random(5);
    static const char* categories[] = {"Food", "Transport", "Home", "Health", "Books", "Pets"};
    std::ofstream out(file, std::ios::binary);
    out << "Buchungstag;Empfänger;Verwendungszweck;Betrag;Kategorie\n";
    char line[200];
    for (std::size_t i = 0; i < rows; ++i) {
        const long cents = static_cast<long>(random() % 40000) + 50;
        std::snprintf(line, sizeof line, "%02d.%02d.%d;Shop %d;\"Karte %d\";%s%ld,%02ld;%s\n",
                      static_cast<int>(random() % 28) + 1, static_cast<int>(random() % 12) + 1,
                      2025 + static_cast<int>(random() % 2), static_cast<int>(random() % 1000),
                      static_cast<int>(random() % 100000), random() % 10 == 0 ? "" : "-", cents / 100, cents % 100,
                      categories[random() % 6]);
        out << line;
    }
    return file;
}

// The import screen on a store of n expenses reads a file of n rows (the preview shown), then
// imports it (the safety backup, the worker's write and the adoption of the records in slices).
void BM_StallImportCSV(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const fs::path file = bankStatement(size);
    Screen app(size);
    double reading = 0, importing = 0, preview = 0;
    for (auto _ : state) {
        ImportViewModel import;
        import.setEnvironment(&app.environment());
        using Phase = ImportViewModel::Phase;
        QElapsedTimer opened;
        opened.start();
        reading = longestStallUntil([&] { import.openFile(QString::fromStdString(file.string())); },
                                    [&] { return import.phase() != Phase::Reading && !import.busy(); });
        // From opening the file to its rows shown: the store's values taken, the file read and
        // compared with them.
        preview = static_cast<double>(opened.nsecsElapsed()) / 1e6;
        if (import.phase() != Phase::Ready || import.toImport() == 0) {
            state.SkipWithError(("no preview: " + import.errorMessage().toStdString()).c_str());
            break;
        }
        importing = longestStallUntil([&] { import.confirm(); },
                                      [&] { return import.phase() != Phase::Importing; });
        if (import.phase() != Phase::Imported) {
            state.SkipWithError(("not imported: " + import.errorMessage().toStdString()).c_str());
            break;
        }
    }
    state.counters["longest_stall_ms"] = std::max(reading, importing);
    state.counters["reading_stall_ms"] = reading;
    state.counters["importing_stall_ms"] = importing;
    state.counters["preview_ms"] = preview;
}

void BM_StallExportCSV(benchmark::State& state) {
    run(state, Job::exportCSV);
}
void BM_StallBackup(benchmark::State& state) {
    run(state, Job::backup);
}
void BM_StallAutomaticBackup(benchmark::State& state) {
    run(state, Job::automaticBackup);
}
void BM_StallRestore(benchmark::State& state) {
    run(state, Job::restore);
}
void BM_StallDeleteAll(benchmark::State& state) {
    run(state, Job::deleteAll);
}
void BM_StallLaunchLoad(benchmark::State& state) {
    run(state, Job::launchLoad);
}
BENCHMARK(BM_StallExportCSV)
    ->Apply(bench::atStoreSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_StallBackup)
    ->Apply(bench::atStoreSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_StallAutomaticBackup)
    ->Apply(bench::atStoreSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_StallRestore)
    ->Apply(bench::atStoreSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK(BM_StallDeleteAll)
    ->Apply(bench::atStoreSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_StallLaunchLoad)
    ->Apply(bench::atStoreSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_StallImportCSV)
    ->Apply(bench::atStoreSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
} // namespace purslet

#endif
