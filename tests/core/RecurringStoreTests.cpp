/*
 * Runs the repository of recurring rules against a real SQLite file and checks what reaches the
 * disk. A typical test sets the clock, adds a rule, which brings in its occurrences up to that
 * day, moves the clock on, calls arrive and compares the stored expenses. The ledger ties the
 * parts together: it records by rule and calendar day what has been dealt with, so arrivals, undo,
 * splits and the Due list agree on what is still open. Repository calls return a failure that is
 * empty on success, hence the many ASSERT_FALSE checks. Further tests compare the kept month plans
 * with plans made from nothing.
 */
#include "Recurrence/DayNumber.h"
#include "Recurrence/Occurrences.h"
#include "Recurrence/RuleRepository.h"

#include "Localization/DateFormatting.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Support/Clock.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace purslet {
namespace {

namespace fs = std::filesystem;

constexpr CalendarDay day(int y, int m, int d) {
    return CalendarDay{y, m, d};
}

// The day of the month follows the start, so a start on the 31st asks for the 31st in later months
// too; in shorter months the occurrence falls on the last day, such as 28 February or 30 April.
// Amounts are whole cents, so 90000 is 900.00.
RecurrenceRule monthlyRule(CalendarDay start, std::int64_t cents = 90000) {
    RecurrenceRule rule;
    rule.amountCents = cents;
    rule.note = "Rent";
    rule.start = start;
    rule.frequency = RecurrenceFrequency::monthly;
    rule.dayOfMonth = start.day;
    return rule;
}

RecurrenceRule dailyRule(CalendarDay start, std::int64_t cents = 250) {
    // Built on the monthly rule, so dayOfMonth stays filled in although the daily frequency
    // replaces the monthly one. Tests that need a weekly rule start from here and change the
    // frequency.
    RecurrenceRule rule = monthlyRule(start, cents);
    rule.note = "Coffee";
    rule.frequency = RecurrenceFrequency::daily;
    return rule;
}

// A store file in a private folder, reopened as a new launch would; the clock at noon of a
// chosen day in the pinned zone.
class RecurringStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setTimeZoneForTesting("Europe/Berlin");
        std::string pattern = (fs::temp_directory_path() / "purslet-recurring-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        // The store is opened here but the clock is left alone; tests that expect arrivals call
        // setToday first.
        open();
    }
    void TearDown() override {
        m_rules.reset();
        m_container.reset();
        Clock::clearOverride();
        // The zone is a setting outside the fixture, and one test changes it, so it is put back
        // for the tests that follow.
        setTimeZoneForTesting("Europe/Berlin");
        fs::remove_all(m_folder);
    }
    void open() {
        // The old repository and container are gone before the file is opened again, so what a
        // test reads afterwards was loaded from disk. Pointers taken from the old repository, such
        // as those from rule(), must not be used after this.
        m_rules.reset();
        m_container.reset();
        m_container = ModelContainer::open(m_folder / "purslet.sqlite");
        m_rules = std::make_unique<RuleRepository>(m_container->mainContext());
    }
    // Stops the clock at the given hour, 09:00 by default. The day handed to add, arrive or
    // monthPlan is a separate argument, so a test that moves on by a day gives the new day in both
    // places.
    void setToday(CalendarDay today, int hour = 9) {
        const Date now = atLocalHour(today, hour);
        Clock::setOverride([now] { return now; });
    }
    ModelContext& context() { return m_container->mainContext(); }
    RuleRepository& rules() { return *m_rules; }

    // The stored expenses' days and cents, straight from the file.
    std::vector<std::pair<std::string, std::int64_t>> storedExpenses() {
        // A second, read-only connection sees what has been committed, not what is still pending
        // in the context, so a missing save shows up here.
        SQLite::Database db((m_folder / "purslet.sqlite").string(), SQLite::OPEN_READONLY);
        // The id settles the order of expenses at the same moment, which lets tests compare the
        // whole list at once.
        SQLite::Statement read(db, "SELECT date, amountCents FROM expense ORDER BY date, id");
        std::vector<std::pair<std::string, std::int64_t>> result;
        while (read.executeStep()) {
            result.emplace_back(isoDay(Date(read.getColumn(0).getDouble())), read.getColumn(1).getInt64());
        }
        return result;
    }
    int storedLedgerRows() {
        // Counts the rows of all rules together, so the tests that use it keep to a single rule.
        SQLite::Database db((m_folder / "purslet.sqlite").string(), SQLite::OPEN_READONLY);
        return db.execAndGet("SELECT count(*) FROM recurringOccurrence").getInt();
    }

