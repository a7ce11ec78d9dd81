/*
 * Drives the view model of the recurring screen the way its form does: the setters take the typed
 * text, and the model answers with whether it can be saved, the reason if not, and a preview of
 * dates and past expenses. save() then writes through the repository, and the tests compare the
 * stored rules and the expense count with what was typed. The fixture runs on a real store file
 * with a fixed clock, and the editor must be opened by newRule() or editRule() before the fields
 * are set.
 */
#include "AppEnvironment.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "Platform/Scheduler.h"
#include "Recurrence/RuleRepository.h"
#include "Store/ModelContainer.h"
#include "Support/Calendar.h"
#include "Support/Clock.h"
#include "Support/UserSettings.h"
#include "Views/Recurring/RecurringViewModel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

namespace purslet {
namespace {

// The recurring screen's view model on a store file, "today" being 15 March 2027.
class RecurringEditorTest : public ::testing::Test {
  protected:
    // The order matters: the time zone is set before a local hour is worked out, the clock is
    // overridden before the store and environment start, and the container is opened before the
    // environment, which gets a pointer to its context.
    void SetUp() override {
        setTimeZoneForTesting("Europe/Berlin");
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
        m_settings.setString("appLanguage", "en");
        m_now = atLocalHour(CalendarDay{2027, 3, 15}, 9);
        // The override reads m_now at each call, so a test can move the time by assigning to it.
        Clock::setOverride([this] { return m_now; });
        m_container = ModelContainer::open((m_directory.path() + QStringLiteral("/store.sqlite")).toStdString());
        m_environment = std::make_unique<AppEnvironment>(AppEnvironment::Services{
            &m_container->mainContext(), &m_settings, &m_language, &m_scheduler, {}, {}, {}, true});
        m_vm.setEnvironment(m_environment.get());
    }
    // Takes things down in the reverse order of their use: the view model lets go of the
    // environment, which goes before the container whose context it points to. The clock override
    // captures this fixture and the standard settings are one of its members, so both are cleared
    // before the fixture is destroyed.
    void TearDown() override {
        m_vm.setEnvironment(nullptr);
        m_environment.reset();
        m_container.reset();
        Clock::clearOverride();
        UserSettings::setStandard(nullptr);
    }
    RuleRepository& rules() { return m_environment->rules(); }
    std::size_t expenses() { return m_container->mainContext().expenseCount(); }

