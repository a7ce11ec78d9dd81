/*
 * Checks one month's spending analysis: category slices with sums and share texts, and a six-month
 * series of totals. Tests store expenses through the fixture's helpers in an in-memory container,
 * then pass a date in the shown month to monthExpenses() and give that list to slices() and
 * totalCents(), or pass the date straight to monthlyTotals(). Names, labels and month edges depend
 * on a global language and time zone, which the fixture sets before each test. Looping tests open
 * a fresh container where one case's expenses would spoil the next.
 */
#include "Analysis/AnalysisComputations.h"

#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Store/ModelContainer.h"
#include "Support/UserSettings.h"

#include <gtest/gtest.h>

#include "LocalDate.h"

#include <ctime>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace purslet {
namespace {

// A local date-time in Europe/Berlin (the zone these tests pin).
Date local(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    return Date(purslet::testing::localSeconds(year, month, day, hour, minute, second));
}

class AnalysisTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Installing m_settings as the standard settings is what lets setLanguage() steer the code
        // under test: it writes to this member, and later name lookups see the change.
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
        setTimeZoneForTesting("Europe/Berlin");
        setLanguage("en");
        m_container = ModelContainer::openInMemory();
    }
    void TearDown() override {
        // The container goes first, while the settings are still installed; then the standard
        // settings let go of m_settings, which dies with the fixture.
        m_container.reset();
        UserSettings::setStandard(nullptr);
    }

    void setLanguage(const char* code) { m_settings.setString("appLanguage", code); }
    ModelContext& context() { return m_container->mainContext(); }

    // With a key the displayed name follows the language; without one the given name is shown as
    // it stands. Each call takes the next sort order, so no two categories of a test share one.
    CategoryRef category(const std::string& name, const std::string& emoji = "🍔",
                         const std::string& colorHex = "#F97316",
                         std::optional<std::string> key = std::nullopt) {
        auto made =
            std::make_shared<Category>(name, emoji, colorHex, m_nextSortOrder++, Date(0), std::move(key));
        context().insert(made);
        context().save();
        return made;
    }

    ExpenseRef expense(double euros, Date date, CategoryRef of = nullptr) {
        auto made = makeExpense(euros, date, "", std::move(of), date);
        context().insert(made);
        context().save();
        return made;
    }

    [[nodiscard]] std::vector<CategorySlice> slicesOf(Date month) {
        return slices(monthExpenses(context(), month));
    }

    UserSettings m_settings;
    std::unique_ptr<ModelContainer> m_container;
    std::int64_t m_nextSortOrder = 0;
};

struct ExpectedSlice {
    const char* name;
    std::int64_t cents;
    const char* share;
};

// Expenses are added oldest first; the month's list reads newest first, and groups with equal
// sums keep that order.
struct SliceCase {
    const char* tag;
    std::vector<std::pair<double, const char*>> expenses; // euros, category name (null: none)
    std::vector<ExpectedSlice> expected;
};