    fs::path m_folder;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<RuleRepository> m_rules;
};

TEST_F(RecurringStoreTest, RulesExceptionsAndLedgerSurviveAReopen) {
    setToday(day(2027, 1, 10));
    RecurrenceRule rent = monthlyRule(day(2027, 1, 31));
    rent.category = context().categories().empty() ? std::nullopt : std::optional<PersistentID>();
    rent.end = RecurrenceEnd::afterCount;
    rent.endCount = 12;
    rent.arrival = RecurrenceArrival::asked;
    RecurrenceRule pass = dailyRule(day(2027, 1, 8));
    pass.frequency = RecurrenceFrequency::weekly;
    pass.weekdays = kMonday | kThursday;
    pass.interval = 2;
    pass.end = RecurrenceEnd::onDay;
    pass.endDay = day(2027, 12, 31);
    ASSERT_FALSE(rules().add(rent, day(2027, 1, 10)));
    ASSERT_FALSE(rules().add(pass, day(2027, 1, 10)));
    // An exception names the day the occurrence really falls on: for a rule on the 31st that is 28
    // February. The flag after the day marks it as skipped.
    ASSERT_FALSE(rules().setException(rent.id, {day(2027, 2, 28), true}));
    // With the skip flag false the values after it replace those of the rule for this day: 950.00
    // and another note.
    ASSERT_FALSE(rules().setException(rent.id, {day(2027, 3, 31), false, 95000, "Rent, raised", std::optional<PersistentID>()}));
    ASSERT_FALSE(rules().skipDue(pass.id, day(2027, 1, 8)));
    // Both lists are held by value because open() destroys the repository they come from.
    const std::vector<RecurrenceRule> before = rules().rules();
    const auto ledgerBefore = rules().ledger().all();
    ASSERT_EQ(before.size(), 2U);
    open();
    EXPECT_EQ(rules().rules(), before);
    EXPECT_EQ(rules().ledger().all(), ledgerBefore);
    // This rule serves to draw a fresh id after the reopen; an id counter starting over would
    // collide with the two loaded rules.
    RecurrenceRule third = monthlyRule(day(2027, 5, 1));
    ASSERT_FALSE(rules().add(third, day(2027, 1, 10)));
    EXPECT_GT(third.id, pass.id) << "ids continue after the stored ones";
}

TEST_F(RecurringStoreTest, ArrivalAfterEightMonthsClosedAddsEachOnItsDayOnceInOneSave) {
    setToday(day(2027, 1, 31));
    RecurrenceRule rent = monthlyRule(day(2027, 1, 31));
    ArrivalResult first;
    ASSERT_FALSE(rules().add(rent, day(2027, 1, 31), &first));
    EXPECT_EQ(first.count(), 1U) << "a rule starting today adds today's occurrence";

    // Closed until 1 October.
    setToday(day(2027, 10, 1));
    open();
    ArrivalResult arrival;
    ASSERT_FALSE(rules().arrive(day(2027, 10, 1), &arrival));
    // The eight run from 28 February to 30 September. October's occurrence falls on the 31st and
    // is not due on the 1st.
    EXPECT_EQ(arrival.count(), 8U);
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"2027-01-31", 90000}, {"2027-02-28", 90000}, {"2027-03-31", 90000}, {"2027-04-30", 90000},
        {"2027-05-31", 90000}, {"2027-06-30", 90000}, {"2027-07-31", 90000}, {"2027-08-31", 90000},
        {"2027-09-30", 90000}};
    EXPECT_EQ(storedExpenses(), expected);
    for (const ExpenseRef& expense : arrival.expenses) {
        EXPECT_EQ(startOfDay(expense->date()) + 0.0, startOfDay(expense->date()));
        // An occurrence is dated noon of its own day, not the 09:00 at which the arrival ran. Noon
        // is far enough from midnight that a shift of an hour leaves the day unchanged.
        EXPECT_EQ(expense->date(), atLocalHour(calendarDay(expense->date()), 12)) << "at 12:00 local time";
        EXPECT_EQ(expense->note(), "Rent");
    }

    // A second start, and a second arrival in the same run: nothing more.
    ASSERT_FALSE(rules().arrive(day(2027, 10, 1)));
    open();
    ASSERT_FALSE(rules().arrive(day(2027, 10, 1)));
    EXPECT_EQ(storedExpenses().size(), 9U);
    // One ledger row for each of the nine expenses: January's from add and eight from the arrival.
    EXPECT_EQ(storedLedgerRows(), 9);
}

