/*
 * Follows one weekly rule through the expenses screen: its planned rows, and the question whether
 * a deletion or an edit means this occurrence, this and the following, or all of them. A test
 * picks a list row, calls deleteAt() or editAt(), and answers the question; a deletion then
 * happens at once, while an edit opens the add form with what the answer left in the model. The
 * result is checked in the list and mostly again after launch(), which reopens the same store
 * file, so that what counts is what was stored. Month planning in advance, repeating an existing
 * expense and a catch-up that can't be saved are covered on the same fixture.
 */
#include "AppEnvironment.h"
#include "Localization/AppLanguage.h"
#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Platform/DayFollower.h"
#include "Platform/Scheduler.h"
#include "Recurrence/DayNumber.h"
#include "Recurrence/RuleRepository.h"
#include "Store/ModelContainer.h"
#include "Support/Calendar.h"
#include "Support/Clock.h"
#include "Support/UserSettings.h"
#include "Views/AddExpense/AddExpenseViewModel.h"
#include "Views/Expenses/ExpensesViewModel.h"
#include "Views/Recurring/RecurringViewModel.h"

#include <QFile>

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace purslet {
namespace {

constexpr CalendarDay day(int y, int m, int d) {
    return CalendarDay{y, m, d};
}

// A gym pass every Monday from 3 March 2025, seen on Saturday 15 March: the 3rd and the 10th
// arrived as expenses; the 17th, 24th and 31st are planned rows of March.
class RecurringScopeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setTimeZoneForTesting("Europe/Berlin");
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
        m_settings.setString("appLanguage", "en");
        // The month is stored before launch(), so the expenses screen opens on March; it is kept
        // as the seconds of local midnight on the 1st.
        m_settings.setReal("selectedMonth", atLocalHour(day(2025, 3, 1), 0).seconds);
        Clock::setOverride([this] { return m_now; });
        launch();
        RecurrenceRule gym;
        gym.amountCents = 1500;
        gym.note = "Gym";
        gym.start = day(2025, 3, 3);
        gym.frequency = RecurrenceFrequency::weekly;
        // Adding the rule on the 15th brings in the passes of the 3rd and the 10th at once, the
        // two expenses counted below.
        ASSERT_FALSE(rules().add(gym, day(2025, 3, 15)));
        m_rule = gym.id;
        // A copy of the rule as stored, with the id and the progress add() gave it, so that a test
        // can compare the whole rule after an undo.
        m_original = *rules().rule(m_rule);
        ASSERT_EQ(expenses().size(), 2U);
    }
    void TearDown() override {
        m_model.reset();
        m_environment.reset();
        m_container.reset();
        Clock::clearOverride();
        UserSettings::setStandard(nullptr);
    }
    // Opens the store (again) as the app does, with the expenses screen on March.
    void launch() {
        // The old objects go first, users before what they use: the model points to the
        // environment and the environment to the container's context. Only then is the same file
        // opened again, so that nothing in memory is carried over from the earlier run.
        m_model.reset();
        m_environment.reset();
        m_container.reset();
        m_container = ModelContainer::open((m_directory.path() + QStringLiteral("/store.sqlite")).toStdString());
        m_environment = std::make_unique<AppEnvironment>(AppEnvironment::Services{
            &m_container->mainContext(), &m_settings, &m_language, &m_scheduler, {}, {}, {}, true});
        m_model = std::make_unique<ExpensesViewModel>();
        m_model->setEnvironment(m_environment.get());
    }
    RuleRepository& rules() { return m_environment->rules(); }
    std::vector<ExpenseRef> expenses() {
        // The list is copied, so a caller can remove expenses from the context while looping over
        // the result.
        const auto all = m_container->mainContext().expenses();
        return {all.begin(), all.end()};
    }
    ExpenseListModel& list() { return *m_model->expenses(); }

    // The list row of the planned occurrence on that day, or of the expense on that day.
    int plannedRow(CalendarDay on) {
        // plannedAt() gives null for a row that holds an expense, so both kinds can stand in one
        // list. The result is -1 if no row matches, which callers check before using it.
        for (int r = 0; r < list().count(); ++r)
            if (const auto* planned = list().plannedAt(r); planned && planned->occurrence.day == on)
                return r;
        return -1;
    }
    int expenseRow(CalendarDay on) {
        for (int r = 0; r < list().count(); ++r)
            if (const ExpenseRef expense = list().expenseAt(r); expense && calendarDay(expense->date()) == on)
                return r;
        return -1;
    }
    // The days of the month in row order, newest first: March gives 31, 24, 17. Comparing the
    // whole vector checks the order as well as the set.
    std::vector<int> plannedDays() {
        std::vector<int> days;
        for (int r = 0; r < list().count(); ++r)
            if (const auto* planned = list().plannedAt(r))
                days.push_back(planned->occurrence.day.day);
        return days;
    }
    // Gives the first expense on that local day, or null if there is none.
    ExpenseRef expenseOn(CalendarDay on) {
        for (const ExpenseRef& expense : expenses())
            if (calendarDay(expense->date()) == on)
                return expense;
        return nullptr;
    }
    // Asks from the row and answers.
    void deleteWith(int row, int scope) {
        m_model->deleteAt(row);
        // A failed ASSERT leaves only this helper and not the test that called it, so the caller
        // goes on and finds the consequences in its own checks.
        ASSERT_TRUE(m_model->scopeQuestionShown());
        EXPECT_TRUE(m_model->scopeQuestionDeletes());
        EXPECT_TRUE(m_model->scopeQuestionMessage().contains(QStringLiteral("already added stay")));
        // For a deletion the answer is the last step: the question closes and the change is saved,
        // with no form in between.
        m_model->answerScope(scope);
        EXPECT_FALSE(m_model->scopeQuestionShown());
    }
    // Edits from the row in the form the answer opens, as the sheet does, with a new amount.
    void editWith(int row, int scope, const QString& amount) {
        m_model->editAt(row);
        ASSERT_TRUE(m_model->scopeQuestionShown());
        EXPECT_FALSE(m_model->scopeQuestionDeletes());
        m_model->answerScope(scope);
        ASSERT_TRUE(m_model->showingAdd());
        AddExpenseViewModel form;
        // The form learns everything from the model: which expense or which occurrence of which
        // rule is edited, and how far the change reaches. All of it is set before the amount is
        // typed, since the form fills in the old amount, 1500 cents shown as "15", from these
        // values.
        form.setEnvironment(m_environment.get());
        form.setExpenseDate(m_model->editingDate());
        form.setExpenseId(m_model->editingId());
        form.setRuleId(m_model->editingRuleId());
        form.setOccurrenceDate(m_model->editingOccurrence());
        form.setScope(m_model->editingScope());
        ASSERT_TRUE(form.editing());
        EXPECT_EQ(form.amountText(), QStringLiteral("15"));
        form.setAmountText(amount);
        form.save();
        EXPECT_FALSE(form.errorShown()) << form.errorMessage().toStdString();
    }

    QTemporaryDir m_directory;
    // The members depend on each other in this order: the settings file lies in the directory
    // above, and the language store works on these settings.
    UserSettings m_settings{(m_directory.path() + QStringLiteral("/settings.json")).toStdString()};
    LanguageStore m_language{m_settings, {}};
    ManualScheduler m_scheduler;
    Date m_now = atLocalHour(day(2025, 3, 15), 10);
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<AppEnvironment> m_environment;
    std::unique_ptr<ExpensesViewModel> m_model;
    RuleID m_rule = 0;
    RecurrenceRule m_original;
};

