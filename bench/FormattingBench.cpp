// Formatting of the texts a month list shows per row: money amounts, day headings, month titles,
// category colours. Each iteration formats 1,000 texts, the size of a long month list.
//
// BM_MoneyDisplay and BM_DayTitle (English; the ...Ru twins in Russian) take their 1,000 values
// from the newest 1,000 expenses of a generated store of the size given, with "today" the day
// after that store's last: at 1k the dates span five years, at 1M the last two days, so each size
// meets another mix of "Today", "Yesterday", this year's and older day titles.
#include "BenchSizes.h"
#include "BenchStores.h"

#include "Localization/DateFormatting.h"
#include "Models/Money.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/SeedData.h"
#include "Support/Clock.h"
#include "Support/ColorHex.h"
#include "Support/UserSettings.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace purslet {
namespace {

constexpr int rowCount = 1000;
constexpr double kStoreNow = 1735646400.0; // 2024-12-31 12:00 UTC, just after the generated years

// Settings in memory with the language under test; the clock fixed so "today" is stable.
class FormattingScope {
  public:
    explicit FormattingScope(const char* language, double now = 1'710'000'000.0) { // March 2024
        m_settings.setString("appLanguage", language);
        UserSettings::setStandard(&m_settings);
        Clock::setOverride([now] { return Date(now); });
    }
    ~FormattingScope() {
        Clock::clearOverride();
        UserSettings::setStandard(nullptr);
    }
    FormattingScope(const FormattingScope&) = delete;
    FormattingScope& operator=(const FormattingScope&) = delete;

  private:
    UserSettings m_settings;
};

const char* languageOf(const benchmark::State& state) {
    return state.range(0) == 0 ? "en" : "ru";
}

// The newest 1,000 expenses' amounts and dates of the generated store of that size.
struct RowValues {
    std::vector<std::int64_t> amounts;
    std::vector<Date> dates;
};

const RowValues& rowsOf(std::size_t storeSize) {
    static std::size_t loadedSize = 0;
    static RowValues values;
    if (loadedSize != storeSize) {
        values = {};
        const auto container = ModelContainer::open(bench::cachedStoreFile(storeSize));
        for (const ExpenseRef& expense : container->mainContext().expenses()) {
            if (values.amounts.size() == rowCount)
                break;
            values.amounts.push_back(expense->cents());
            values.dates.push_back(expense->date());
        }
        loadedSize = storeSize;
    }
    return values;
}

void runMoneyDisplay(benchmark::State& state, const char* language) {
    const RowValues& rows = rowsOf(static_cast<std::size_t>(state.range(0)));
    FormattingScope scope(language, kStoreNow);
    for (auto _ : state) {
        for (const std::int64_t amount : rows.amounts)
            benchmark::DoNotOptimize(Money::display(amount));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.amounts.size()));
}

void runDayTitle(benchmark::State& state, const char* language) {
    const RowValues& rows = rowsOf(static_cast<std::size_t>(state.range(0)));
    FormattingScope scope(language, kStoreNow);
    for (auto _ : state) {
        for (const Date date : rows.dates)
            benchmark::DoNotOptimize(dayTitle(date));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.dates.size()));
}

void BM_MoneyDisplay(benchmark::State& state) {
    runMoneyDisplay(state, "en");
}
BENCHMARK(BM_MoneyDisplay)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

void BM_MoneyDisplayRu(benchmark::State& state) {
    runMoneyDisplay(state, "ru");
}
BENCHMARK(BM_MoneyDisplayRu)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

void BM_DayTitle(benchmark::State& state) {
    runDayTitle(state, "en");
}
BENCHMARK(BM_DayTitle)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

void BM_DayTitleRu(benchmark::State& state) {
    runDayTitle(state, "ru");
}
BENCHMARK(BM_DayTitleRu)->Apply(bench::atStoreSizes)->Unit(benchmark::kMicrosecond);

void BM_MonthTitle(benchmark::State& state) {
    FormattingScope scope(languageOf(state));
    std::vector<Date> dates;
    for (int i = 0; i < rowCount; ++i) {
        dates.push_back(Date(1'710'000'000.0 - i * 2'600'000.0));
    }
    for (auto _ : state) {
        for (const Date date : dates) {
            benchmark::DoNotOptimize(monthTitle(date));
        }
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(BM_MonthTitle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_StartOfMonth(benchmark::State& state) {
    std::vector<Date> dates;
    for (int i = 0; i < rowCount; ++i) {
        dates.push_back(Date(1'710'000'000.0 - i * 60'000.0));
    }
    for (auto _ : state) {
        for (const Date date : dates) {
            benchmark::DoNotOptimize(startOfMonth(date));
        }
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(BM_StartOfMonth)->Unit(benchmark::kMicrosecond);

void BM_ColorFromHex(benchmark::State& state) {
    const std::array<std::string, 4> texts{"#F97316", "#0D9488", " #ff000080 ", "#Ä00"};
    for (auto _ : state) {
        for (int i = 0; i < rowCount; ++i) {
            benchmark::DoNotOptimize(Color::fromHex(texts[static_cast<std::size_t>(i) % texts.size()]));
        }
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(BM_ColorFromHex)->Unit(benchmark::kMicrosecond);

void BM_SeedAlias(benchmark::State& state) {
    const std::array<std::string, 4> names{"Еда", "Groceries", "Transport", "Кафе и рестораны"};
    for (auto _ : state) {
        for (int i = 0; i < rowCount; ++i) {
            benchmark::DoNotOptimize(SeedData::alias(names[static_cast<std::size_t>(i) % names.size()]));
        }
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(BM_SeedAlias)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace purslet