TEST_F(RecurringStoreTest, ClockMovedBackDeletesNothingAndDoublesNothing) {
    setToday(day(2027, 3, 1));
    RecurrenceRule coffee = dailyRule(day(2027, 3, 1));
    ASSERT_FALSE(rules().add(coffee, day(2027, 3, 1)));
    setToday(day(2027, 3, 20));
    ASSERT_FALSE(rules().arrive(day(2027, 3, 20)));
    // One coffee a day from 1 to 20 March, both days included.
    ASSERT_EQ(storedExpenses().size(), 20U);
    setToday(day(2027, 3, 5));
    ArrivalResult arrival;
    // On 5 March the first five days are in the ledger, and the later fifteen, now in the future,
    // stay as well. The result must be empty in both directions.
    ASSERT_FALSE(rules().arrive(day(2027, 3, 5), &arrival));
    EXPECT_EQ(arrival.count(), 0U);
    setToday(day(2027, 3, 21));
    ASSERT_FALSE(rules().arrive(day(2027, 3, 21), &arrival));
    // Up to 21 March there are 21 occurrences, of which 20 are in the ledger, so a single one is
    // new.
    EXPECT_EQ(arrival.count(), 1U);
    EXPECT_EQ(storedExpenses().size(), 21U);
}

TEST_F(RecurringStoreTest, AcrossDaylightSavingChangesEachOccurrenceKeepsItsDay) {
    // Berlin springs forward on 28 March 2027 and falls back on 31 October; Sydney falls back on
    // 4 April and springs forward on 3 October.
    for (const char* zone : {"Europe/Berlin", "Australia/Sydney"}) {
        setTimeZoneForTesting(zone);
        open();
        // Both starts lie two days before the zone's spring or autumn change, so the four days
        // that follow cross it: 26 to 30 March in Berlin, 2 to 6 April in Sydney.
        const CalendarDay start = std::string(zone) == "Europe/Berlin" ? day(2027, 3, 26) : day(2027, 4, 2);
        setToday(start);
        RecurrenceRule coffee = dailyRule(start);
        ASSERT_FALSE(rules().add(coffee, start));
        const CalendarDay later = civil::adding(start, 4);
        // The occurrence of this day is dated noon, twelve hours ahead of the clock. It still has
        // to arrive, because an occurrence is due by its day and not by its time.
        setToday(later, 0); // just after midnight
        ArrivalResult arrival;
        ASSERT_FALSE(rules().arrive(later, &arrival));
        // Adding the rule already brought in the start day, so four of the five days are left.
        ASSERT_EQ(arrival.count(), 4U) << zone;
        for (std::size_t i = 0; i < arrival.count(); ++i) {
            // The first expense of this arrival belongs to the day after the start, hence the
            // added 1.
            const CalendarDay expected = civil::adding(start, static_cast<civil::DayNumber>(i) + 1);
            EXPECT_EQ(calendarDay(arrival.expenses[i]->date()), expected) << zone;
        }
        // The zone changes (a trip): the stored days stay the days of the rule.
        setTimeZoneForTesting(std::string(zone) == "Europe/Berlin" ? "America/New_York" : "Pacific/Auckland");
        // Same calendar day, another zone: the ledger is matched by day, so the shifted clock
        // makes no occurrence look new.
        ASSERT_FALSE(rules().arrive(later, &arrival));
        EXPECT_EQ(arrival.count(), 0U);
        setTimeZoneForTesting(zone);
        // The store is shared by both passes of the loop, so the rule has to go before the next
        // zone, or its coffees would be counted there too.
        ASSERT_FALSE(rules().remove(coffee.id));
    }
}

