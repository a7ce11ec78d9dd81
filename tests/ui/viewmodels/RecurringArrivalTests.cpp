/*
 * Moves a controlled clock through saved recurrence rules and checks what turns up as expenses, in
 * the banner and in the month header. A test saves a rule through the environment's repository,
 * which brings in what is due up to the day passed along with it. Later occurrences come from a
 * relaunch at a new time or from a check by the day follower, and the results are read from the
 * store and from an ExpensesViewModel on the same environment. Rules marked as asked wait in the
 * due list until they are added with a typed amount or skipped.
 */
#include "viewmodels/StoreEnvironmentTest.h"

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
#include "Views/Expenses/ExpensesViewModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace purslet {
namespace {

constexpr CalendarDay day(int y, int m, int d) {
    return CalendarDay{y, m, d};
}

using RecurringArrivalTest = StoreEnvironmentTest;

TEST_F(RecurringArrivalTest, AtStartUpAfterMonthsClosedAndAtMidnightWhileOpen) {
    launch(atLocalHour(day(2027, 1, 31), 9));
    RecurrenceRule rent;
    rent.amountCents = 90000;
    rent.note = "Rent";
    rent.start = day(2027, 1, 31);
    // Day 31 falls on the last day of a shorter month, so this rule is due on 28 February and 30
    // September as well.
    rent.dayOfMonth = 31;
    // add() gives back something true only on failure, so ASSERT_FALSE means saved. It also brings
    // in the occurrences up to the day given as its second argument, here the one of 31 January.
    ASSERT_FALSE(m_environment->rules().add(rent, day(2027, 1, 31)));
    EXPECT_EQ(expenses(), 1U);

    // Eight months closed: the launch adds the seven months missed, and says so.
    launch(atLocalHour(day(2027, 9, 30), 8));
    // Due since January are 28 February, 31 March, 30 April, 31 May, 30 June, 31 July, 31 August
    // and 30 September: eight, and with the first one nine.
    EXPECT_EQ(expenses(), 9U);
    EXPECT_EQ(m_environment->recurringAdded(), 8);
    EXPECT_EQ(m_environment->recurringAddedText(), QStringLiteral("8 recurring expenses added"));
    m_environment->dismissRecurringAdded();

    // Open over midnight into 31 October: the day follower wakes and the rent arrives.
    launch(atLocalHour(day(2027, 10, 30), 23));
    EXPECT_EQ(m_environment->recurringAdded(), 0);
    // A spy counts only signals emitted after it was made, so it has to be in place before the
    // clock moves.
    QSignalSpy dayChanged(&m_environment->dayFollower(), &DayFollower::dayChanged);
    // Two hours from 23:00 lead to 01:00 on the 31st, so one midnight is crossed and one
    // dayChanged is expected.
    advance(2 * 3600);
    EXPECT_EQ(dayChanged.count(), 1);
    EXPECT_EQ(expenses(), 10U);
    EXPECT_EQ(m_environment->recurringAddedText(), QStringLiteral("1 recurring expense added"));

    // Undo takes it away, and it does not come back with the next launch.
    m_environment->undoRecurringAdded();
    // The relaunch that follows is on 31 October, a day on which the rent is due. The count stays
    // at 9 only if undo leaves that occurrence marked as handled instead of forgetting it.
    EXPECT_EQ(expenses(), 9U);
    launch(atLocalHour(day(2027, 10, 31), 12));
    EXPECT_EQ(expenses(), 9U);
    EXPECT_EQ(m_environment->recurringAdded(), 0);
}

TEST_F(RecurringArrivalTest, AResumeOrAClockChangeIsSeenByTheNextCheck) {
    launch(atLocalHour(day(2027, 3, 1), 10));
    RecurrenceRule coffee;
    coffee.amountCents = 250;
    coffee.start = day(2027, 3, 1);
    coffee.frequency = RecurrenceFrequency::daily;
    ASSERT_FALSE(m_environment->rules().add(coffee, day(2027, 3, 1)));
    // A suspend over three days: the monotonic timer has not fired; the wall clock's wake
    // (the timerfd) makes the follower look again.
    m_now = atLocalHour(day(2027, 3, 4), 7);
    m_environment->dayFollower().check();
    // One coffee came with add() on the 1st; the single check catches up the 2nd, 3rd and 4th
    // together, which makes 4.
    EXPECT_EQ(expenses(), 4U);
    // The clock set back two days: nothing goes, nothing doubles.
    m_now = atLocalHour(day(2027, 3, 2), 7);
    // On the way back to the 2nd and forward again to the 4th the same days are looked at once
    // more. What has arrived must be remembered per occurrence, or these checks would add coffees
    // again.
    m_environment->dayFollower().check();
    EXPECT_EQ(expenses(), 4U);
    m_now = atLocalHour(day(2027, 3, 4), 7);
    m_environment->dayFollower().check();
    EXPECT_EQ(expenses(), 4U);
    EXPECT_TRUE(m_environment->dayFollower().followsWallClock());
}

TEST_F(RecurringArrivalTest, NothingArrivesOnTemporaryData) {
    launch(atLocalHour(day(2027, 3, 1), 10), false);
    RecurrenceRule coffee;
    coffee.amountCents = 250;
    coffee.start = day(2027, 2, 1);
    coffee.frequency = RecurrenceFrequency::daily;
    // A daily rule from 1 February has 29 occurrences up to 1 March, yet none is announced here.
    // The rule itself can still be saved, and neither saving it nor the midnight crossed below
    // makes an expense.
    EXPECT_EQ(m_environment->rules().pastOccurrenceCount(coffee, day(2027, 3, 1)), 0U);
    ASSERT_FALSE(m_environment->rules().add(coffee, day(2027, 3, 1)));
    advance(86400);
    EXPECT_EQ(expenses(), 0U);
    EXPECT_EQ(m_environment->recurringAdded(), 0);
}

TEST_F(RecurringArrivalTest, TheMonthHeaderSaysWhatIsStillPlanned) {
    launch(atLocalHour(day(2025, 3, 15), 10));
    ExpensesViewModel model;
    model.setEnvironment(m_environment.get());
    EXPECT_EQ(model.plannedText(), QString());
    RecurrenceRule pass;
    pass.amountCents = 1500;
    pass.start = day(2025, 3, 3);
    pass.frequency = RecurrenceFrequency::weekly; // Mondays: 3, 10 arrived; 17, 24, 31 planned
    ASSERT_FALSE(m_environment->rules().add(pass, day(2025, 3, 15)));
    // The model was attached before the rule was added and is not told to refresh, so it has to
    // follow the store by itself. Two passes arrived, 2 × 1500 = 3000; three are to come, 3 × 1500
    // = 4500.
    EXPECT_EQ(model.totalCents(), 3000) << "arrived occurrences are expenses";
    EXPECT_EQ(model.plannedCents(), 4500) << "planned ones are not in the total";
    EXPECT_EQ(model.plannedCount(), 3);
    EXPECT_EQ(model.plannedText(), QStringLiteral("Planned: 45.00 €"));
    m_settings.setString("appLanguage", "ru");
    EXPECT_TRUE(model.plannedText().startsWith(QStringLiteral("Запланировано: "))) << model.plannedText().toStdString();
    m_settings.setString("appLanguage", "en");

    // The next day, one fewer is still to come.
    advance(24 * 3600 - 9 * 3600);
    // The 15 hours advanced from Saturday 10:00 end at 01:00 on Sunday the 16th, when no pass is
    // due. Only Monday the 17th moves one over: planned falls to 2 × 1500 = 3000 and the total
    // rises to 3 × 1500 = 4500.
    m_now = atLocalHour(day(2025, 3, 17), 9);
    m_environment->dayFollower().check();
    EXPECT_EQ(model.plannedCents(), 3000);
    EXPECT_EQ(model.totalCents(), 4500);
}

TEST_F(RecurringArrivalTest, TheMonthHeaderWritesLargeSumsAsTheMonthTotalDoes) {
    launch(atLocalHour(day(2025, 3, 15), 10));
    ExpensesViewModel model;
    model.setEnvironment(m_environment.get());
    RecurrenceRule insurance; // arrived on the 1st: in the total
    insurance.amountCents = 250075;
    insurance.start = day(2025, 3, 1);
    insurance.dayOfMonth = 1;
    RecurrenceRule rent; // the 20th is still to come
    rent.amountCents = 1313250;
    rent.start = day(2025, 3, 20);
    rent.dayOfMonth = 20;
    ASSERT_FALSE(m_environment->rules().add(insurance, day(2025, 3, 15)));
    ASSERT_FALSE(m_environment->rules().add(rent, day(2025, 3, 15)));
    // Both amounts exceed a thousand and have cents, so a grouping sign or a wrong decimal
    // separator would show: 1313250 cents must read 13132.50 in English and 13132,50 in Russian.
    struct Case {
        const char* language;
        const char* planned;
        const char* total;
    };
    // One money text for both: the language's decimal separator, no thousands grouping.
    for (const Case& c : {Case{"en", "Planned: 13132.50 €", "2500.75 €"},
                          Case{"ru", "Запланировано: 13132,50 €", "2500,75 €"}}) {
        m_settings.setString("appLanguage", c.language);
        EXPECT_EQ(model.plannedText().toStdString(), c.planned) << c.language;
        EXPECT_EQ(model.totalText().toStdString(), c.total) << c.language;
    }
    m_settings.setString("appLanguage", "en");
}

TEST_F(RecurringArrivalTest, TheDueAmountIsWrittenAndReadAsInTheAddForm) {
    launch(atLocalHour(day(2025, 3, 15), 10));
    ExpensesViewModel model;
    model.setEnvironment(m_environment.get());
    RecurrenceRule coffee;
    coffee.amountCents = 350;
    coffee.note = "Coffee";
    coffee.start = day(2025, 3, 10);
    coffee.frequency = RecurrenceFrequency::daily;
    // An asked occurrence becomes no expense when its day comes; it waits as a row of the due list
    // until addDue() or skipDue() answers it.
    coffee.arrival = RecurrenceArrival::asked;
    RecurrenceRule power = coffee;
    power.amountCents = 6000;
    power.note = "Power";
    power.start = day(2025, 3, 15);
    ASSERT_FALSE(m_environment->rules().add(coffee, day(2025, 3, 15)));
    ASSERT_FALSE(m_environment->rules().add(power, day(2025, 3, 15)));
    DueListModel& due = *model.due();
    // Coffee is due on each day from the 10th to the 15th, six rows, and power on the 15th alone,
    // one row.
    ASSERT_EQ(due.count(), 7);
    auto amountOf = [&](const QString& title) {
        for (int row = 0; row < due.count(); ++row) {
            if (due.data(due.index(row), DueListModel::TitleRole).toString() == title)
                return due.data(due.index(row), DueListModel::AmountTextRole).toString().toStdString();
        }
        // A readable text for a missing row makes the comparison fail with a clear message.
        return std::string("(no row)");
    };

    struct Case {
        const char* language;
        const char* coffee; // the rule's 3.50 €
        const char* power;  // the rule's 60.00 €
        const char* refusal;
    };
    // Runs on over both languages, because the store is not emptied between the passes: 2 after
    // the first, 4 after the second.
    std::size_t added = 0;
    for (const Case& c : {Case{"en", "3.50", "60", "The amount must be more than 0 and at most 1,000,000."},
                          Case{"ru", "3,50", "60", "Сумма должна быть больше 0 и не больше 1 000 000."}}) {
        SCOPED_TRACE(c.language);
        m_settings.setString("appLanguage", c.language);
        EXPECT_EQ(amountOf(QStringLiteral("Coffee")), c.coffee);
        EXPECT_EQ(amountOf(QStringLiteral("Power")), c.power);

        // What the add form refuses is refused here, with the reason, and adds nothing.
        const int waiting = due.count();
        // These are nothing typed, two ways of grouping thousands, zero, a currency sign, and an
        // amount one cent above the limit of 1,000,000.
        for (const char* bad : {"", "1 000", "1.000,50", "0", "12€", "1000000.01"}) {
            EXPECT_FALSE(model.addDue(0, QString::fromUtf8(bad))) << bad;
            EXPECT_EQ(model.errorMessage().toStdString(), c.refusal) << bad;
            model.setErrorShown(false);
        }
        EXPECT_EQ(expenses(), added);
        EXPECT_EQ(due.count(), waiting);

        // A comma and a point both read as the decimal separator, in either language.
        EXPECT_TRUE(model.addDue(0, QStringLiteral("12,40")));
        // Row 0 again: the row just added has left the list and the next one has moved up. The
        // list goes from 7 rows to 5 in the first pass and from 5 to 3 in the second.
        EXPECT_TRUE(model.addDue(0, QStringLiteral("7.25")));
        added += 2;
        EXPECT_EQ(due.count(), waiting - 2);
        EXPECT_EQ(expenses(), added);
    }
    m_settings.setString("appLanguage", "en");
    std::vector<std::int64_t> cents;
    for (const auto& expense : m_container->mainContext().expenses())
        cents.push_back(expense->cents());
    // Sorted so that the comparison doesn't depend on the order in which the store returns the
    // expenses.
    std::sort(cents.begin(), cents.end());
    EXPECT_EQ(cents, (std::vector<std::int64_t>{725, 725, 1240, 1240}));
    // A typed amount counts for the one occurrence it answers; the rule keeps its own.
    EXPECT_EQ(m_environment->rules().rule(coffee.id)->amountCents, 350);
}

TEST_F(RecurringArrivalTest, TheDueListAddsWithTheTypedAmountOrSkips) {
    launch(atLocalHour(day(2025, 3, 15), 10));
    ExpensesViewModel model;
    model.setEnvironment(m_environment.get());
    RecurrenceRule power;
    power.amountCents = 6000;
    power.note = "Electricity";
    power.start = day(2025, 2, 5);
    power.dayOfMonth = 5;
    power.arrival = RecurrenceArrival::asked;
    ASSERT_FALSE(m_environment->rules().add(power, day(2025, 3, 15)));
    DueListModel& due = *model.due();
    // The bills of 5 February and 5 March are both past and unanswered, so 2 × 6000 = 12000 is
    // planned while nothing is spent.
    ASSERT_EQ(due.count(), 2);
    EXPECT_EQ(due.data(due.index(0), DueListModel::TitleRole).toString(), QStringLiteral("Electricity"));
    EXPECT_EQ(due.data(due.index(0), DueListModel::AmountTextRole).toString(), QStringLiteral("60"));
    EXPECT_EQ(model.plannedCents(), 12000) << "the unanswered bills count as planned in the current month";
    EXPECT_EQ(model.totalCents(), 0);

    EXPECT_FALSE(model.addDue(0, QStringLiteral("abc")));
    EXPECT_TRUE(model.errorShown());
    model.setErrorShown(false);
    EXPECT_EQ(due.count(), 2);

    EXPECT_TRUE(model.addDue(0, QStringLiteral("61,37")));
    EXPECT_EQ(due.count(), 1);
    EXPECT_EQ(model.totalCents(), 0) << "February's bill is in February";
    EXPECT_EQ(m_environment->rules().rule(power.id)->amountCents, 6000);
    // February's bill has been added, so row 0 is now March's. Skipping it empties the list and
    // the planned sum without making an expense, which leaves February's 6137 cents as the only
    // one.
    EXPECT_TRUE(model.skipDue(0));
    EXPECT_EQ(due.count(), 0);
    EXPECT_EQ(model.plannedCents(), 0);
    EXPECT_EQ(expenses(), 1U);
    EXPECT_EQ(m_container->mainContext().expenses().front()->cents(), 6137);
}

} // namespace
} // namespace purslet
