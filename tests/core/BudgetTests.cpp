// Budgets: which version applies to a month, the month-by-category sums kept up to date as
// expenses change, the figures a month shows (left, per day, over, carried), the warnings told
// once, and the typed amount.
#include "Budgets/BudgetAmount.h"
#include "Budgets/BudgetFigures.h"
#include "Models/BudgetPlan.h"
#include "Budgets/BudgetWarnings.h"
#include "Budgets/MonthSums.h"

#include "Localization/DateFormatting.h"
#include "Store/ModelContainer.h"
#include "Support/UserSettings.h"

#include <gtest/gtest.h>

#include "LocalDate.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace purslet {
namespace {

// The zone these tests read dates in, for the C library (local()) and the calendar alike.
void pinZone() {
    setenv("TZ", "Europe/Berlin", 1);
    // tzset() makes the C library read the new TZ before local() converts any date.
    tzset();
    setTimeZoneForTesting("Europe/Berlin");
}

// Noon is the default because it stays clear of midnight and of clock changes; tests about the
// edges of a month or a morning pass their own hour.
Date local(int year, int month, int day, int hour = 12) {
    return Date(purslet::testing::localSeconds(year, month, day, hour));
}

// January counts as 0 within its year, so month(2025, 12) is 24311 and adding 1 gives 24312, which
// is month(2026, 1).
MonthNumber month(int year, int monthOfYear) {
    return year * 12 + (monthOfYear - 1);
}

constexpr std::int64_t euros(std::int64_t value) {
    return value * 100;
}

// An empty amount makes the version that ends the overall budget from that month on.
BudgetVersion overall(MonthNumber first, std::optional<std::int64_t> cents, CarryOver mode = CarryOver::none) {
    return {BudgetKey::overall(), first, cents, mode};
}

// MonthSums is created on an empty store and is not rebuilt when expenses change, so these tests
// depend on it following the context's saves, removals and rollbacks. Plans are built by hand and
// passed to budgetMonth(), so no budget is stored here.
class BudgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pinZone();
        m_container = ModelContainer::openInMemory();
        m_sums = std::make_unique<MonthSums>(context());
        food = addCategory("Food");
        rent = addCategory("Rent");
    }
    void TearDown() override {
        // The sums were built on the container's context, so they are released before it.
        m_sums.reset();
        m_container.reset();
    }

    ModelContext& context() { return m_container->mainContext(); }
    MonthSums& sums() { return *m_sums; }

    CategoryRef addCategory(const std::string& name) {
        // The counter gives each category its own place in the sort order.
        auto made = std::make_shared<Category>(name, "🍔", "#F97316", m_nextSortOrder++, Date(0), std::nullopt);
        context().insert(made);
        context().save();
        return made;
    }
    // Saves at once, so the sums already contain the expense when a test asks for figures on its
    // next line. Without a category the expense counts in the month's total alone.
    ExpenseRef spend(double euroAmount, Date date, CategoryRef category = nullptr) {
        auto made = makeExpense(euroAmount, date, "", std::move(category), date);
        context().insert(made);
        context().save();
        return made;
    }
    BudgetFigures figures(const BudgetPlan& plan, const BudgetKey& key, MonthNumber shown, Date today,
                          std::int64_t planned = 0) {
        const BudgetMonthResult result = budgetMonth(plan, sums(), key, shown, today, planned);
        // EXPECT is used because ASSERT needs a function returning void. If the status is wrong
        // the test is marked as failed but goes on with whatever figures came back.
        EXPECT_EQ(result.status, BudgetMonthResult::Status::ready);
        return result.figures;
    }

    CategoryRef food;
    CategoryRef rent;

  private:
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<MonthSums> m_sums;
    std::int64_t m_nextSortOrder = 0;
};

