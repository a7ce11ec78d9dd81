/*
 * Checks how expenses are assigned to months and days of the local calendar, above all around
 * midnight and clock changes. Instants are built from a wall time and an offset written out by
 * hand, so the expected values do not rest on the time zone code being tested. The month tests put
 * their expenses into an in-memory store and compare the slice read from it with a direct
 * membership check, while the day tests pass plain lists. The time zone is state of the whole
 * process, so the fixture sets it around each test and the cases for other zones switch it
 * themselves.
 */
#include "Analysis/ExpenseDays.h"

#include "Analysis/MonthExpenses.h"
#include "Localization/DateFormatting.h"
#include "Store/ModelContainer.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace purslet {
namespace {

// A UTC instant from a local wall time and the zone's offset from UTC at that moment.
Date local(int y, int m, int d, int h, int mi, int s, double offsetHours) {
    using namespace std::chrono;
    const sys_days day{year{y} / month{static_cast<unsigned>(m)} / static_cast<unsigned>(d)};
    // The type needs its full qualification, because the variable being declared already hides the
    // name seconds in its own initializer.
    const double seconds =
        static_cast<double>(duration_cast<std::chrono::seconds>(day.time_since_epoch()).count());
    // Local time runs ahead of UTC by the offset, so the offset is subtracted: midnight of 1 March
    // 2024 at offset 1 gives 1709251200 - 3600 = 1709247600, which is 23:00 UTC on 29 February.
    return Date(seconds + h * 3600.0 + mi * 60.0 + s - offsetHours * 3600.0);
}

ExpenseRef expense(double amount, Date date, std::string note = {}) {
    return makeExpense(amount, date, std::move(note), nullptr, date);
}

// The expenses in a store of their own, which keeps them newest first as the screens read them.
std::unique_ptr<ModelContainer> storeOf(std::span<const ExpenseRef> expenses) {
    auto container = ModelContainer::openInMemory();
    for (const ExpenseRef& e : expenses)
        container->mainContext().insert(e);
    // The caller has to keep the container for as long as it reads from its context.
    return container;
}

// Comparing notes checks which expenses are in a group and their order in one step.
std::vector<std::string> notes(std::span<const ExpenseRef> items) {
    std::vector<std::string> result;
    for (const ExpenseRef& item : items)
        result.emplace_back(item->note());
    return result;
}

// Puts the process's time zone back after a test that switches it.
class ExpenseDaysTest : public ::testing::Test {
  protected:
    // The offsets in the tests that do not switch zones assume Berlin: 1 in winter and 2 in
    // summer.
    void SetUp() override { setTimeZoneForTesting("Europe/Berlin"); }
    void TearDown() override { setTimeZoneForTesting("Europe/Berlin"); }
};

struct BoundaryCase {
    const char* zone;
    const char* what;
    Date date;
    bool inMarch2024;
};

// The base fixture is already a gtest Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MonthBoundaryTest : public ExpenseDaysTest, public ::testing::WithParamInterface<BoundaryCase> {};

// March 2024 holds a DST change in both zones, so its first and last instants have different offsets.
INSTANTIATE_TEST_SUITE_P(
    Zones, MonthBoundaryTest,
    ::testing::Values(
        BoundaryCase{"Europe/Berlin", "first instant", local(2024, 3, 1, 0, 0, 0, 1), true},
        BoundaryCase{"Europe/Berlin", "last second", local(2024, 3, 31, 23, 59, 59, 2), true},
        BoundaryCase{"Europe/Berlin", "first of next month", local(2024, 4, 1, 0, 0, 0, 2), false},
        BoundaryCase{"Europe/Berlin", "last second of previous month", local(2024, 2, 29, 23, 59, 59, 1),
                     false},
        BoundaryCase{"America/Los_Angeles", "first instant", local(2024, 3, 1, 0, 0, 0, -8), true},
        BoundaryCase{"America/Los_Angeles", "last second", local(2024, 3, 31, 23, 59, 59, -7), true},
        BoundaryCase{"America/Los_Angeles", "first of next month", local(2024, 4, 1, 0, 0, 0, -7), false},
        BoundaryCase{"America/Los_Angeles", "last second of previous month",
                     local(2024, 2, 29, 23, 59, 59, -8), false},
        BoundaryCase{"Asia/Kolkata", "last second", local(2024, 3, 31, 23, 59, 59, 5.5), true},
        BoundaryCase{"Asia/Kolkata", "first of next month", local(2024, 4, 1, 0, 0, 0, 5.5), false}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in these names and needs each to be
        // unique, hence zone plus description: Europe/Berlin with "first instant" becomes
        // Europe_Berlin_first_instant.
        std::string name = std::string(info.param.zone) + "_" + info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_P(MonthBoundaryTest, MembershipAndSliceAgree) {
    const BoundaryCase& c = GetParam();
    setTimeZoneForTesting(c.zone);
    // Noon UTC on the 15th falls on 15 March in all three zones, so the month asked for is never
    // in doubt.
    const Date march = local(2024, 3, 15, 12, 0, 0, 0);
    EXPECT_EQ(isInMonth(c.date, march), c.inMarch2024);

    // The slice of a newest-first list with neighbours one second either side of the case.
    const std::vector<ExpenseRef> list{expense(1, c.date + 1, "after"), expense(2, c.date, "case"),
                                       expense(3, c.date - 1, "before")};
    const auto store = storeOf(list);
    const auto slice = monthExpenses(store->mainContext(), march);
    bool found = false;
    for (const ExpenseRef& item : slice)
        found = found || item->note() == "case";
    EXPECT_EQ(found, c.inMarch2024);
    // The search above looks only for the case itself; this loop catches a neighbour wrongly let
    // in, such as the "after" expense one second past the last second of March.
    for (const ExpenseRef& item : slice)
        EXPECT_TRUE(isInMonth(item->date(), march)) << item->note();
}

TEST_F(ExpenseDaysTest, MonthSliceOfALongList) {
    // One expense every 7 hours across 2023-2025, newest first, as the store keeps them.
    std::vector<ExpenseRef> list;
    // The list spans 1095 days, or 26280 hours, which at one expense every 7 hours makes 3755
    // entries.
    for (Date d = local(2025, 12, 31, 0, 0, 0, 1); d >= local(2023, 1, 1, 0, 0, 0, 1); d = d - 7 * 3600.0)
        list.push_back(expense(1, d));
    const auto store = storeOf(list);
    // February 2024 has 696 hours, so it holds 99 or 100 expenses depending on where the steps
    // fall; the estimate is 696 / 7 + 1 = 100 with a tolerance of 1. May 2026 lies past the end of
    // the list and must give an empty slice.
    for (const auto& [month, expected] : {std::pair{local(2024, 2, 10, 0, 0, 0, 1), 29 * 24 / 7 + 1},
                                          std::pair{local(2026, 5, 1, 0, 0, 0, 2), 0}}) {
        const auto slice = monthExpenses(store->mainContext(), month);
        EXPECT_NEAR(double(slice.size()), double(expected), 1.0);
        // The estimate allows for one expense too many or too few, so the slice is also held to
        // the exact count from scanning the whole list.
        std::size_t scanned = 0;
        for (const ExpenseRef& item : list)
            scanned += isInMonth(item->date(), month) ? 1 : 0;
        EXPECT_EQ(slice.size(), scanned);
    }
}

TEST_F(ExpenseDaysTest, GroupsByDayNewestFirst) {
    const auto morning = expense(1.00, local(2024, 3, 5, 9, 0, 0, 1), "5th 09:00");
    const auto evening = expense(2.50, local(2024, 3, 5, 18, 0, 0, 1), "5th 18:00");
    const auto third = expense(0.05, local(2024, 3, 3, 12, 0, 0, 1), "3rd");
    // The input runs from oldest to newest, so days has to order both the days and the expenses
    // within a day. Each day's id is its local midnight, and the 5th adds up to 100 + 250 = 350
    // cents.
    const auto result = days(std::vector<ExpenseRef>{third, morning, evening});

    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].id, local(2024, 3, 5, 0, 0, 0, 1));
    EXPECT_EQ(notes(result[0].items), (std::vector<std::string>{"5th 18:00", "5th 09:00"}));
    EXPECT_EQ(result[0].totalCents(), 350);
    EXPECT_EQ(result[1].id, local(2024, 3, 3, 0, 0, 0, 1));
    EXPECT_EQ(result[1].totalCents(), 5);
}

TEST_F(ExpenseDaysTest, EqualDatesKeepTheirOrder) {
    const Date noon = local(2024, 3, 5, 12, 0, 0, 1);
    // Only the expense a minute later may move, to the front; a, b and c share one instant and
    // must stay in input order, which an unstable sort would not promise.
    const std::vector<ExpenseRef> input{expense(1, noon, "a"), expense(1, noon + 60, "later"),
                                        expense(1, noon, "b"), expense(1, noon, "c")};
    const auto result = days(input);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(notes(result[0].items), (std::vector<std::string>{"later", "a", "b", "c"}));
}

TEST_F(ExpenseDaysTest, TotalsCountLegacyRecordsByTheirAmount) {
    const auto legacy = expense(19.99, local(2024, 3, 5, 10, 0, 0, 1));
    // Without stored cents the total has to come from the amount: 19.99 must round to 1999, which
    // with the other expense's 1 makes 2000. The product with 100 is not exact in binary, so
    // cutting it off could lose a cent.
    legacy->setAmountCents(std::nullopt);
    const auto result = days(std::vector<ExpenseRef>{legacy, expense(0.01, local(2024, 3, 5, 9, 0, 0, 1))});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].totalCents(), 2000);
}