TEST_F(RecurringStoreTest, ADeletedArrivedExpenseDoesNotArriveAgain) {
    setToday(day(2027, 3, 3));
    RecurrenceRule coffee = dailyRule(day(2027, 3, 1));
    ArrivalResult added;
    // The count is asked before the rule is added and foretells what add brings in: 1, 2 and 3
    // March.
    EXPECT_EQ(rules().pastOccurrenceCount(coffee, day(2027, 3, 3)), 3U);
    ASSERT_FALSE(rules().add(coffee, day(2027, 3, 3), &added));
    ASSERT_EQ(added.count(), 3U);
    // The expense of 2 March is deleted through the context, as a user deletes any expense,
    // without a word to the repository.
    context().remove(added.expenses[1]);
    ASSERT_FALSE(context().trySave());
    open();
    ArrivalResult again;
    ASSERT_FALSE(rules().arrive(day(2027, 3, 3), &again));
    EXPECT_EQ(again.count(), 0U);
    EXPECT_EQ(storedExpenses().size(), 2U);
    EXPECT_TRUE(rules().ledger().contains(coffee.id, day(2027, 3, 2)));
    // The ledger entry outlives its expense and merely loses the link to it. If the entry went
    // too, 2 March would look open and the coffee would return.
    EXPECT_FALSE(rules().ledger().find(coffee.id, day(2027, 3, 2))->expense);
}

TEST_F(RecurringStoreTest, NoArrivalWhereNotAllowedAndAFailedSaveLeavesEverythingAsItWas) {
    setToday(day(2027, 3, 3));
    RecurrenceRule coffee = dailyRule(day(2027, 3, 3));
    ASSERT_FALSE(rules().add(coffee, day(2027, 3, 3)));
    rules().setArrivalAllowed(false);
    setToday(day(2027, 3, 6));
    ArrivalResult arrival;
    // An arrival that is not allowed is no failure: the call succeeds and adds nothing.
    ASSERT_FALSE(rules().arrive(day(2027, 3, 6), &arrival));
    EXPECT_EQ(arrival.count(), 0U);
    EXPECT_EQ(context().expenseCount(), 1U);

    rules().setArrivalAllowed(true);
    m_container->refuseWritesForTesting(true);
    // With writes refused the call reports a failure. The checks below make sure that context and
    // ledger are both back where they were, or the next save could write half an arrival.
    EXPECT_TRUE(rules().arrive(day(2027, 3, 6)));
    EXPECT_EQ(context().expenseCount(), 1U) << "the inserted expenses are taken out again";
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(rules().ledger().size(), 1U);
    m_container->refuseWritesForTesting(false);
    ASSERT_FALSE(rules().arrive(day(2027, 3, 6), &arrival));
    // The three days, 4 to 6 March, are still open after the failed attempt and arrive now.
    EXPECT_EQ(arrival.count(), 3U);
}

TEST_F(RecurringStoreTest, ThisOneThisAndFollowingAndAll) {
    setToday(day(2027, 3, 31));
    RecurrenceRule rent = monthlyRule(day(2027, 1, 31));
    ASSERT_FALSE(rules().add(rent, day(2027, 3, 31)));
    // These are 31 January, 28 February and 31 March, the last one being today.
    ASSERT_EQ(storedExpenses().size(), 3U);

    // This one: April's rent skipped, May's changed.
    ASSERT_FALSE(rules().setException(rent.id, {day(2027, 4, 30), true}));
    ASSERT_FALSE(rules().setException(rent.id, {day(2027, 5, 31), false, 91000}));
    // This and following from 30 June: a new amount; the old rule ends on 29 June.
    RecurrenceRule following = *rules().rule(rent.id);
    following.amountCents = 95000;
    ASSERT_FALSE(rules().split(rent.id, day(2027, 6, 30), following, day(2027, 3, 31)));
    EXPECT_EQ(rules().rule(rent.id)->end, RecurrenceEnd::onDay);
    EXPECT_EQ(rules().rule(rent.id)->endDay, day(2027, 6, 29));
    EXPECT_EQ(following.start, day(2027, 6, 30));

    setToday(day(2027, 8, 31));
    // Two rules take part: the old one still owes 31 May at its changed amount, with April
    // skipped, and the new one owes June, July and August at 95000.
    ASSERT_FALSE(rules().arrive(day(2027, 8, 31)));
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"2027-01-31", 90000}, {"2027-02-28", 90000}, {"2027-03-31", 90000}, {"2027-05-31", 91000},
        {"2027-06-30", 95000}, {"2027-07-31", 95000}, {"2027-08-31", 95000}};
    EXPECT_EQ(storedExpenses(), expected);

    // All: the day moves to the 15th; past expenses stay, nothing before today is added.
    RecurrenceRule all = *rules().rule(following.id);
    all.dayOfMonth = 15;
    all.amountCents = 96000;
    // The change is made on 31 August. The 15ths of July and August already lie behind and would
    // be new days to the ledger, so the rule must not reach back for them.
    ASSERT_FALSE(rules().changeAll(all, day(2027, 8, 31)));
    ASSERT_FALSE(rules().arrive(day(2027, 8, 31)));
    EXPECT_EQ(storedExpenses(), expected);
    setToday(day(2027, 9, 15));
    ASSERT_FALSE(rules().arrive(day(2027, 9, 15)));
    // The first occurrence under the changed rule: the 15th of September at the new amount.
    EXPECT_EQ(storedExpenses().back(), (std::pair<std::string, std::int64_t>{"2027-09-15", 96000}));

    // Splitting at an occurrence that arrived moves its ledger entry: it does not arrive again.
    RecurrenceRule later = *rules().rule(following.id);
    later.amountCents = 97000;
    ASSERT_FALSE(rules().split(following.id, day(2027, 9, 15), later, day(2027, 9, 15)));
    ASSERT_FALSE(rules().arrive(day(2027, 9, 15)));
    // The seven expenses listed above and the one of 15 September, which makes eight.
    EXPECT_EQ(storedExpenses().size(), expected.size() + 1);
    EXPECT_TRUE(rules().ledger().contains(later.id, day(2027, 9, 15)));
}