TEST(BudgetMonths, NumbersAndStartsAgree) {
    pinZone();
    // The last evening and the first midnight of a month are the edges where a wrong zone shows:
    // midnight on 1 January in Berlin is still 31 December in UTC.
    EXPECT_EQ(monthNumber(local(2025, 3, 31, 23)), month(2025, 3));
    EXPECT_EQ(monthNumber(local(2025, 1, 1, 0)), month(2025, 1));
    EXPECT_EQ(monthStart(month(2025, 3)), Date(purslet::testing::localSeconds(2025, 3, 1)));
    // Adding 1 to a December must carry into the next year.
    EXPECT_EQ(monthStart(month(2025, 12) + 1), Date(purslet::testing::localSeconds(2026, 1, 1)));
    EXPECT_EQ(daysInMonth(month(2024, 2)), 29);
    EXPECT_EQ(daysInMonth(month(2025, 2)), 28);
    // March has 743 hours here, which is 30.96 days of 24 hours, so dividing seconds and cutting
    // off would give 30. October has 745 hours and could go wrong if rounded up.
    EXPECT_EQ(daysInMonth(month(2025, 3)), 31); // with the change to summer time
    EXPECT_EQ(daysInMonth(month(2025, 10)), 31);
}

TEST(BudgetPlanTest, AVersionAppliesFromItsMonthUntilTheNextAndARemovalEndsIt) {
    BudgetPlan plan;
    // Versions need not be adjacent: January's applies through March, April's through June, and
    // July's has no amount and ends the budget. The category key is a bare number, as the plan
    // needs no store behind it.
    plan.set(overall(month(2025, 1), euros(300)));
    plan.set(overall(month(2025, 4), euros(500), CarryOver::left));
    plan.set(overall(month(2025, 7), std::nullopt));
    plan.set({BudgetKey::of(7), month(2025, 2), euros(100), CarryOver::none});

    struct Case {
        MonthNumber month;
        std::optional<std::int64_t> overallCents;
        std::optional<std::int64_t> categoryCents;
    };
    // The months sit on both sides of each change, plus one before the first version and one years
    // after the last.
    const Case cases[] = {
        {month(2024, 12), std::nullopt, std::nullopt}, {month(2025, 1), euros(300), std::nullopt},
        {month(2025, 3), euros(300), euros(100)},      {month(2025, 4), euros(500), euros(100)},
        {month(2025, 6), euros(500), euros(100)},      {month(2025, 7), std::nullopt, euros(100)},
        {month(2030, 1), std::nullopt, euros(100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month);
        const BudgetVersion* whole = plan.applying(BudgetKey::overall(), c.month);
        const BudgetVersion* category = plan.applying(BudgetKey::of(7), c.month);
        // A null result and a version without an amount both read as no budget here.
        EXPECT_EQ(whole ? whole->amountCents : std::nullopt, c.overallCents);
        EXPECT_EQ(category ? category->amountCents : std::nullopt, c.categoryCents);
    }
    // An ended budget is left out: by August the overall one is gone and only the category's
    // remains.
    EXPECT_EQ(plan.budgetsIn(month(2025, 3)), (std::vector<BudgetKey>{BudgetKey::overall(), BudgetKey::of(7)}));
    EXPECT_EQ(plan.budgetsIn(month(2025, 8)), (std::vector<BudgetKey>{BudgetKey::of(7)}));

    // A second change in the same month replaces the first; earlier months keep theirs.
    plan.set(overall(month(2025, 4), euros(450), CarryOver::none));
    EXPECT_EQ(plan.applying(BudgetKey::overall(), month(2025, 5))->amountCents, euros(450));
    EXPECT_EQ(plan.applying(BudgetKey::overall(), month(2025, 3))->amountCents, euros(300));
    EXPECT_EQ(plan.versions().size(), 4u);
}

// The line under the month total: "160.00 € left · 12 days · 13.33 € a day" on 20 March.
TEST_F(BudgetTest, CurrentMonthLeftDaysPerDayAndOver) {
    // The one version starts in January without carry-over, so March has exactly 300.00 to spend,
    // whatever came before.
    BudgetPlan plan;
    plan.set(overall(month(2025, 1), euros(300)));
    // The planned amount is an argument to the figures and not a stored expense, so it is kept
    // apart from the amounts spent.
    struct Case {
        const char* what;
        std::vector<double> spent;
        std::int64_t planned;
        int today;
        std::int64_t left;
        int days;
        std::int64_t perDay;
        std::int64_t over;
    };
    // Today counts as a day left: on the 20th of a month with 31 days that is 31 - 20 + 1 = 12.
    // The daily amount is cut down to whole cents, so 16000 / 12 gives 1333 and 30000 / 31 gives
    // 967, not 968. Spending the exact amount leaves 0 without being over, and once a budget is
    // over the daily amount is 0, not negative.
    const Case cases[] = {
        {"the example", {100, 40}, 0, 20, euros(160), 12, 1333, 0},
        {"planned counts as taken", {100}, euros(40), 20, euros(160), 12, 1333, 0},
        {"first day", {}, 0, 1, euros(300), 31, 967, 0},
        {"last day", {299.99}, 0, 31, 1, 1, 1, 0},
        {"exactly spent", {300}, 0, 10, 0, 22, 0, 0},
        {"over", {200, 140}, 0, 20, -euros(40), 12, 0, euros(40)},
        {"a refund gives back", {340, -50}, 0, 20, euros(10), 12, 83, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ExpenseRef> made;
        for (const double amount : c.spent)
            made.push_back(spend(amount, local(2025, 3, 5), food));
        // Nine in the morning rather than midnight, so the days left must be counted by date and
        // not by elapsed hours.
        const BudgetFigures f = figures(plan, BudgetKey::overall(), month(2025, 3), local(2025, 3, c.today, 9), c.planned);
        EXPECT_EQ(f.timing, MonthTiming::current);
        EXPECT_EQ(f.leftCents, c.left);
        EXPECT_EQ(f.daysLeft, c.days);
        EXPECT_EQ(f.perDayCents, c.perDay);
        EXPECT_EQ(f.over(), c.over > 0);
        EXPECT_EQ(f.overCents(), c.over);
        // The store is shared by all rows, so each row removes its expenses and saves; otherwise
        // the next would start with money already spent.
        for (const ExpenseRef& expense : made)
            context().remove(expense);
        context().save();
    }
}

TEST_F(BudgetTest, PastMonthsShowSpentAgainstBudgetAndFutureMonthsTheBudgetAlone) {
    BudgetPlan plan;
    plan.set(overall(month(2025, 1), euros(300)));
    spend(120, local(2025, 2, 3));
    spend(70, local(2025, 4, 3)); // booked ahead
    const Date today = local(2025, 3, 20);

    // A planned amount of 99.00 is passed in on purpose: a finished month ignores it, which leaves
    // 300 - 120 = 180.
    const BudgetFigures past = figures(plan, BudgetKey::overall(), month(2025, 2), today, euros(99));
    EXPECT_EQ(past.timing, MonthTiming::past);
    EXPECT_EQ(past.spentCents, euros(120));
    EXPECT_EQ(past.plannedCents, 0);
    EXPECT_EQ(past.leftCents, euros(180));
    EXPECT_EQ(past.daysLeft, 0);
    EXPECT_EQ(past.perDayCents, 0);

    // Neither the planned 99.00 nor the 70.00 already stored for April counts while the month lies
    // ahead, so the full 300.00 is left.
    const BudgetFigures future = figures(plan, BudgetKey::overall(), month(2025, 4), today, euros(99));
    EXPECT_EQ(future.timing, MonthTiming::future);
    EXPECT_EQ(future.amountCents, euros(300));
    EXPECT_EQ(future.spentCents, 0);
    EXPECT_EQ(future.leftCents, euros(300));

    // A month before the first version has no budget, which is a status of its own and not a
    // budget of zero.
    EXPECT_EQ(budgetMonth(plan, sums(), BudgetKey::overall(), month(2024, 12), today).status,
              BudgetMonthResult::Status::none);
}

TEST_F(BudgetTest, OverallAndCategoryBudgetsCountTheSameExpenseEachAgainstItsOwnAmount) {
    BudgetPlan plan;
    plan.set(overall(month(2025, 1), euros(1000)));
    plan.set({BudgetKey::of(food->persistentModelID()), month(2025, 1), euros(200), CarryOver::none});
    spend(150, local(2025, 3, 2), food);
    spend(600, local(2025, 3, 2), rent);
    spend(30, local(2025, 3, 2)); // uncategorised: the month total only
    const Date today = local(2025, 3, 20);
    // The total takes all three expenses: 1000 - 150 - 600 - 30 = 220. The food budget takes its
    // own one alone: 200 - 150 = 50.
    EXPECT_EQ(figures(plan, BudgetKey::overall(), month(2025, 3), today).leftCents, euros(220));
    EXPECT_EQ(figures(plan, BudgetKey::of(food->persistentModelID()), month(2025, 3), today).leftCents, euros(50));
    // Spending in a category does not give it a budget, and the overall one does not stand in for
    // it.
    EXPECT_EQ(budgetMonth(plan, sums(), BudgetKey::of(rent->persistentModelID()), month(2025, 3), today).status,
              BudgetMonthResult::Status::none);
}

// January leaves 50, February overspends by 50 (its own 300 plus what came over), March is shown.
TEST_F(BudgetTest, CarriedInEachModeAcrossMonths) {
    spend(250, local(2025, 1, 10));
    spend(400, local(2025, 2, 10));
    spend(20, local(2025, 3, 10));
    struct Case {
        CarryOver mode;
        std::int64_t februaryCarried;
        std::int64_t marchCarried;
        std::int64_t marchLeft;
    };
    // January leaves 300 - 250 = 50. With leftAndOverspent, February ends at 350 - 400 = -50, so
    // March has 250 to spend and 230 left after its own 20. The other two modes bring nothing into
    // March, leaving 300 - 20 = 280.
    const Case cases[] = {
        {CarryOver::none, 0, 0, euros(280)},
        {CarryOver::left, euros(50), 0, euros(280)},                    // February: 350 - 400 < 0, nothing carried
        {CarryOver::leftAndOverspent, euros(50), -euros(50), euros(230)}, // the overspend comes off March
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        BudgetPlan plan;
        // A single version covers all three months, so the mode is the same at each step of the
        // chain.
        plan.set(overall(month(2025, 1), euros(300), c.mode));
        const Date today = local(2025, 3, 20);
        const BudgetFigures january = figures(plan, BudgetKey::overall(), month(2025, 1), today);
        EXPECT_EQ(january.carriedCents, 0); // the first month of a budget starts afresh
        const BudgetFigures february = figures(plan, BudgetKey::overall(), month(2025, 2), today);
        EXPECT_EQ(february.carriedCents, c.februaryCarried);
        // What can be spent is the month's own amount plus what was carried in, before any
        // spending is taken off.
        EXPECT_EQ(february.availableCents(), euros(300) + c.februaryCarried);
        const BudgetFigures march = figures(plan, BudgetKey::overall(), month(2025, 3), today);
        EXPECT_EQ(march.carriedCents, c.marchCarried);
        EXPECT_EQ(march.leftCents, c.marchLeft);
    }
}

TEST_F(BudgetTest, CarryOverChainsThroughManyMonthsWithoutCountingTwice) {
    // 100 a month, 60 spent each month: 40 more carried each month.
    BudgetPlan plan;
    plan.set(overall(month(2024, 1), euros(100), CarryOver::left));
    // The loop fills the whole year, and December is then read from the middle of the next one, so
    // carried amounts are worked out for past months too.
    for (int m = 1; m <= 12; ++m)
        spend(60, local(2024, m, 15));
    const BudgetFigures december = figures(plan, BudgetKey::overall(), month(2024, 12), local(2025, 6, 1));
    // January starts with nothing carried, so eleven earlier months each add 40, giving 440.
    // December then has 100 + 440 - 60 = 480 left, which is twelve times 40.
    EXPECT_EQ(december.carriedCents, euros(40 * 11));
    EXPECT_EQ(december.leftCents, euros(40 * 12));
}

TEST_F(BudgetTest, ABudgetChangedMidHistoryLeavesEarlierMonthsAsTheyWere) {
    BudgetPlan plan;
    plan.set(overall(month(2025, 1), euros(300), CarryOver::left));
    spend(200, local(2025, 1, 10));
    spend(200, local(2025, 2, 10));
    spend(200, local(2025, 3, 10));
    const Date today = local(2025, 3, 20);
    // At this point January leaves 100, so February has 400 to spend and 200 left. These figures
    // must survive the change made in March.
    const BudgetFigures februaryBefore = figures(plan, BudgetKey::overall(), month(2025, 2), today);

    // Changed in March: a lower amount, no carry-over from March on.
    plan.set(overall(month(2025, 3), euros(250), CarryOver::none));
    const BudgetFigures februaryAfter = figures(plan, BudgetKey::overall(), month(2025, 2), today);
    EXPECT_EQ(februaryAfter.amountCents, februaryBefore.amountCents);
    EXPECT_EQ(februaryAfter.carriedCents, euros(100));
    EXPECT_EQ(februaryAfter.leftCents, februaryBefore.leftCents);
    const BudgetFigures march = figures(plan, BudgetKey::overall(), month(2025, 3), today);
    EXPECT_EQ(march.amountCents, euros(250));
    EXPECT_EQ(march.carriedCents, 0);
    // 250 - 200 = 50. Under the old version March would have had 300 + 200 - 200 = 300 left.
    EXPECT_EQ(march.leftCents, euros(50));

    // Carry-over on again from April: March's own 250 is what April takes over from.
    plan.set(overall(month(2025, 4), euros(250), CarryOver::left));
    spend(100, local(2025, 4, 10));
    EXPECT_EQ(figures(plan, BudgetKey::overall(), month(2025, 4), local(2025, 4, 20)).carriedCents, euros(50));

    // A month without a budget breaks the chain.
    plan.set(overall(month(2025, 5), std::nullopt));
    // April still had 250 + 50 - 100 = 200 left, but May has no budget, so June starts afresh in
    // spite of its mode.
    plan.set(overall(month(2025, 6), euros(250), CarryOver::leftAndOverspent));
    EXPECT_EQ(figures(plan, BudgetKey::overall(), month(2025, 6), local(2025, 6, 20)).carriedCents, 0);
}

TEST_F(BudgetTest, EditingOrDeletingAnOldExpenseChangesTheCarriedAmountsAfterIt) {
    BudgetPlan plan;
    // The two budgets use different modes so that one edit can be followed through both: the
    // overall one passes an overspend on, the food one drops it.
    plan.set(overall(month(2025, 1), euros(300), CarryOver::leftAndOverspent));
    plan.set({BudgetKey::of(food->persistentModelID()), month(2025, 1), euros(100), CarryOver::left});
    const ExpenseRef january = spend(250, local(2025, 1, 10), food);
    spend(300, local(2025, 2, 10));
    const Date today = local(2025, 3, 20);
    // Works the figures out again at each call from the sums as they stand, so it shows the effect
    // of the latest save.
    auto marchCarried = [&](const BudgetKey& key) {
        return figures(plan, key, month(2025, 3), today).carriedCents;
    };
    const BudgetKey foodKey = BudgetKey::of(food->persistentModelID());
    // January leaves 300 - 250 = 50 and February 350 - 300 = 50. The food budget starts February
    // with 0 after its overspend and spends nothing, since the 300 has no category, so 100 reaches
    // March.
    EXPECT_EQ(marchCarried(BudgetKey::overall()), euros(50));
    EXPECT_EQ(marchCarried(foodKey), euros(100)); // January's overspend is not carried in this mode

    // With 100 instead of 250, January leaves 200, and February passes on 300 + 200 - 300 = 200.
    january->setAmount(100); // edited
    context().save();
    EXPECT_EQ(marchCarried(BudgetKey::overall()), euros(200));

    january->setDate(local(2025, 2, 12)); // moved into February: January lost it, February gained it
    context().save();
    // The amount carried into March is 200 both before and after the move, so the two months'
    // spending is checked as well to prove that the expense changed months.
    EXPECT_EQ(figures(plan, BudgetKey::overall(), month(2025, 1), today).spentCents, 0);
    EXPECT_EQ(figures(plan, BudgetKey::overall(), month(2025, 2), today).spentCents, euros(400));
    EXPECT_EQ(marchCarried(BudgetKey::overall()), euros(200)); // 300 + 300 - 400

    // With the expense in December 2024, January passes on its full 300 and February 300 + 300 -
    // 300 = 300. Food spends nothing in two months and passes on 200.
    january->setDate(local(2024, 12, 12)); // moved out of every month the budget knows
    context().save();
    EXPECT_EQ(marchCarried(BudgetKey::overall()), euros(300));
    EXPECT_EQ(marchCarried(foodKey), euros(200));

    january->setDate(local(2025, 1, 10));
    // The date and the category change in one save, so the sums must take both in together. The
    // expense is back in January's total but not in food's: 200 reaches March in either budget.
    january->setCategory(rent); // another category: food's months lose it
    context().save();
    EXPECT_EQ(marchCarried(foodKey), euros(200));
    EXPECT_EQ(marchCarried(BudgetKey::overall()), euros(200));

    context().remove(january); // deleted
    context().save();
    EXPECT_EQ(marchCarried(BudgetKey::overall()), euros(300));

    // A rollback of unsaved changes returns to the saved sums.
    const ExpenseRef pending = makeExpense(500.0, local(2025, 1, 3), "", food, local(2025, 1, 3));
    context().insert(pending);
    // Makes the sums see the insert without saving it. January then ends at 300 - 500 = -200 and
    // February at 300 - 200 - 300 = -200, which comes off March.
    context().processPendingChanges();
    EXPECT_EQ(marchCarried(BudgetKey::overall()), -euros(200));
    context().rollback();
    EXPECT_EQ(marchCarried(BudgetKey::overall()), euros(300));
}

TEST_F(BudgetTest, ARemovedCategoryLeavesItsSpendingInTheMonthTotal) {
    spend(80, local(2025, 3, 2), food);
    spend(20, local(2025, 3, 3), rent);
    const MonthSpending* before = sums().month(month(2025, 3));
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->of(food->persistentModelID()), euros(80));
    // Taken before the removal, to ask the sums about the category afterwards.
    const PersistentID foodId = food->persistentModelID();
    context().remove(food);
    context().save();
    const MonthSpending* after = sums().month(month(2025, 3));
    ASSERT_NE(after, nullptr);
    // A category without spending in the month gives 0, so a removed one reads the same as one
    // never used.
    EXPECT_EQ(after->of(foodId), 0);
    EXPECT_EQ(after->of(rent->persistentModelID()), euros(20));
    // The 80.00 has left the category but not the month: 80 + 20 still makes 100.
    EXPECT_EQ(after->totalCents, euros(100));
}

TEST_F(BudgetTest, WarningsAt80And100PercentAreToldOncePerBudgetAndMonth) {
    BudgetPlan plan;
    plan.set(overall(month(2025, 1), euros(1000)));
    const BudgetKey foodKey = BudgetKey::of(food->persistentModelID());
    plan.set({foodKey, month(2025, 1), euros(100), CarryOver::none});
    // Passed to each check, which looks up what was told and adds to it; without this shared set,
    // each save past a threshold would warn again.
    std::set<GivenBudgetWarning> given;
    auto save = [&](double amount, Date date, CategoryRef category) {
        // The expense is saved first, so the percentage already includes it.
        spend(amount, date, category);
        // The 0 is just a filler for an expense without a category; the call then passes an empty
        // category and never uses it.
        const PersistentID id = category ? category->persistentModelID() : 0;
        return budgetWarnings(plan, sums(), {{monthNumber(date), category ? std::optional(id) : std::nullopt}}, given);
    };
    const Date march = local(2025, 3, 5);
    EXPECT_TRUE(save(79, march, food).empty());
    // A warning holds the budget, the month, the threshold reached and the actual percentage: 79 +
    // 3 makes 82 of 100.
    EXPECT_EQ(save(3, march, food), (std::vector<BudgetWarning>{{foodKey, month(2025, 3), 80, 82}}));
    EXPECT_TRUE(save(5, march, food).empty()); // 87%: told already
    // 82 + 5 + 13 is exactly 100, so a threshold counts as soon as it is reached. The 50 after it
    // finds both thresholds told.
    EXPECT_EQ(save(13, march, food), (std::vector<BudgetWarning>{{foodKey, month(2025, 3), 100, 100}}));
    EXPECT_TRUE(save(50, march, food).empty());
    // Another month starts again; a jump past both thresholds tells the higher one only.
    EXPECT_EQ(save(120, local(2025, 4, 2), food), (std::vector<BudgetWarning>{{foodKey, month(2025, 4), 100, 120}}));
    EXPECT_TRUE(save(1, local(2025, 4, 3), food).empty());
    // The overall budget is its own: 150 of 1000 spent in March so far, then 800.
    EXPECT_EQ(save(650, march, rent),
              (std::vector<BudgetWarning>{{BudgetKey::overall(), month(2025, 3), 80, 80}}));
    // April's 80 was never shown, yet it is recorded along with the 100, so it cannot turn up
    // later as a lesser warning.
    EXPECT_TRUE(given.contains({foodKey, month(2025, 4), 80}));
}

TEST(BudgetAmountTest, TypedAmountsAreCheckedAsInTheAddForm) {
    struct Case {
        const char* text;
        // Holds either cents or the reason for refusal, and the comparison needs both the same
        // kind and the same value. The numbers are spelled as int64 so that they select the cents
        // side.
        std::variant<std::int64_t, BudgetAmountError> expected;
    };
    // Outer spaces are dropped and a comma works as the decimal sign. 0.001 is above zero but
    // comes to 0 cents, so it is refused as zero. The limit of 1000000 is itself allowed, and one
    // cent more is not. Infinity counts as too large, while nan is not a number at all.
    const Case cases[] = {
        {"300", std::int64_t{30000}},
        {" 12,5 ", std::int64_t{1250}},
        {"0.01", std::int64_t{1}},
        {"1000000", std::int64_t{100000000}},
        {"", BudgetAmountError::empty},
        {"  ", BudgetAmountError::empty},
        {"abc", BudgetAmountError::notANumber},
        {"12 €", BudgetAmountError::notANumber},
        {"1,2,3", BudgetAmountError::notANumber},
        {"nan", BudgetAmountError::notANumber},
        {"0", BudgetAmountError::zero},
        {"0,00", BudgetAmountError::zero},
        {"0.001", BudgetAmountError::zero},
        {"-5", BudgetAmountError::negative},
        {"1000000.01", BudgetAmountError::tooLarge},
        {"1e300", BudgetAmountError::tooLarge},
        {"inf", BudgetAmountError::tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseBudgetAmount(c.text), c.expected);
    }
}

// A store opened with only the current month read: figures that need earlier months wait.
TEST(BudgetLoading, FiguresWaitForMonthsStillLoading) {
    pinZone();
    std::string pattern = (std::filesystem::temp_directory_path() / "purslet-budgets-XXXXXX").string();
    const std::filesystem::path folder = ::mkdtemp(pattern.data());
    const std::filesystem::path file = folder / "store.sqlite";
    {
        auto container = ModelContainer::open(file);
        ModelContext& context = container->mainContext();
        for (int m = 1; m <= 3; ++m)
            context.insert(makeExpense(100.0, local(2025, m, 10), "", nullptr, local(2025, m, 10)));
        context.save();
    }
    {
        const Date march = monthStart(month(2025, 3));
        // The window covers March alone, so January and February stay unread until
        // finishLoading().
        auto container = ModelContainer::open(file, LoadWindow{march, monthStart(month(2025, 4)), march});
        ModelContext& context = container->mainContext();
        MonthSums sums(context);
        BudgetPlan plan;
        // Carry-over since January makes March depend on the two unread months.
        plan.set(overall(month(2025, 1), euros(300), CarryOver::left));
        // This budget begins in March, so nothing earlier can be carried in and 300 - 100 = 200 is
        // ready at once.
        const BudgetPlan fresh({overall(month(2025, 3), euros(300))});
        const Date today = local(2025, 3, 20);
        // Waiting is reported instead of a figure that leaves out the carried amount and would
        // change a moment later.
        EXPECT_EQ(budgetMonth(plan, sums, BudgetKey::overall(), month(2025, 3), today).status,
                  BudgetMonthResult::Status::waiting);
        EXPECT_EQ(budgetMonth(fresh, sums, BudgetKey::overall(), month(2025, 3), today).figures.leftCents, euros(200));
        context.finishLoading();
        // The same sums object now has the earlier months: January leaves 200, and February passes
        // on 300 + 200 - 100 = 400.
        const BudgetMonthResult loaded = budgetMonth(plan, sums, BudgetKey::overall(), month(2025, 3), today);
        ASSERT_EQ(loaded.status, BudgetMonthResult::Status::ready);
        EXPECT_EQ(loaded.figures.carriedCents, euros(400));
    }
    // The second container was closed with its block, so the file is no longer in use.
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace purslet