TEST_F(ExpenseDaysTest, DaysAcrossDaylightSavingChanges) {
    struct Case {
        const char* zone;
        Date early; // the first hour of a day with a clock change
        Date late;  // its last hour
        Date dayStart;
    };
    const Case cases[] = {
        // 23-hour day: clocks jump from 02:00 to 03:00.
        {"Europe/Berlin", local(2024, 3, 31, 0, 30, 0, 1), local(2024, 3, 31, 23, 30, 0, 2),
         local(2024, 3, 31, 0, 0, 0, 1)},
        // 25-hour day: clocks fall back from 02:00 to 01:00.
        {"America/Los_Angeles", local(2024, 11, 3, 0, 30, 0, -7), local(2024, 11, 3, 23, 30, 0, -8),
         local(2024, 11, 3, 0, 0, 0, -7)},
    };
    for (const Case& c : cases) {
        setTimeZoneForTesting(c.zone);
        // Half past midnight less one hour is 23:30 of the day before, which must form a group of
        // its own.
        const auto before = expense(1, c.early - 3600.0, "day before");
        const auto result =
            days(std::vector<ExpenseRef>{expense(1, c.late, "late"), expense(1, c.early, "early"), before});
        ASSERT_EQ(result.size(), 2u) << c.zone;
        // In Los Angeles the late expense comes 24.5 hours after the day's start, so counting a
        // day as 24 hours would push it into the next one. In Berlin the same wall times are only
        // 22.5 hours apart.
        EXPECT_EQ(result[0].id, c.dayStart) << c.zone;
        EXPECT_EQ(notes(result[0].items), (std::vector<std::string>{"late", "early"})) << c.zone;
        EXPECT_EQ(notes(result[1].items), (std::vector<std::string>{"day before"})) << c.zone;
    }
}