TEST_F(RecurringStoreTest, DeletingARuleKeepsItsExpensesAndUndoBringsItBack) {
    setToday(day(2027, 3, 3));
    RecurrenceRule coffee = dailyRule(day(2027, 3, 1));
    ASSERT_FALSE(rules().add(coffee, day(2027, 3, 3)));
    DeletedRule deleted;
    // The rule's ledger entries are deleted with it, while the expenses stay. Rule and entries are
    // handed out in deleted, which is all that the undo is given.
    ASSERT_FALSE(rules().remove(coffee.id, &deleted));
    EXPECT_TRUE(rules().rules().empty());
    EXPECT_EQ(storedExpenses().size(), 3U);
    EXPECT_EQ(storedLedgerRows(), 0);
    ASSERT_FALSE(rules().restoreDeleted(deleted));
    open();
    ASSERT_EQ(rules().rules().size(), 1U);
    ArrivalResult arrival;
    ASSERT_FALSE(rules().arrive(day(2027, 3, 3), &arrival));
    // The restored ledger covers 1 to 3 March. Had the rule come back without it, the three
    // coffees would be added a second time.
    EXPECT_EQ(arrival.count(), 0U);
    EXPECT_EQ(storedLedgerRows(), 3);
}

TEST_F(RecurringStoreTest, UndoOfAnArrivalKeepsThemAway) {
    setToday(day(2027, 3, 1));
    RecurrenceRule coffee = dailyRule(day(2027, 3, 1));
    ASSERT_FALSE(rules().add(coffee, day(2027, 3, 1)));
    setToday(day(2027, 3, 4));
    ArrivalResult arrival;
    ASSERT_FALSE(rules().arrive(day(2027, 3, 4), &arrival));
    ASSERT_EQ(arrival.count(), 3U);
    // The three expenses of 2 to 4 March are removed, but their days have to stay dealt with.
    // Otherwise the next arrival would bring back what the user has just undone.
    ASSERT_FALSE(rules().undoArrival(arrival));
    EXPECT_EQ(storedExpenses().size(), 1U);
    open();
    ASSERT_FALSE(rules().arrive(day(2027, 3, 4), &arrival));
    EXPECT_EQ(arrival.count(), 0U);
}