// In the first case Food gathers 10.00 and 2.50 into 1250 of 1750 cents, 71.4%, shown as 71%; the
// other 500 are 28.6%, shown as 29%. The largest sum comes first. In the equal halves Transport
// leads because its expense is a day newer.
TEST_F(AnalysisTest, SlicesSumsAndShareTexts) {
    // Exact halves go to the even neighbour: 1 of 8 is 12.5% and gives 12%, 7 of 8 is 87.5% and
    // gives 88%.
    const std::vector<SliceCase> cases = {
        {"food twice and one uncategorised",
         {{10.00, "Food"}, {5.00, nullptr}, {2.50, "Food"}},
         {{"Food", 1250, "71%"}, {"Uncategorized", 500, "29%"}}},
        {"equal halves in first-met order",
         {{5.00, "Food"}, {5.00, "Transport"}},
         {{"Transport", 500, "50%"}, {"Food", 500, "50%"}}},
        {"one third", {{0.01, "Food"}, {0.02, "Transport"}}, {{"Transport", 2, "67%"}, {"Food", 1, "33%"}}},
        {"one eighth rounds half to even",
         {{0.01, "Food"}, {0.07, "Transport"}},
         {{"Transport", 7, "88%"}, {"Food", 1, "12%"}}},
        {"three eighths",
         {{0.03, "Food"}, {0.05, "Transport"}},
         {{"Transport", 5, "62%"}, {"Food", 3, "38%"}}},
        {"a single slice", {{3.00, nullptr}, {4.00, nullptr}}, {{"Uncategorized", 700, "100%"}}},
    };
    for (const SliceCase& c : cases) {
        SCOPED_TRACE(c.tag);
        m_container = ModelContainer::openInMemory();
        std::vector<CategoryRef> made;
        // Returns the same object for a repeated name, so two Food expenses share one category.
        auto named = [&](const char* name) -> CategoryRef {
            if (!name)
                return nullptr;
            for (const CategoryRef& existing : made) {
                if (existing->name() == name)
                    return existing;
            }
            made.push_back(category(name));
            return made.back();
        };
        // Each expense falls a day after the one before, so the last listed is the newest and the
        // first met.
        int day = 1;
        for (const auto& [euros, name] : c.expenses)
            expense(euros, local(2025, 3, day++), named(name));

        const auto month = monthExpenses(context(), local(2025, 3, 1));
        const std::int64_t total = totalCents(month);
        const std::vector<CategorySlice> result = slices(month);
        ASSERT_EQ(result.size(), c.expected.size());
        for (std::size_t i = 0; i < result.size(); ++i) {
            EXPECT_EQ(result[i].name, c.expected[i].name) << i;
            EXPECT_EQ(result[i].amountCents, c.expected[i].cents) << i;
            EXPECT_EQ(shareText(result[i].amountCents, total), c.expected[i].share) << i;
        }
    }
}

TEST_F(AnalysisTest, UncategorisedSliceLook) {
    expense(5.00, local(2025, 3, 2));
    const auto result = slicesOf(local(2025, 3, 1));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].emoji, "📦");
    EXPECT_EQ(result[0].color, Color::fromHex("#94A3B8"));
}

