// The app's catch-up after years away: the occurrences are written by a worker and taken in
// while the window goes on, the banner counts them, and nothing arrives twice.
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

class RecurringCatchUpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setTimeZoneForTesting("Europe/Berlin");
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
        m_settings.setString("appLanguage", "en");
        Clock::setOverride([this] { return m_now; });
    }
    void TearDown() override {
        m_environment.reset();
        m_container.reset();
        Clock::clearOverride();
        UserSettings::setStandard(nullptr);
    }
    void launch(CalendarDay today) {
        m_now = atLocalHour(today, 9);
        m_environment.reset();
        m_container.reset();
        m_container = ModelContainer::open((m_directory.path() + QStringLiteral("/store.sqlite")).toStdString());
        m_environment = std::make_unique<AppEnvironment>(AppEnvironment::Services{
            &m_container->mainContext(), &m_settings, &m_language, &m_scheduler, {}, {}, {}, true});
        if (!m_environment->storeLoaded())
            m_environment->storeLoading().start();
    }
    std::size_t expenses() { return m_container->mainContext().expenseCount(); }

    QTemporaryDir m_directory;
    UserSettings m_settings{(m_directory.path() + QStringLiteral("/settings.json")).toStdString()};
    LanguageStore m_language{m_settings, {}};
    ManualScheduler m_scheduler;
    Date m_now;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<AppEnvironment> m_environment;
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