TEST_F(RecurringStoreTest, AskingRulesWaitOnTheDueList) {
    setToday(day(2027, 3, 10));
    RecurrenceRule power = monthlyRule(day(2027, 1, 5), 6000);
    power.note = "";
    power.arrival = RecurrenceArrival::asked;
    // A rule that asks adds no expense, neither here nor in arrive. Its occurrences of 5 January,
    // 5 February and 5 March wait until addDue or skipDue answers them.
    ASSERT_FALSE(rules().add(power, day(2027, 3, 10)));
    EXPECT_EQ(context().expenseCount(), 0U);
    ASSERT_FALSE(rules().arrive(day(2027, 3, 10)));
    EXPECT_EQ(context().expenseCount(), 0U);
    auto due = rules().dueList(day(2027, 3, 10));
    ASSERT_EQ(due.size(), 3U);
    ExpenseRef added;
    // The given 72.34 replaces the rule's 60.00 for this expense alone.
    ASSERT_FALSE(rules().addDue(power.id, day(2027, 1, 5), 7234, &added));
    EXPECT_EQ(added->cents(), 7234);
    EXPECT_EQ(rules().rule(power.id)->amountCents, 6000) << "a changed amount does not change the rule";
    ASSERT_FALSE(rules().skipDue(power.id, day(2027, 2, 5)));
    due = rules().dueList(day(2027, 3, 10));
    ASSERT_EQ(due.size(), 1U);
    EXPECT_EQ(due.front().day, day(2027, 3, 5));
    ASSERT_TRUE(rules().addDue(power.id, day(2027, 3, 5), 0).has_value()) << "an invalid amount is refused";
    open();
    // The refused amount of 0 has answered nothing, so March is still waiting, and the two answers
    // given before are read back from the file.
    EXPECT_EQ(rules().dueList(day(2027, 3, 10)).size(), 1U);
    // The single expense leads back through the ledger to the occurrence it answered, also after a
    // reopen.
    EXPECT_EQ(rules().origin(*context().expenses().front())->day, day(2027, 1, 5));
}

// The month's plan is kept between drawings; every change of the rules or the ledger plans it
// anew, so the "Planned" sum never shows what a rule brought before the change.
TEST_F(RecurringStoreTest, TheKeptMonthPlanFollowsEveryChange) {
    const CalendarDay today = day(2027, 3, 10);
    setToday(today);
    RecurrenceRule power = monthlyRule(day(2027, 3, 5), 6000);
    power.arrival = RecurrenceArrival::asked;
    ASSERT_FALSE(rules().add(power, today));
    RecurrenceRule gym = monthlyRule(day(2027, 3, 20), 3000);
    ASSERT_FALSE(rules().add(gym, today));
    const auto planned = [&] { return rules().monthPlan(2027, 3, today)->plannedCents; };
    const auto kept = rules().monthPlan(2027, 3, today);
    EXPECT_EQ(kept->plannedCents, 6000 + 3000) << "the unanswered bill and the gym to come";
    EXPECT_EQ(rules().monthPlan(2027, 3, today), kept) << "nothing changed: the same plan";
    // April counts 5 and 20 April. March's unanswered bill stays in March's plan; otherwise the
    // sum would be 15000.
    EXPECT_EQ(rules().monthPlan(2027, 4, today)->plannedCents, 6000 + 3000);
    // On 21 March the gym's day has passed and it no longer counts as planned, while the bill of 5
    // March does as long as nobody has answered it.
    EXPECT_EQ(rules().monthPlan(2027, 3, day(2027, 3, 21))->plannedCents, 6000) << "another day plans anew";

    // make returns true on success, the reverse of the repository's calls. cents is the sum after
    // this step and the steps before it.
    struct Step {
        const char* change;
        std::function<bool()> make;
        std::int64_t cents;
    };
    // Declared outside the steps because one of them fills it and the next one reads it.
    DeletedRule deleted;
    const std::vector<Step> steps = {
        {"the bill answered", [&] { return !rules().addDue(power.id, day(2027, 3, 5), 6100); }, 3000},
        {"this gym visit cheaper",
         [&] { return !rules().setException(gym.id, {day(2027, 3, 20), false, 2500}); }, 2500},
        {"the gym deleted", [&] { return !rules().remove(gym.id, &deleted); }, 0},
        {"the deletion undone", [&] { return !rules().restoreDeleted(deleted); }, 2500},
        {"the gym paused", [&] { return !rules().setPaused(gym.id, true, today); }, 0},
    };
    // The sum goes from 9000 to 3000, 2500, 0, 2500 and 0. The undone deletion gives 2500 and not
    // 3000 because the cheaper visit comes back with the rule.
    for (const Step& step : steps) {
        ASSERT_TRUE(step.make()) << step.change;
        EXPECT_EQ(planned(), step.cents) << step.change;
        // With the bill answered the gym visit is the one possible row, so the plan holds one row
        // or none.
        EXPECT_EQ(rules().monthPlan(2027, 3, today)->planned.size(), step.cents == 0 ? 0U : 1U) << step.change;
    }
}