// Ties go to the even neighbour: 5 of 1000 (0.5%) gives 0%, while 15 (1.5%) and 25 (2.5%) both
// give 2%. A zero or negative total gives 0% whatever the amount, and a negative amount keeps its
// sign. INT64_MAX becomes 2^63 as a double, and a hundred times that is the long figure expected
// here, which a 64-bit integer could not hold.
TEST_F(AnalysisTest, ShareTextRoundsAsTheCLibraryDoes) {
    struct Case {
        std::int64_t amount;
        std::int64_t total;
        const char* text;
    };
    const Case cases[] = {
        {1, 8, "12%"},    {3, 8, "38%"},
        {5, 8, "62%"},    {1, 3, "33%"},
        {2, 3, "67%"},    {1, 1, "100%"},
        {0, 10, "0%"},    {5, 1000, "0%"},
        {15, 1000, "2%"}, {25, 1000, "2%"},
        {5, 0, "0%"},     {5, -3, "0%"},
        {-1, 4, "-25%"},  {INT64_MAX, 1, "922337203685477580800%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shareText(c.amount, c.total), c.text) << c.amount << "/" << c.total;
}

// Grouping goes by the displayed name, not by the category object: a and b are separate records,
// yet their 100 and 200 cents form one slice of 300. In the second case the names differ in bytes,
// with é as one code point or as e plus a combining accent, but count as the same text.
TEST_F(AnalysisTest, CategoriesWithOneDisplayedNameFormOneSlice) {
    struct Case {
        const char* tag;
        std::string first;
        std::string second;
    };
    const Case cases[] = {
        {"same spelling", "Food", "Food"},
        {"composed and decomposed", "Caf\u00e9", "Cafe\u0301"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        m_container = ModelContainer::openInMemory();
        const CategoryRef a = category(c.first, "🍔", "#F97316");
        const CategoryRef b = category(c.second, "🥗", "#10B981");
        expense(2.00, local(2025, 3, 3), b);
        expense(1.00, local(2025, 3, 4), a); // the newest: met first
        const auto result = slicesOf(local(2025, 3, 1));
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0].amountCents, 300);
        EXPECT_EQ(result[0].name, c.first);
        EXPECT_EQ(result[0].emoji, "🍔");
        EXPECT_EQ(result[0].color, Color::fromHex("#F97316"));
    }
}

// The uncategorised group is named in the current language, and a category of that very name joins
// it: 100 and 200 cents make 300. Under Russian the English word is just another name, so two
// slices remain and the uncategorised one leads with 200.
TEST_F(AnalysisTest, ACategoryNamedLikeTheUncategorisedGroupSharesItsSlice) {
    struct Case {
        const char* language;
        const char* name;
        std::size_t sliceCount;
    };
    const Case cases[] = {{"en", "Uncategorized", 1}, {"ru", "Без категории", 1}, {"ru", "Uncategorized", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.name);
        setLanguage(c.language);
        m_container = ModelContainer::openInMemory();
        expense(1.00, local(2025, 3, 3), category(c.name, "🧾", "#3B82F6"));
        expense(2.00, local(2025, 3, 4));
        const auto result = slicesOf(local(2025, 3, 1));
        ASSERT_EQ(result.size(), c.sliceCount);
        EXPECT_EQ(result[0].amountCents, c.sliceCount == 1 ? 300 : 200);
        // The newer, uncategorised expense was met first: its look wins.
        EXPECT_EQ(result[0].emoji, "📦");
    }
}

// Names are worked out when slices are formed: the stored expenses stay the same while the
// language goes to Russian and back. The sums 300 and 100 differ, which fixes the order of the
// slices.
TEST_F(AnalysisTest, ALanguageChangeRenamesSeededAndUncategorisedSlices) {
    const CategoryRef food = category("Food", "🍔", "#F97316", std::string("Food"));
    expense(3.00, local(2025, 3, 3), food);
    expense(1.00, local(2025, 3, 4));
    const struct {
        const char* language;
        const char* food;
        const char* none;
    } cases[] = {
        {"en", "Food", "Uncategorized"}, {"ru", "Еда", "Без категории"}, {"en", "Food", "Uncategorized"}};
    for (const auto& c : cases) {
        setLanguage(c.language);
        const auto result = slicesOf(local(2025, 3, 1));
        ASSERT_EQ(result.size(), 2u);
        EXPECT_EQ(result[0].name, c.food) << c.language;
        EXPECT_EQ(result[1].name, c.none) << c.language;
    }
}

// The amounts double each time, so a wrong total shows which expense slipped in: 700 would mean
// that April was counted.
TEST_F(AnalysisTest, BoundaryInstantsCountInTheirOwnMonthOnly) {
    const CategoryRef food = category("Food");
    expense(1.00, local(2025, 3, 1, 0, 0, 0), food);     // first instant: in
    expense(2.00, local(2025, 3, 31, 23, 59, 59), food); // last second: in
    expense(4.00, local(2025, 4, 1, 0, 0, 0), food);     // next month: out
    expense(8.00, local(2025, 2, 28, 23, 59, 59), food); // month before: out

    for (const Date stamp : {local(2025, 3, 1, 0, 0, 0), local(2025, 3, 17, 15, 30, 0)}) {
        const auto month = monthExpenses(context(), stamp);
        EXPECT_EQ(totalCents(month), 300);
        const auto result = slices(month);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0].amountCents, 300);
        const auto series = monthlyTotals(context(), stamp);
        ASSERT_EQ(series.size(), 6u);
        // The series runs from oldest to newest: index 5 is the shown March, index 4 is February
        // with its 800 cents.
        EXPECT_EQ(series[5].totalCents, 300);
        EXPECT_EQ(series[4].totalCents, 800);
    }
}