// The months beside the shown one are planned a moment after it is shown (across a year's end
// too), not in the frame that shows it; going to one then shows its kept plan.
TEST_F(RecurringScopeTest, TheMonthsBesideTheShownOneArePlannedAMomentLater) {
    const CalendarDay today = day(2025, 3, 15);
    m_model->setMonth(atLocalHour(day(2025, 12, 1), 0).seconds);
    // No event has been processed since setMonth(), so January can't have been planned yet unless
    // it was done in the same call.
    EXPECT_FALSE(rules().holdsPlan(2026, 1, today)) << "nothing beside December planned yet";
    // qWaitFor() keeps the event loop running, which the delayed planning needs, and gives up
    // after five seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rules().holdsPlan(2026, 1, today) && rules().holdsPlan(2025, 11, today); }, 5000));
    EXPECT_TRUE(rules().holdsPlan(2025, 12, today)) << "the shown month stays kept";
    // Only the direct neighbours of December are planned ahead; February is two months away.
    EXPECT_FALSE(rules().holdsPlan(2026, 2, today));
    m_model->setMonth(atLocalHour(day(2026, 1, 1), 0).seconds);
    // The Mondays of January 2026 are the 5th, 12th, 19th and 26th, listed newest first.
    EXPECT_EQ(plannedDays(), (std::vector<int>{26, 19, 12, 5}));
    m_model->setMonth(atLocalHour(day(2025, 11, 1), 0).seconds);
    EXPECT_EQ(plannedDays(), (std::vector<int>{24, 17, 10, 3}));
}