    // Declared first because the settings build their file path from it, and so destroyed last,
    // when nothing uses the folder any more.
    QTemporaryDir m_directory;
    UserSettings m_settings{(m_directory.path() + QStringLiteral("/settings.json")).toStdString()};
    LanguageStore m_language{m_settings, {}};
    ManualScheduler m_scheduler;
    Date m_now;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<AppEnvironment> m_environment;
    RecurringViewModel m_vm;
};

// The editor shows a saved rule's amount as the add form shows one it edits, in each language,
// and reads it back unchanged.
TEST_F(RecurringEditorTest, ASavedAmountIsShownWithTheLanguagesSeparator) {
    struct Case {
        const char* language;
        const char* shown;
    };
    for (const Case c : {Case{"en", "3.50"}, Case{"ru", "3,50"}}) {
        SCOPED_TRACE(c.language);
        m_settings.setString("appLanguage", c.language);
        m_vm.newRule();
        // Typed with a point in both passes: the Russian form reads it too, but shows the saved
        // amount with a comma.
        m_vm.setAmountText(QStringLiteral("3.50"));
        ASSERT_TRUE(m_vm.save());
        // The second pass adds a second rule, so the one just saved is found by its highest id,
        // not by its position.
        const auto newest = [this] {
            return *std::max_element(rules().rules().begin(), rules().rules().end(),
                                     [](const auto& a, const auto& b) { return a.id < b.id; });
        };
        m_vm.editRule(newest().id);
        EXPECT_EQ(m_vm.amountText(), QString::fromUtf8(c.shown));
        ASSERT_TRUE(m_vm.save()) << "the text shown is read back";
        // The amount went from cents to text and back, so "3,50" has to give 350 again and not
        // 35000 or 3.
        EXPECT_EQ(newest().amountCents, 350);
    }
    m_settings.setString("appLanguage", "en");
}

TEST_F(RecurringEditorTest, ANewRuleInThePastSaysAndAddsItsPastOccurrences) {
    m_vm.newRule();
    EXPECT_TRUE(m_vm.editorOpen());
    EXPECT_EQ(m_vm.startText(), QStringLiteral("2027-03-15"));
    EXPECT_FALSE(m_vm.canSave()); // no amount yet
    m_vm.setAmountText(QStringLiteral("12,50"));
    m_vm.setNote(QStringLiteral("Gym"));
    m_vm.setStartText(QStringLiteral("2027-01-10"));
    m_vm.setDayOfMonthText(QStringLiteral("10"));
    EXPECT_TRUE(m_vm.canSave()) << m_vm.problemText().toStdString();
    // A rule without an end previews five dates; one that ends sooner shows fewer.
    EXPECT_EQ(m_vm.nextDates().size(), 5);
    // Day 10 from 10 January up to today, 15 March, gives 10 January, 10 February and 10 March.
    // The text promises the number of expenses that save() then adds.
    EXPECT_EQ(m_vm.pastText(), QStringLiteral("Saving adds 3 past expenses."));
    EXPECT_EQ(m_vm.frequencyText(), QStringLiteral("Monthly on day 10"));

    ASSERT_TRUE(m_vm.save());
    EXPECT_FALSE(m_vm.editorOpen());
    EXPECT_EQ(expenses(), 3U);
    ASSERT_EQ(rules().rules().size(), 1U);
    EXPECT_EQ(rules().rules()[0].amountCents, 1250);
    ASSERT_EQ(m_vm.count(), 1);
    const auto row = m_vm.rules()[0].toMap();
    EXPECT_EQ(row.value("title").toString(), QStringLiteral("Gym"));
    EXPECT_EQ(row.value("frequencyText").toString(), QStringLiteral("Monthly on day 10"));
}

TEST_F(RecurringEditorTest, InvalidInputIsRefusedWithItsReason) {
    struct Case {
        const char* field;
        QString value;
        const char* reason;
    };
    const Case cases[] = {
        {"amount", QStringLiteral("0"), "amount"},
        {"amount", QStringLiteral("abc"), "amount"},
        {"interval", QStringLiteral("0"), "interval"},
        {"interval", QStringLiteral("1000"), "interval"},
        {"start", QStringLiteral("2027-02-30"), "start"},
        {"day", QStringLiteral("32"), "day"},
        {"count", QStringLiteral("0"), "times"},
        {"end", QStringLiteral("2027-01-01"), "end"},
    };
    // Each case starts from a new rule with a valid amount and spoils one field, so the refusal
    // can come only from that field.
    for (const Case& c : cases) {
        m_vm.newRule();
        m_vm.setAmountText(QStringLiteral("5"));
        const std::string field = c.field;
        if (field == "amount")
            m_vm.setAmountText(c.value);
        else if (field == "interval")
            m_vm.setIntervalText(c.value);
        else if (field == "start")
            m_vm.setStartText(c.value);
        else if (field == "day")
            m_vm.setDayOfMonthText(c.value);
        else if (field == "count") {
            // The end field is read according to the kind of end, so the kind is chosen first: 2
            // ends after a count, 1 on a day.
            m_vm.setEndKind(2);
            m_vm.setEndCountText(c.value);
        } else if (field == "end") {
            m_vm.setEndKind(1);
            m_vm.setEndDayText(c.value);
        }
        SCOPED_TRACE(c.field);
        EXPECT_FALSE(m_vm.canSave());
        // Looks only for the word that names the field, in lower case, so the rest of the message
        // can be reworded. For "end", 1 January lies before the start, which a new rule sets to
        // today, 15 March.
        EXPECT_TRUE(m_vm.problemText().toLower().contains(QString::fromLatin1(c.reason)))
            << m_vm.problemText().toStdString();
        EXPECT_TRUE(m_vm.nextDates().isEmpty());
        // A refused save() shows the error and keeps the editor open with what was typed; nothing
        // is written, as the empty rules and expenses after the loop prove.
        EXPECT_FALSE(m_vm.save());
        EXPECT_TRUE(m_vm.errorShown());
        m_vm.setErrorShown(false);
        EXPECT_TRUE(m_vm.editorOpen());
        m_vm.cancelEdit();
    }
    EXPECT_TRUE(rules().rules().empty());
    EXPECT_EQ(expenses(), 0U);
}

TEST_F(RecurringEditorTest, WeeklyYearlyAndEndsReachTheRule) {
    m_vm.newRule();
    m_vm.setAmountText(QStringLiteral("3"));
    m_vm.setFrequency(1);
    // Weekdays are counted from Monday as 0, so 0 and 4 must end up as kMonday | kFriday in the
    // rule.
    m_vm.toggleWeekday(0);
    m_vm.toggleWeekday(4);
    m_vm.setIntervalText(QStringLiteral("2"));
    m_vm.setEndKind(2);
    m_vm.setEndCountText(QStringLiteral("4"));
    m_vm.setAsked(true);
    m_vm.setStartText(QStringLiteral("2027-03-22"));
    EXPECT_EQ(m_vm.nextDates().size(), 4); // the count ends it
    ASSERT_TRUE(m_vm.save());
    const RecurrenceRule rule = rules().rules().at(0);
    EXPECT_EQ(rule.frequency, RecurrenceFrequency::weekly);
    EXPECT_EQ(rule.weekdays, kMonday | kFriday);
    EXPECT_EQ(rule.interval, 2);
    EXPECT_EQ(rule.end, RecurrenceEnd::afterCount);
    EXPECT_EQ(rule.endCount, 4);
    EXPECT_EQ(rule.arrival, RecurrenceArrival::asked);

    // Editing shows the saved values and changes the whole rule.
    m_vm.editRule(rule.id);
    EXPECT_EQ(m_vm.amountText(), QStringLiteral("3")) << "as the add form shows a whole amount";
    EXPECT_EQ(m_vm.weekdays(), kMonday | kFriday);
    EXPECT_TRUE(m_vm.pastText().isEmpty());
    m_vm.setFrequency(2);
    m_vm.setLastDayOfMonth(true);
    m_vm.setEndKind(1);
    m_vm.setEndDayText(QStringLiteral("2027-12-31"));
    // The interval of 2 was typed for the weekly rule and stays when the frequency changes, so
    // every 2 weeks becomes every 2 months.
    EXPECT_EQ(m_vm.frequencyText(), QStringLiteral("Every 2 months on the last day"));
    ASSERT_TRUE(m_vm.save());
    // Saving an edited rule replaces it; a second rule here would mean that it was added as a new
    // one.
    ASSERT_EQ(rules().rules().size(), 1U);
    EXPECT_TRUE(rules().rules()[0].lastDayOfMonth);
    EXPECT_EQ(rules().rules()[0].end, RecurrenceEnd::onDay);
    EXPECT_EQ(rules().rules()[0].endDay, (CalendarDay{2027, 12, 31}));
}

TEST_F(RecurringEditorTest, PauseResumeAndDeleteWithUndoKeepTheExpenses) {
    m_vm.newRule();
    m_vm.setAmountText(QStringLiteral("9"));
    m_vm.setStartText(QStringLiteral("2027-03-01"));
    m_vm.setDayOfMonthText(QStringLiteral("1"));
    ASSERT_TRUE(m_vm.save());
    ASSERT_EQ(expenses(), 1U);
    // Kept to show that undo restores the rule under the same id. The ledger's entries name their
    // rule by id, so under a new one the March expense would no longer count as arrived.
    const RuleID id = rules().rules().at(0).id;

    ASSERT_TRUE(m_vm.setPaused(id, true));
    EXPECT_TRUE(rules().rule(id)->paused);
    EXPECT_EQ(m_vm.rules()[0].toMap().value("nextDateText").toString(), QStringLiteral("Paused"));
    ASSERT_TRUE(m_vm.setPaused(id, false));
    EXPECT_FALSE(rules().rule(id)->paused);

    ASSERT_TRUE(m_vm.deleteRule(id));
    EXPECT_EQ(m_vm.count(), 0);
    // Deleting a rule stops what is to come; the expense that had already arrived stays.
    EXPECT_EQ(expenses(), 1U);
    EXPECT_TRUE(m_vm.canUndoDelete());
    ASSERT_TRUE(m_vm.undoDelete());
    EXPECT_FALSE(m_vm.canUndoDelete());
    ASSERT_EQ(m_vm.count(), 1);
    EXPECT_EQ(rules().rules()[0].id, id);
    // The restored ledger still knows the March expense: nothing arrives twice.
    EXPECT_FALSE(rules().arrive(CalendarDay{2027, 3, 15}));
    EXPECT_EQ(expenses(), 1U);
}

} // namespace
} // namespace purslet
