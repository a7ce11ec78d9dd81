// What a change costs the screens: the expenses, analysis and settings view models built on one
// environment over an on-disk store, as the app builds them, and timed from the change until
// every value a screen shows has been read again through the view models and their list models.
//
// The store: the generated five years (2020-2024) plus six months of 2025 with 300 expenses
// each, so the shown months hold about 300 while the store holds 1k to 1M.
#ifdef PURSLET_BENCH_WITH_UI

#include "BenchCleanup.h"
#include "BenchSizes.h"
#include "BenchStores.h"

#include "AppEnvironment.h"
#include "Localization/AppLanguage.h"
#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Models/Category.h"
#include "Models/Expense.h"
#include "Platform/Scheduler.h"
#include "Recurrence/RuleRepository.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Support/Clock.h"
#include "Support/UserSettings.h"
#include "Views/Analysis/AnalysisViewModel.h"
#include "Views/Expenses/ExpensesViewModel.h"
#include "Views/Settings/SettingsViewModel.h"

#include <QAbstractItemModel>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <memory>

namespace purslet {
namespace {

namespace fs = std::filesystem;

constexpr int kMonthExpenses = 300;
constexpr int kExtraMonths = 6;             // January to June 2025
constexpr double kJanuary2025 = 1736294400; // 2025-01-08 00:00 UTC, inside January in any zone
constexpr double kNow = 1752580800;         // 2025-07-15 12:00 UTC
constexpr int kVisibleRows = 20;            // rows of a phone-sized month list

// Reads every role of the first `rows` rows, as the delegates on screen do.
std::size_t readRows(const QAbstractItemModel& model, int rows) {
    std::size_t bytes = 0;
    const QList<int> roles = model.roleNames().keys();
    const int shown = std::min(rows, model.rowCount());
    for (int row = 0; row < shown; ++row) {
        const QModelIndex index = model.index(row, 0);
        for (const int role : roles) {
            const QVariant value = model.data(index, role);
            bytes += value.toString().size();
        }
    }
    return bytes;
}

// One app's worth of screens over a store of `size` generated expenses.
class Screens {
  public:
    explicit Screens(std::size_t size) {
        UserSettings::setStandard(&m_settings);
        m_settings.setString("appLanguage", "en");
        L10n::setBundleDirectory(PURSLET_BENCH_RESOURCE_DIR);
        Clock::setOverride([] { return Date(kNow); });

        const fs::path file = bench::scratchDirectory() / ("screens-" + std::to_string(size) + ".sqlite");
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(file.string() + suffix);
        fs::copy_file(bench::cachedStoreFile(size), file);
        m_container = ModelContainer::open(file);
        ModelContext& context = m_container->mainContext();
        const auto& categories = context.categories();
        std::optional<ModelContext::Batch> batch(std::in_place, context); // the inserts in one pass
        for (int m = 0; m < kExtraMonths; ++m) {
            const Date start = startOfMonth(*addingMonths(startOfMonth(Date(kJanuary2025)), m));
            for (int i = 0; i < kMonthExpenses; ++i) {
                const CategoryRef category =
                    i % 15 == 0 ? nullptr
                                : categories[static_cast<std::size_t>(i * 7 + m) % categories.size()];
                const Date date = start + 45.0 + i * (27.0 * 86400.0 / kMonthExpenses) + (i * 7919 % 3600);
                context.insert(makeExpense(0.5 + (i * 37 % 9000) / 100.0, date,
                                           i % 3 ? "lunch with Anna" : "", category, date));
            }
        }
        batch.reset();
        context.save();

        m_language = std::make_unique<LanguageStore>(m_settings, std::vector<std::string>{});
        m_environment = std::make_unique<AppEnvironment>(AppEnvironment::Services{
            &context, &m_settings, m_language.get(), &m_scheduler, std::nullopt, {}, {}});
        m_environment->setSelectedMonth(month(kExtraMonths - 1).seconds);
        m_expenses.setEnvironment(m_environment.get());
        m_analysis.setEnvironment(m_environment.get());
        m_settingsScreen.setEnvironment(m_environment.get());
    }

