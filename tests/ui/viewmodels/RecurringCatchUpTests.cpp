// The app's catch-up after years away: the occurrences are written by a worker and taken in
// while the window goes on, the banner counts them, and nothing arrives twice.
#include "viewmodels/StoreEnvironmentTest.h"

#include "AppEnvironment.h"
#include "Localization/L10n.h"
#include "Platform/RecurringCatchUp.h"
#include "Platform/Scheduler.h"
#include "Recurrence/DayNumber.h"
#include "Recurrence/Occurrences.h"
#include "Recurrence/RuleRepository.h"
#include "Store/ModelContainer.h"
#include "Support/Calendar.h"
#include "Support/Clock.h"
#include "Support/UserSettings.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace purslet {
namespace {

constexpr CalendarDay kToday{2027, 3, 15};
constexpr civil::DayNumber kDays = 3652; // ten years

class RecurringCatchUpTest : public StoreEnvironmentTest {
  protected:
    // A launch at 9:00 on `today`, the store read in as the window does.
    void launch(CalendarDay today) {
        StoreEnvironmentTest::launch(atLocalHour(today, 9));
        if (!m_environment->storeLoaded())
            m_environment->storeLoading().start();
    }
};

TEST_F(RecurringCatchUpTest, TenYearsAwayArriveWhileTheWindowGoesOnAndOnlyOnce) {
    const CalendarDay start = civil::adding(kToday, -kDays);
    launch(start);
    RecurrenceRule coffee;
    coffee.amountCents = 350;
    coffee.note = "Coffee";
    coffee.start = start;
    coffee.frequency = RecurrenceFrequency::daily;
    ASSERT_FALSE(m_environment->rules().add(coffee, start));
    ASSERT_EQ(expenses(), 1u);

    launch(kToday);
    EXPECT_TRUE(m_container->mainContext().writesLeased()) << "written by a worker, not in one save here";
    EXPECT_EQ(expenses(), 1u);
    // Asked again while the first is written (a day change at once): it waits, adds nothing more.
    (void)m_environment->runArrival();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_environment->recurringAdded() > 0; }, 60000));
    EXPECT_EQ(m_environment->recurringAdded(), int(kDays));
    EXPECT_EQ(m_environment->recurringAddedText(), QStringLiteral("3652 recurring expenses added"));
    EXPECT_EQ(expenses(), std::size_t(kDays) + 1);
    QTest::qWait(50);
    EXPECT_EQ(expenses(), std::size_t(kDays) + 1) << "the second run found nothing due";
    EXPECT_FALSE(m_container->mainContext().writesLeased());
    for (const RecurrenceRule& rule : m_environment->rules().rules())
        EXPECT_TRUE(dueOccurrences(rule, kToday, m_environment->rules().ledger()).empty());

    // Undo takes them all away, and they do not come back with the next launch.
    m_environment->undoRecurringAdded();
    EXPECT_EQ(expenses(), 1u);
    launch(kToday);
    QTest::qWait(50);
    EXPECT_EQ(expenses(), 1u);
    EXPECT_EQ(m_environment->recurringAdded(), 0);
}

} // namespace
} // namespace purslet