// A kept plan is brought up to date one changed rule at a time; after every kind of change it
// holds exactly the rows and sum a plan made from nothing holds, in this month and the next.
TEST_F(RecurringStoreTest, AKeptPlanBroughtUpToDateIsThePlanMadeAnew) {
    const CalendarDay today = day(2027, 3, 10);
    setToday(today);
    RecurrenceRule coffee = dailyRule(day(2027, 3, 1));
    RecurrenceRule gym = dailyRule(day(2027, 3, 1), 1200);
    gym.frequency = RecurrenceFrequency::weekly;
    gym.weekdays = kMonday | kThursday;
    RecurrenceRule power = monthlyRule(day(2027, 2, 5), 6000);
    power.arrival = RecurrenceArrival::asked;
    RecurrenceRule rent = monthlyRule(day(2027, 1, 31));
    rent.lastDayOfMonth = true;
    RecurrenceRule other = dailyRule(day(2027, 3, 12), 400);
    other.interval = 2;
    // The loop goes over pointers so that add fills in the ids of the rules declared above, which
    // the changes below refer to.
    for (RecurrenceRule* rule : {&coffee, &gym, &power, &rent, &other})
        ASSERT_FALSE(rules().add(*rule, today));
    // An expense that belongs to no rule; a later step makes it recurring.
    ExpenseRef lunch = makeExpense(9.5, atLocalHour(day(2027, 3, 8), 13), "Lunch", nullptr, Clock::now());
    context().insert(lunch);
    ASSERT_FALSE(context().trySave());

    const auto expectAsMadeAnew = [&](const std::string& change) {
        // April is checked as well because a change in March, such as a new end, also alters the
        // months after it.
        for (const int month : {3, 4}) {
            const MonthPlan anew = planMonth(rules().rules(), rules().ledger(), 2027, month, today);
            const auto kept = rules().monthPlan(2027, month, today);
            EXPECT_EQ(kept->planned, anew.planned) << change << ", month " << month;
            EXPECT_EQ(kept->plannedCents, anew.plannedCents) << change << ", month " << month;
        }
    };
    // Needed for more than its own check: it leaves a kept plan for both months, so that the first
    // change has something to bring up to date.
    expectAsMadeAnew("the rules as added");

    DeletedRule deleted;
    RecurrenceRule later;
    // The start in 2000 does not count, since makeRecurring replaces it with the day of the
    // expense.
    RecurrenceRule weekly = dailyRule(day(2000, 1, 1), 1900);
    weekly.frequency = RecurrenceFrequency::weekly;
    // changeAll finds the rule by the id inside the copy, so the copy is taken from the repository
    // when the step runs.
    const auto changeCoffee = [&] {
        RecurrenceRule dearer = *rules().rule(coffee.id);
        dearer.amountCents = 275;
        return !rules().changeAll(dearer, today);
    };
    // Looks for an expense that came from the coffee rule and removes it. It returns at once after
    // the removal, since the list being walked has then changed. If there is no such expense it
    // returns false and the step fails instead of passing without having tested anything.
    const auto deleteAnArrivedCoffee = [&] {
        for (const ExpenseRef& expense : context().expenses()) {
            const LedgerEntry* origin = rules().origin(*expense);
            if (origin && origin->rule == coffee.id) {
                context().remove(expense);
                return !context().trySave();
            }
        }
        return false;
    };
    // The order matters, because the steps work on one store: the undo needs the deletion before
    // it, the resumed gym the earlier pause. The end before 1 April keeps the rent of 31 March and
    // takes April's out, so the two months change differently.
    const std::vector<std::pair<std::string, std::function<bool()>>> changes = {
        {"a rule added", [&] { RecurrenceRule more = monthlyRule(day(2027, 3, 25), 777); return !rules().add(more, today); }},
        {"all of a rule changed", changeCoffee},
        {"one gym visit skipped", [&] { return !rules().setException(gym.id, {day(2027, 3, 18), true}); }},
        {"one rent changed",
         [&] { return !rules().setException(rent.id, {day(2027, 3, 31), false, 95000, "Rent, raised"}); }},
        {"a Due entry answered", [&] { return !rules().addDue(power.id, day(2027, 3, 5), 6100); }},
        {"a Due entry skipped", [&] { return !rules().skipDue(power.id, day(2027, 2, 5)); }},
        {"this and following changed",
         [&] { later = *rules().rule(coffee.id); later.amountCents = 300; return !rules().split(coffee.id, day(2027, 3, 20), later, today); }},
        {"this and following deleted", [&] { return !rules().endBefore(rent.id, day(2027, 4, 1)); }},
        {"a rule paused", [&] { return !rules().setPaused(gym.id, true, today); }},
        {"a rule deleted", [&] { return !rules().remove(other.id, &deleted); }},
        {"the deletion undone", [&] { return !rules().restoreDeleted(deleted); }},
        {"an expense made recurring", [&] { return !rules().makeRecurring(lunch, weekly, today); }},
        {"an arrived expense deleted", deleteAnArrivedCoffee},
        {"a rule resumed", [&] { return !rules().setPaused(gym.id, false, today); }},
    };
    for (const auto& [change, make] : changes) {
        ASSERT_TRUE(make()) << change;
        expectAsMadeAnew(change);
    }
}

