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

#include <memory>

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
    rent.dayOfMonth = 31;
    ASSERT_FALSE(m_environment->rules().add(rent, day(2027, 1, 31)));
    EXPECT_EQ(expenses(), 1U);

    // Eight months closed: the launch adds the seven months missed, and says so.
    launch(atLocalHour(day(2027, 9, 30), 8));
    EXPECT_EQ(expenses(), 9U);
    EXPECT_EQ(m_environment->recurringAdded(), 8);
    EXPECT_EQ(m_environment->recurringAddedText(), QStringLiteral("8 recurring expenses added"));
    m_environment->dismissRecurringAdded();

    // Open over midnight into 31 October: the day follower wakes and the rent arrives.
    launch(atLocalHour(day(2027, 10, 30), 23));
    EXPECT_EQ(m_environment->recurringAdded(), 0);
    QSignalSpy dayChanged(&m_environment->dayFollower(), &DayFollower::dayChanged);
    advance(2 * 3600);
    EXPECT_EQ(dayChanged.count(), 1);
    EXPECT_EQ(expenses(), 10U);
    EXPECT_EQ(m_environment->recurringAddedText(), QStringLiteral("1 recurring expense added"));

    // Undo takes it away, and it does not come back with the next launch.
    m_environment->undoRecurringAdded();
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
    EXPECT_EQ(expenses(), 4U);
    // The clock set back two days: nothing goes, nothing doubles.
    m_now = atLocalHour(day(2027, 3, 2), 7);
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
    EXPECT_EQ(model.totalCents(), 3000) << "arrived occurrences are expenses";
    EXPECT_EQ(model.plannedCents(), 4500) << "planned ones are not in the total";
    EXPECT_EQ(model.plannedCount(), 3);
    EXPECT_EQ(model.plannedText(), QStringLiteral("Planned: 45.00 €"));
    m_settings.setString("appLanguage", "ru");
    EXPECT_TRUE(model.plannedText().startsWith(QStringLiteral("Запланировано: "))) << model.plannedText().toStdString();
    m_settings.setString("appLanguage", "en");

    // The next day, one fewer is still to come.
    advance(24 * 3600 - 9 * 3600);
    m_now = atLocalHour(day(2025, 3, 17), 9);
    m_environment->dayFollower().check();
    EXPECT_EQ(model.plannedCents(), 3000);
    EXPECT_EQ(model.totalCents(), 4500);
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
    ASSERT_EQ(due.count(), 2);
    EXPECT_EQ(due.data(due.index(0), DueListModel::TitleRole).toString(), QStringLiteral("Electricity"));
    EXPECT_EQ(due.data(due.index(0), DueListModel::AmountTextRole).toString(), QStringLiteral("60.00"));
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
    EXPECT_TRUE(model.skipDue(0));
    EXPECT_EQ(due.count(), 0);
    EXPECT_EQ(model.plannedCents(), 0);
    EXPECT_EQ(expenses(), 1U);
    EXPECT_EQ(m_container->mainContext().expenses().front()->cents(), 6137);
}

} // namespace
} // namespace purslet