    ~Screens() {
        m_expenses.setEnvironment(nullptr);
        m_analysis.setEnvironment(nullptr);
        m_settingsScreen.setEnvironment(nullptr);
        m_environment.reset();
        m_container.reset();
        Clock::clearOverride();
        UserSettings::setStandard(nullptr);
    }
    Screens(const Screens&) = delete;
    Screens& operator=(const Screens&) = delete;

    // The first instant of the k-th month of 2025.
    [[nodiscard]] static Date month(int k) {
        return startOfMonth(*addingMonths(startOfMonth(Date(kJanuary2025)), k));
    }

    [[nodiscard]] AppEnvironment& environment() { return *m_environment; }
    [[nodiscard]] ModelContext& context() { return m_container->mainContext(); }
    [[nodiscard]] ExpensesViewModel& expenses() { return m_expenses; }

    // Every value the three screens show, read as their bindings read them.
    std::size_t readVisible() {
        std::size_t bytes = 0;
        bytes += m_expenses.totalText().size() + m_expenses.itemCountText().size();
        bytes += std::size_t(m_expenses.itemCount()) + std::size_t(m_expenses.isEmpty());
        bytes += std::size_t(m_expenses.expenses()->rowCount());
        bytes += readRows(*m_expenses.expenses(), kVisibleRows);
        for (const QString& key : m_expenses.expenses()->dayKeys().mid(0, 6))
            bytes +=
                m_expenses.expenses()->dayTitle(key).size() + m_expenses.expenses()->dayTotalText(key).size();

        bytes += m_analysis.totalText().size();
        bytes += readRows(*m_analysis.slices(), m_analysis.slices()->count());
        bytes += std::size_t(m_analysis.sliceValues().size() + m_analysis.sliceColors().size() +
                             m_analysis.sliceNames().size());
        bytes += std::size_t(m_analysis.monthValues().size() + m_analysis.monthLabels().size());

        bytes += std::size_t(m_settingsScreen.about()->expenseCount());
        bytes += readRows(*m_settingsScreen.categories()->rows(),
                          m_settingsScreen.categories()->rows()->rowCount());
        return bytes;
    }