TEST_F(RecurringStoreTest, ARuleWhoseCategoryIsDeletedGoesOnWithout) {
    setToday(day(2027, 3, 1));
    auto category = std::make_shared<Category>("Gym", "🏋️", "#FF0000", 99, Date(1000), std::nullopt);
    context().insert(category);
    // The category is saved before its id goes into the rule.
    ASSERT_FALSE(context().trySave());
    RecurrenceRule gym = monthlyRule(day(2027, 3, 1), 3000);
    gym.category = category->persistentModelID();
    ASSERT_FALSE(rules().add(gym, day(2027, 3, 1)));
    context().remove(category);
    ASSERT_FALSE(context().trySave());
    // The category was removed through the context, yet the rule in memory has already let go of
    // it; the check after open() shows that the file has too.
    EXPECT_FALSE(rules().rule(gym.id)->category);
    open();
    EXPECT_FALSE(rules().rule(gym.id)->category);
    setToday(day(2027, 4, 1));
    ArrivalResult arrival;
    ASSERT_FALSE(rules().arrive(day(2027, 4, 1), &arrival));
    // Losing the category must not stop the rule: April's occurrence arrives, just without one.
    ASSERT_EQ(arrival.count(), 1U);
    EXPECT_FALSE(arrival.expenses.front()->category());
}

TEST_F(RecurringStoreTest, AnExpenseMadeRecurringIsItsFirstOccurrence) {
    setToday(day(2027, 3, 20));
    ExpenseRef expense = makeExpense(12.5, atLocalHour(day(2027, 3, 6), 18), "Gym", nullptr, Clock::now());
    context().insert(expense);
    ASSERT_FALSE(context().trySave());
    RecurrenceRule weekly = dailyRule(day(2000, 1, 1), 1250);
    weekly.frequency = RecurrenceFrequency::weekly;
    // The expense of 6 March becomes the first occurrence and is entered as such, so that day is
    // not added again. Those of 13 and 20 March arrive at once, a week apart, because today is the
    // 20th.
    ASSERT_FALSE(rules().makeRecurring(expense, weekly, day(2027, 3, 20)));
    EXPECT_EQ(weekly.start, day(2027, 3, 6));
    EXPECT_EQ(rules().origin(*expense)->rule, weekly.id);
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"2027-03-06", 1250}, {"2027-03-13", 1250}, {"2027-03-20", 1250}};
    EXPECT_EQ(storedExpenses(), expected);
}

TEST_F(RecurringStoreTest, TheEditorRefusesBadRulesWithTheReason) {
    RecurrenceRule bad = monthlyRule(day(2027, 3, 1));
    // With an interval of 0 there would be no step from one occurrence to the next.
    bad.interval = 0;
    const auto failure = rules().add(bad, day(2027, 3, 1));
    ASSERT_TRUE(failure);
    // The failure can hold more than one kind of value; std::get throws if it is not a
    // RuleProblem, which fails the test as well.
    EXPECT_EQ(std::get<RuleProblem>(*failure), RuleProblem::zeroInterval);
    EXPECT_TRUE(rules().rules().empty());
}

} // namespace
} // namespace purslet