TEST_F(RecurringScopeTest, PlannedRowsComeAfterTodayAndStayOutOfTheTotals) {
    struct Case {
        CalendarDay month;
        std::vector<int> planned;
    };
    const Case cases[] = {
        {day(2025, 2, 1), {}},               // a past month: none
        {day(2025, 3, 1), {31, 24, 17}},     // this month: after today only
        {day(2025, 4, 1), {28, 21, 14, 7}},  // a future month: all of them
    };
    for (const Case& c : cases) {
        // The same model is moved from month to month. Today is the 15th, so March leaves out the
        // 3rd and the 10th, which are expenses by now, while April has all four of its Mondays.
        m_model->setMonth(atLocalHour(c.month, 0).seconds);
        EXPECT_EQ(plannedDays(), c.planned) << c.month.month;
    }
    m_model->setMonth(atLocalHour(day(2025, 3, 1), 0).seconds);
    EXPECT_EQ(m_model->totalCents(), 3000) << "only the arrived ones are spent";
    // The list holds five rows, but the three planned ones are not counted as items.
    EXPECT_EQ(m_model->itemCount(), 2);
    const int row = plannedRow(day(2025, 3, 17));
    ASSERT_GE(row, 0);
    const QModelIndex index = list().index(row);
    EXPECT_TRUE(list().data(index, ExpenseListModel::PlannedRole).toBool());
    // A planned row has no stored expense behind it, so its id is 0.
    EXPECT_EQ(list().data(index, ExpenseListModel::ExpenseIdRole).toLongLong(), 0);
    EXPECT_EQ(list().data(index, ExpenseListModel::AmountTextRole).toString(), QStringLiteral("15.00 €"));
    EXPECT_EQ(list().data(index, ExpenseListModel::NoteRole).toString(), QStringLiteral("Gym"));
    // The key of the day's section is kept, because the same day is looked up again below once it
    // also holds an expense.
    const QString plannedDay = list().data(index, ExpenseListModel::DayKeyRole).toString();
    EXPECT_EQ(list().dayTotalText(plannedDay), QString()) << "a day of planned rows only has no total";
    EXPECT_FALSE(list().dayTitle(plannedDay).isEmpty());
    const QString spentDay = list().data(list().index(expenseRow(day(2025, 3, 10))), ExpenseListModel::DayKeyRole).toString();
    EXPECT_EQ(list().dayTotalText(spentDay), QStringLiteral("15.00 €"));

    // An expense typed on a planned day: the day's total is that expense alone.
    const auto typed = makeExpense(4.0, atLocalHour(day(2025, 3, 17), 9), "", nullptr, m_now);
    // The list has to follow the save by itself. The 17th then holds a planned 15.00 and a typed
    // 4.00, and its total must be 4.00, not 19.00.
    m_container->mainContext().insert(typed);
    ASSERT_FALSE(m_container->mainContext().trySave());
    EXPECT_EQ(list().dayTotalText(plannedDay), QStringLiteral("4.00 €"));
    EXPECT_EQ(plannedDays(), (std::vector<int>{31, 24, 17}));
    // Nothing planned is stored: the expenses are the two arrived ones and the typed one.
    EXPECT_EQ(expenses().size(), 3U);
}