TEST_F(ExpenseDaysTest, EmptyMonthHasNoDays) {
    EXPECT_TRUE(days(std::span<const ExpenseRef>{}).empty());
}

TEST_F(ExpenseDaysTest, DefaultDateIsNowOnlyInTheCurrentMonth) {
    const Date now = local(2025, 3, 15, 12, 34, 56, 1);
    struct Case {
        const char* what;
        Date month;
        Date expected;
    };
    // A month that holds now gives now itself, whichever instant names the month, even one past
    // the clock change. Another month gives its first local instant: 14 February 15:00 becomes 1
    // February 00:00. The year counts too, so March 2024 is not the current month.
    const Case cases[] = {
        {"current month", local(2025, 3, 1, 0, 0, 0, 1), now},
        {"an instant inside the current month", local(2025, 3, 31, 23, 0, 0, 2), now},
        {"earlier month", local(2025, 1, 1, 0, 0, 0, 1), local(2025, 1, 1, 0, 0, 0, 1)},
        {"later month", local(2025, 4, 1, 0, 0, 0, 2), local(2025, 4, 1, 0, 0, 0, 2)},
        {"same month of another year", local(2024, 3, 1, 0, 0, 0, 1), local(2024, 3, 1, 0, 0, 0, 1)},
        {"middle of another month", local(2025, 2, 14, 15, 0, 0, 1), local(2025, 2, 1, 0, 0, 0, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(defaultDate(c.month, now), c.expected) << c.what;
}

} // namespace
} // namespace purslet