// Counting back crosses the new year and the change between summer and winter time, so month
// starts have to come from the local calendar; subtracting a fixed number of seconds would miss
// midnight. The store is empty, which shows that months without expenses still get an entry of
// zero.
TEST_F(AnalysisTest, SeriesCoversTheSixMonthsEndingWithTheShownOne) {
    struct Case {
        const char* language;
        Date shown;
        std::vector<std::string> labels;
        Date firstMonth;
    };
    const Case cases[] = {
        {"en",
         local(2025, 1, 1, 0, 0, 0),
         {"Aug", "Sep", "Oct", "Nov", "Dec", "Jan"},
         local(2024, 8, 1, 0, 0, 0)},
        {"en", local(2025, 3, 20), {"Oct", "Nov", "Dec", "Jan", "Feb", "Mar"}, local(2024, 10, 1, 0, 0, 0)},
        {"ru",
         local(2025, 3, 1, 0, 0, 0),
         {"окт.", "нояб.", "дек.", "янв.", "февр.", "март"},
         local(2024, 10, 1, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        setLanguage(c.language);
        const auto series = monthlyTotals(context(), c.shown);
        ASSERT_EQ(series.size(), 6u);
        std::vector<std::string> labels;
        for (const MonthTotal& value : series) {
            labels.push_back(value.label);
            EXPECT_EQ(value.totalCents, 0);
        }
        EXPECT_EQ(labels, c.labels) << c.language;
        EXPECT_EQ(series.front().month, c.firstMonth);
        EXPECT_EQ(series.back().month, startOfMonth(c.shown));
    }
}

// October gathers 2.00 and 3.00 into 500 cents. The first and last expenses lie one second before
// the range and at the first instant after it.
TEST_F(AnalysisTest, SeriesSumsEachMonthAndIgnoresMonthsOutsideIt) {
    expense(1.00, local(2024, 9, 30, 23, 59, 59)); // before the series
    expense(2.00, local(2024, 10, 1, 0, 0, 0));
    expense(3.00, local(2024, 10, 15));
    expense(5.00, local(2024, 12, 24));
    expense(7.00, local(2025, 3, 31, 23, 59, 59));
    expense(9.00, local(2025, 4, 1, 0, 0, 0)); // after the shown month
    std::vector<std::int64_t> totals;
    for (const MonthTotal& value : monthlyTotals(context(), local(2025, 3, 10)))
        totals.push_back(value.totalCents);
    EXPECT_EQ(totals, (std::vector<std::int64_t>{500, 0, 500, 0, 0, 700}));
}

TEST_F(AnalysisTest, AnEmptyMonthHasNoSlicesAndAZeroSeriesEnd) {
    expense(4.00, local(2025, 2, 10));
    const auto month = monthExpenses(context(), local(2025, 3, 1));
    EXPECT_TRUE(month.empty());
    EXPECT_EQ(totalCents(month), 0);
    EXPECT_TRUE(slices(month).empty());
    const auto series = monthlyTotals(context(), local(2025, 3, 1));
    ASSERT_EQ(series.size(), 6u);
    EXPECT_EQ(series[4].totalCents, 400);
    EXPECT_EQ(series[5].totalCents, 0);
}

TEST_F(AnalysisTest, ALegacyAmountCountsItsRoundedCentsEverywhere) {
    const CategoryRef food = category("Food");
    const ExpenseRef legacy = expense(12.345, local(2025, 3, 5), food);
    // Clearing the stored cents leaves the euro amount to compute from. 12.345 is 1234.5 cents,
    // and the total, the slice and the series must all arrive at the same 1235.
    legacy->setAmountCents(std::nullopt);
    context().save();
    // Confirms that saving did not fill the cents in again; otherwise the checks below would not
    // reach the rounding.
    ASSERT_FALSE(legacy->amountCents().has_value());

    const auto month = monthExpenses(context(), local(2025, 3, 1));
    EXPECT_EQ(totalCents(month), 1235);
    const auto result = slices(month);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].amountCents, 1235);
    EXPECT_EQ(monthlyTotals(context(), local(2025, 3, 1)).back().totalCents, 1235);
}

TEST_F(AnalysisTest, IdentifiersAreDistinctWithinOneComputation) {
    for (const char* name : {"A", "B", "C"})
        expense(1.00, local(2025, 3, 2), category(name));
    const auto result = slicesOf(local(2025, 3, 1));
    ASSERT_EQ(result.size(), 3u);
    EXPECT_NE(result[0].id, result[1].id);
    EXPECT_NE(result[1].id, result[2].id);
    EXPECT_NE(result[0].id, result[2].id);
    const auto series = monthlyTotals(context(), local(2025, 3, 1));
    for (std::size_t i = 1; i < series.size(); ++i)
        EXPECT_NE(series[i].id, series[i - 1].id);
}

} // namespace
} // namespace purslet