// What each answer leaves in the store, read again after a relaunch; then the same answer
// undone brings back exactly what there was.
TEST_F(RecurringScopeTest, DeletingThisOneFollowingOrAll) {
    // An empty endsOn means that the rule must not end on a day, and an empty skipped that no
    // skipped day is looked for. The expenses are counted after a relaunch.
    struct Case {
        const char* name;
        bool fromExpense; // the expense of 10 March, else the planned row of 24 March
        int scope;
        std::size_t expenses;
        bool ruleKept;
        std::optional<CalendarDay> endsOn;
        std::optional<CalendarDay> skipped;
        std::vector<int> planned;
    };
    // Following ends the rule on the day before the chosen one: from the 24th it ends on the 23rd
    // and keeps the 17th; from the 10th it ends on the 9th, and the expense of the 10th goes too.
    // This one skips the 24th alone and leaves the 17th and the 31st. All removes the rule but
    // leaves both expenses, even when asked from one of them.
    const Case cases[] = {
        {"planned, this one", false, ExpensesViewModel::ThisOne, 2, true, std::nullopt, day(2025, 3, 24), {31, 17}},
        {"planned, following", false, ExpensesViewModel::ThisAndFollowing, 2, true, day(2025, 3, 23), std::nullopt, {17}},
        {"planned, all", false, ExpensesViewModel::All, 2, false, std::nullopt, std::nullopt, {}},
        {"expense, this one", true, ExpensesViewModel::ThisOne, 1, true, std::nullopt, std::nullopt, {31, 24, 17}},
        {"expense, following", true, ExpensesViewModel::ThisAndFollowing, 1, true, day(2025, 3, 9), std::nullopt, {}},
        {"expense, all", true, ExpensesViewModel::All, 2, false, std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without undo comes first and ends by building the fixture's state anew; with undo comes
        // second and has to restore that state by itself. So each case starts with the same rule
        // and two expenses.
        for (const bool undo : {false, true}) {
            const int row = c.fromExpense ? expenseRow(day(2025, 3, 10)) : plannedRow(day(2025, 3, 24));
            ASSERT_GE(row, 0);
            deleteWith(row, c.scope);
            ASSERT_FALSE(m_model->errorShown()) << m_model->errorMessage().toStdString();
            EXPECT_TRUE(m_model->undoVisible());
            EXPECT_EQ(plannedDays(), c.planned) << "the planned rows follow at once";
            if (undo) {
                m_model->undo();
                EXPECT_FALSE(m_model->undoVisible());
                // The relaunch shows that the undo was saved and did not just change what is in
                // memory.
                launch();
                EXPECT_EQ(expenses().size(), 2U);
                ASSERT_NE(rules().rule(m_rule), nullptr);
                EXPECT_EQ(*rules().rule(m_rule), m_original);
                EXPECT_EQ(plannedDays(), (std::vector<int>{31, 24, 17}));
                const ExpenseRef tenth = expenseOn(day(2025, 3, 10));
                ASSERT_NE(tenth, nullptr);
                const LedgerEntry* origin = rules().origin(*tenth);
                // The link to the rule has to come back with the expense. Without it the expense
                // would count as a plain one, and deleting it would no longer ask the question.
                ASSERT_NE(origin, nullptr) << "the expense made again is its occurrence again";
                EXPECT_EQ(origin->day, day(2025, 3, 10));
                continue;
            }
            launch(); // what is stored, and no catch-up brings a deleted occurrence back
            EXPECT_EQ(expenses().size(), c.expenses);
            const RecurrenceRule* rule = rules().rule(m_rule);
            ASSERT_EQ(rule != nullptr, c.ruleKept);
            if (rule) {
                EXPECT_EQ(rule->end == RecurrenceEnd::onDay, c.endsOn.has_value());
                if (c.endsOn) {
                    EXPECT_EQ(rule->endDay, *c.endsOn);
                }
                const RecurrenceException* skip = c.skipped ? rule->exceptionOn(*c.skipped) : nullptr;
                EXPECT_EQ(skip != nullptr && skip->skipped, c.skipped.has_value());
                EXPECT_EQ(rule->amountCents, 1500);
            }
            EXPECT_EQ(plannedDays(), c.planned);
            // The next case starts from the rule and expenses of the fixture again.
            m_model.reset();
            m_environment.reset();
            m_container.reset();
            // The store is closed by now, so its file can go. SQLite keeps recent writes in the
            // -wal file and its index in the -shm file beside it, so these go too, or a new store
            // could meet the remains of the old one.
            QFile::remove(m_directory.path() + QStringLiteral("/store.sqlite"));
            QFile::remove(m_directory.path() + QStringLiteral("/store.sqlite-wal"));
            QFile::remove(m_directory.path() + QStringLiteral("/store.sqlite-shm"));
            launch();
            RecurrenceRule gym = m_original;
            // The copy still carries the id and the progress of the rule it came from. Both are
            // cleared so that add() takes it as a new rule and brings in the 3rd and the 10th
            // again.
            gym.id = 0;
            gym.handledThrough.reset();
            ASSERT_FALSE(rules().add(gym, day(2025, 3, 15)));
            m_rule = gym.id;
            // Read again because the rule was added anew; the pass with undo compares against this
            // copy.
            m_original = *rules().rule(m_rule);
        }
    }
}

TEST_F(RecurringScopeTest, EditingThisOneFollowingOrAll) {
    struct Case {
        const char* name;
        bool fromExpense;
        int scope;
        std::int64_t ruleCents;      // the first rule's amount afterwards
        std::int64_t tenthCents;     // the expense of 10 March
        std::int64_t plannedCents24; // the planned row of 24 March
        std::int64_t plannedCents31;
        std::size_t ruleCount;
    };
    // This one changes a single occurrence and leaves the rule at 1500. Following splits the rule:
    // the first keeps 1500 and a second starts at the chosen day with 2000. All changes the rule
    // itself, and from an expense that expense too, but from a planned row the expense of the 10th
    // stays at 1500.
    const Case cases[] = {
        {"planned, this one", false, ExpensesViewModel::ThisOne, 1500, 1500, 2000, 1500, 1},
        {"planned, following", false, ExpensesViewModel::ThisAndFollowing, 1500, 1500, 2000, 2000, 2},
        {"planned, all", false, ExpensesViewModel::All, 2000, 1500, 2000, 2000, 1},
        {"expense, this one", true, ExpensesViewModel::ThisOne, 1500, 2000, 1500, 1500, 1},
        {"expense, following", true, ExpensesViewModel::ThisAndFollowing, 1500, 2000, 2000, 2000, 2},
        {"expense, all", true, ExpensesViewModel::All, 2000, 2000, 2000, 2000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = c.fromExpense ? expenseRow(day(2025, 3, 10)) : plannedRow(day(2025, 3, 24));
        ASSERT_GE(row, 0);
        editWith(row, c.scope, QStringLiteral("20"));
        launch();
        EXPECT_EQ(expenses().size(), 2U) << "an edit adds no expense and arrives nothing again";
        ASSERT_NE(rules().rule(m_rule), nullptr);
        EXPECT_EQ(rules().rule(m_rule)->amountCents, c.ruleCents);
        EXPECT_EQ(rules().rules().size(), c.ruleCount);
        EXPECT_EQ(expenseOn(day(2025, 3, 10))->cents(), c.tenthCents);
        EXPECT_EQ(expenseOn(day(2025, 3, 3))->cents(), 1500) << "a past expense stays as it is";
        // Gives -1 for a day without a planned row, which equals no expected amount, so a missing
        // row fails the check.
        auto plannedCents = [&](CalendarDay on) {
            const int r = plannedRow(on);
            return r >= 0 ? list().data(list().index(r), ExpenseListModel::CentsRole).toLongLong() : -1;
        };
        EXPECT_EQ(plannedCents(day(2025, 3, 24)), c.plannedCents24);
        EXPECT_EQ(plannedCents(day(2025, 3, 31)), c.plannedCents31);
        // The 17th lies before the chosen 24th, so it changes only with All, or with following
        // from the expense of the 10th.
        EXPECT_EQ(plannedCents(day(2025, 3, 17)),
                  c.scope == ExpensesViewModel::All || (c.fromExpense && c.scope == ExpensesViewModel::ThisAndFollowing)
                      ? 2000
                      : 1500);
        if (c.ruleCount == 2) {
            // The shortened rule comes first in the list and the one split off from it last. Their
            // days meet without a gap or an overlap: one ends on the 23rd and the other starts on
            // the 24th, or on the 9th and the 10th.
            const RecurrenceRule& first = rules().rules().front();
            EXPECT_EQ(first.end, RecurrenceEnd::onDay);
            EXPECT_EQ(first.endDay, c.fromExpense ? day(2025, 3, 9) : day(2025, 3, 23));
            const RecurrenceRule& following = rules().rules().back();
            EXPECT_EQ(following.start, c.fromExpense ? day(2025, 3, 10) : day(2025, 3, 24));
            if (c.fromExpense) {
                // The ledger has to move the expense of the 10th to the new rule. If it stayed
                // with the old one, the new rule's first day would look unanswered and would
                // arrive a second time.
                const LedgerEntry* origin = rules().origin(*expenseOn(day(2025, 3, 10)));
                ASSERT_NE(origin, nullptr);
                EXPECT_EQ(origin->rule, following.id) << "the edited expense is the new rule's first occurrence";
            }
        }
        // Back to the fixture's rule for the next case.
        for (const RecurrenceRule& r : std::vector<RecurrenceRule>(rules().rules()))
            ASSERT_FALSE(rules().remove(r.id));
        // Removing a rule leaves its expenses in the store, so they are removed on their own
        // before the rule is added again.
        const auto all = expenses();
        for (const ExpenseRef& expense : all)
            m_container->mainContext().remove(expense);
        ASSERT_FALSE(m_container->mainContext().trySave());
        RecurrenceRule gym = m_original;
        gym.id = 0;
        gym.handledThrough.reset();
        ASSERT_FALSE(rules().add(gym, day(2025, 3, 15)));
        m_rule = gym.id;
    }
}

TEST_F(RecurringScopeTest, TheQuestionCancelledChangesNothingAndPlainExpensesAreNotAsked) {
    const int row = plannedRow(day(2025, 3, 24));
    m_model->deleteAt(row);
    ASSERT_TRUE(m_model->scopeQuestionShown());
    m_model->cancelScope();
    EXPECT_FALSE(m_model->scopeQuestionShown());
    // Asking must not touch the rule: after cancelling, the stored rule equals the original in
    // full and there is nothing to undo.
    EXPECT_EQ(*rules().rule(m_rule), m_original);
    EXPECT_FALSE(m_model->undoVisible());

    const auto typed = makeExpense(4.0, atLocalHour(day(2025, 3, 12), 9), "", nullptr, m_now);
    m_container->mainContext().insert(typed);
    ASSERT_FALSE(m_container->mainContext().trySave());
    // An expense that belongs to no rule has no scope to ask about, so it is deleted at once.
    m_model->deleteExpense(typed->persistentModelID());
    EXPECT_FALSE(m_model->scopeQuestionShown());
    EXPECT_FALSE(typed->isLive());
    EXPECT_EQ(m_model->undoText(), QStringLiteral("Expense deleted"));
}

TEST_F(RecurringScopeTest, RepeatMakesAnExpenseTheFirstOccurrence) {
    const auto coffee = makeExpense(3.5, atLocalHour(day(2025, 2, 15), 9), "Beans", nullptr, m_now);
    m_container->mainContext().insert(coffee);
    ASSERT_FALSE(m_container->mainContext().trySave());
    RecurringViewModel editor;
    editor.setEnvironment(m_environment.get());
    editor.repeatExpense(coffee->persistentModelID(), coffee->date().seconds);
    ASSERT_TRUE(editor.editorOpen());
    EXPECT_TRUE(editor.repeating());
    EXPECT_EQ(editor.amountText(), QStringLiteral("3.50"));
    EXPECT_EQ(editor.note(), QStringLiteral("Beans"));
    EXPECT_EQ(editor.startText(), QStringLiteral("2025-02-15"));
    EXPECT_TRUE(editor.pastText().contains(QStringLiteral("1"))) << "15 March arrives; 15 February is the expense";
    ASSERT_TRUE(editor.save());
    // The two passes, the coffee typed for 15 February and the one that arrives for 15 March make
    // 4. A fifth would mean that the first occurrence was added beside the expense it was made
    // from.
    EXPECT_EQ(expenses().size(), 4U);
    const LedgerEntry* origin = rules().origin(*coffee);
    // The ledger now names the typed expense as the occurrence of 15 February, which is what keeps
    // that day from arriving again.
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->day, day(2025, 2, 15));
}

TEST_F(RecurringScopeTest, ACatchUpThatCannotBeSavedIsToldAndAddsNothing) {
    // Refused only after the fixture has stored its rule and two expenses, so that the catch-up is
    // the first write to fail.
    m_container->refuseWritesForTesting(true);
    m_now = atLocalHour(day(2025, 3, 17), 8); // Monday: the pass is due
    m_environment->dayFollower().check();
    EXPECT_EQ(m_environment->recurringAdded(), 0) << "no banner says something was added";
    EXPECT_FALSE(m_environment->recurringError().isEmpty());
    EXPECT_EQ(m_environment->recurringErrorTitle(), QStringLiteral("Recurring expenses were not added"));
    EXPECT_EQ(expenses().size(), 2U);
    m_environment->dismissRecurringError();
    EXPECT_TRUE(m_environment->recurringError().isEmpty());

    // The next start adds it.
    m_container->refuseWritesForTesting(false);
    launch();
    // The clock still stands on the 17th. The failed attempt must not have marked that day as
    // handled, or this start would find nothing due and the count would stay at 2.
    EXPECT_EQ(expenses().size(), 3U);
    EXPECT_EQ(m_environment->recurringAdded(), 1);
}

} // namespace
} // namespace purslet
