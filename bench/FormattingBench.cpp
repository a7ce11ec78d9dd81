// Formatting of the texts a month list shows per row: money amounts, day headings, month titles,
// category colours. Each iteration formats 1,000 rows, the size of a long month list.
#include "Models/Money.h"
#include "Models/SeedData.h"
#include "Support/Clock.h"
#include "Support/ColorHex.h"
#include "Support/DateFormatting.h"
#include "Support/UserSettings.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace purslet {
namespace {

constexpr int rowCount = 1000;

// Settings in memory with the language under test; the clock fixed so "today" is stable.
class FormattingScope {
  public:
    explicit FormattingScope(const char* language) {
        m_settings.setString("appLanguage", language);
        UserSettings::setStandard(&m_settings);
        Clock::setOverride([] { return Date(1'710'000'000.0); }); // March 2024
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

void BM_MoneyDisplay(benchmark::State& state) {
    FormattingScope scope(languageOf(state));
    std::vector<double> amounts;
    for (std::int64_t i = 0; i < rowCount; ++i) {
        amounts.push_back(static_cast<double>((i * 7919) % 250000 - 1000) / 100.0);
    }
    for (auto _ : state) {
        for (const double amount : amounts) {
            benchmark::DoNotOptimize(Money::display(amount));
        }
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(BM_MoneyDisplay)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DayTitle(benchmark::State& state) {
    FormattingScope scope(languageOf(state));
    // Rows of the last two years, a few per day, newest first: today, yesterday, this year, last year.
    std::vector<Date> dates;
    for (int i = 0; i < rowCount; ++i) {
        dates.push_back(Date(1'710'000'000.0 - i * 60'000.0));
    }
    for (auto _ : state) {
        for (const Date date : dates) {
            benchmark::DoNotOptimize(dayTitle(date));
        }
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(BM_DayTitle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