  private:
    UserSettings m_settings; // in memory
    ManualScheduler m_scheduler;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<LanguageStore> m_language;
    std::unique_ptr<AppEnvironment> m_environment;
    ExpensesViewModel m_expenses;
    AnalysisViewModel m_analysis;
    SettingsViewModel m_settingsScreen;
};

// One set of screens at a time: a million records is large.
Screens& screensOf(std::size_t size) {
    static std::unique_ptr<Screens> screens;
    static std::size_t shownSize = 0;
    if (!screens)
        bench::atBenchmarksEnd([] { screens.reset(); });
    if (!screens || shownSize != size) {
        screens.reset();
        screens = std::make_unique<Screens>(size);
        shownSize = size;
    }
    return *screens;
}

// Between two months of 2025 (June: a series of six 2025 months; March: three of full
// generated months), reading everything after each switch.
void BM_VM_SwitchMonth(benchmark::State& state) {
    Screens& screens = screensOf(static_cast<std::size_t>(state.range(0)));
    const std::array<Date, 2> months{Screens::month(kExtraMonths - 1), Screens::month(2)};
    std::size_t turn = 0;
    for (auto _ : state) {
        screens.environment().setSelectedMonth(months[++turn % 2].seconds);
        benchmark::DoNotOptimize(screens.readVisible());
    }
    state.counters["rows"] = screens.expenses().itemCount();
    screens.environment().setSelectedMonth(months[0].seconds);
}
BENCHMARK(BM_VM_SwitchMonth)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same switch with 200 recurring rules (daily, weekly, monthly and yearly), between this
// month (July 2025: its rows after today planned) and August (every occurrence planned), the
// planned rows read like the expenses.
void BM_VM_SwitchMonthWithRules(benchmark::State& state) {
    Screens& screens = screensOf(static_cast<std::size_t>(state.range(0)));
    RuleRepository& rules = screens.environment().rules();
    for (int i = 0; i < 200; ++i) {
        RecurrenceRule rule;
        rule.amountCents = 500 + i * 13;
        rule.note = "rule " + std::to_string(i);
        rule.start = CalendarDay{2025, 1 + i % 6, 1 + i % 28};
        rule.frequency = static_cast<RecurrenceFrequency>(i % 4);
        rule.dayOfMonth = rule.start.day;
        rule.interval = 1 + i % 3;
        if (rules.add(rule, CalendarDay{2025, 7, 15}))
            state.SkipWithError("a rule was refused");
    }
    const std::array<Date, 2> months{Screens::month(6), Screens::month(7)};
    std::size_t turn = 0;
    for (auto _ : state) {
        screens.environment().setSelectedMonth(months[++turn % 2].seconds);
        benchmark::DoNotOptimize(screens.readVisible());
    }
    state.counters["rows"] = screens.expenses().expenses()->rowCount();
    screens.environment().setSelectedMonth(Screens::month(kExtraMonths - 1).seconds);
    for (const RecurrenceRule& rule : std::vector<RecurrenceRule>(rules.rules()))
        (void)rules.remove(rule.id);
}
BENCHMARK(BM_VM_SwitchMonthWithRules)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Adding one expense in the shown month as the add form does (insert, save), then reading
// everything; the expense is deleted again outside the timing.
void BM_VM_AddExpense(benchmark::State& state) {
    Screens& screens = screensOf(static_cast<std::size_t>(state.range(0)));
    const Date shown = Screens::month(kExtraMonths - 1);
    screens.environment().setSelectedMonth(shown.seconds);
    ModelContext& context = screens.context();
    const CategoryRef category = context.categories().front();
    for (auto _ : state) {
        const Date date = shown + 9.5 * 86400.0;
        auto expense = makeExpense(12.5, date, "coffee", category, date);
        context.insert(expense);
        context.save();
        benchmark::DoNotOptimize(screens.readVisible());
        state.PauseTiming();
        context.remove(expense);
        context.save();
        state.ResumeTiming();
    }
    state.counters["rows"] = screens.expenses().itemCount();
}
BENCHMARK(BM_VM_AddExpense)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Editing one shown expense as the edit form saves it (amount, day, note and category changed in
// place, one save), then reading everything; the old values are put back outside the timing. Its
// baseline is adding one expense (BM_VM_AddExpense).
void BM_VM_EditExpense(benchmark::State& state) {
    Screens& screens = screensOf(static_cast<std::size_t>(state.range(0)));
    const Date shown = Screens::month(kExtraMonths - 1);
    screens.environment().setSelectedMonth(shown.seconds);
    ModelContext& context = screens.context();
    const ExpenseRef expense = screens.expenses().expenses()->expenseAt(7);
    const double amount = expense->amount();
    const Date date = expense->date();
    const std::string note(expense->note());
    const CategoryRef category = expense->category();
    const CategoryRef other = context.categories().back();
    for (auto _ : state) {
        expense->setAmount(amount + 1.25);
        expense->setDate(shown + 20.5 * 86400.0);
        expense->setNote("coffee with Anna");
        expense->setCategory(other);
        context.save();
        benchmark::DoNotOptimize(screens.readVisible());
        state.PauseTiming();
        expense->setAmount(amount);
        expense->setDate(date);
        expense->setNote(note);
        expense->setCategory(category);
        context.save();
        state.ResumeTiming();
    }
    state.counters["rows"] = screens.expenses().itemCount();
}
BENCHMARK(BM_VM_EditExpense)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Deleting a shown row through the expenses screen (remove, save, undo banner), then reading
// everything; the undo outside the timing makes the expense again.
void BM_VM_DeleteExpense(benchmark::State& state) {
    Screens& screens = screensOf(static_cast<std::size_t>(state.range(0)));
    screens.environment().setSelectedMonth(Screens::month(kExtraMonths - 1).seconds);
    ExpensesViewModel& expenses = screens.expenses();
    for (auto _ : state) {
        const qint64 id = expenses.expenses()
                              ->data(expenses.expenses()->index(7, 0), ExpenseListModel::ExpenseIdRole)
                              .toLongLong();
        expenses.deleteExpense(id);
        benchmark::DoNotOptimize(screens.readVisible());
        state.PauseTiming();
        expenses.undo();
        state.ResumeTiming();
    }
    state.counters["rows"] = expenses.itemCount();
}
BENCHMARK(BM_VM_DeleteExpense)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace purslet

#endif
