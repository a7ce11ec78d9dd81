/*
 * Puts a daily rule through several changes and checks that the expenses already arrived are
 * neither lost nor added again. A case adds the rule, which brings in its past occurrences at
 * once, changes it, reopens the SQLite file and runs the arrival for the same day. The ledger
 * links the two halves: it has to come back from disk with its entries for a second arrival to
 * find nothing left to do.
 */
#include "Recurrence/DayNumber.h"
#include "Recurrence/Occurrences.h"
#include "Recurrence/RuleRepository.h"

#include "Localization/DateFormatting.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Support/Clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace purslet {
namespace {

namespace fs = std::filesystem;

constexpr CalendarDay kToday{2026, 5, 20};

// A daily coffee from 11 May: ten expenses arrived by 20 May. Every change of the rule is
// written, the store reopened as the next launch opens it, and the arrival run again.
class RecurringRuleChangeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setTimeZoneForTesting("Europe/Berlin");
        // mkdtemp writes the final name over the X characters, so it needs this writable string.
        std::string pattern = (fs::temp_directory_path() / "purslet-rule-change-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        const Date now = atLocalHour(kToday, 9);
        Clock::setOverride([now] { return now; });
    }
    void TearDown() override {
        // The repository works on the container's context, so it goes first, and the folder is
        // deleted after both are closed.
        m_rules.reset();
        m_container.reset();
        Clock::clearOverride();
        fs::remove_all(m_folder);
    }
    void open() {
        m_rules.reset();
        m_container.reset();
        m_container = ModelContainer::open(m_folder / "purslet.sqlite");
        m_rules = std::make_unique<RuleRepository>(m_container->mainContext());
    }
    RuleID addCoffee() {
        RecurrenceRule coffee;
        coffee.amountCents = 250;
        coffee.note = "Coffee";
        coffee.start = CalendarDay{2026, 5, 11};
        coffee.frequency = RecurrenceFrequency::daily;
        // The repository's calls return a failure that is empty on success, so a false result is
        // the good one. ASSERT_FALSE cannot stand here because the function returns a value.
        EXPECT_FALSE(m_rules->add(coffee, kToday));
        return coffee.id;
    }

    fs::path m_folder;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<RuleRepository> m_rules;
};

TEST_F(RecurringRuleChangeTest, AChangedRuleKeepsItsLedgerSoNothingArrivesTwice) {
    struct Case {
        const char* name;
        std::function<void(RuleRepository&, RuleID)> change;
        std::size_t ledger; // the rule's entries after the change
    };
    const Case cases[] = {
        {"a changed occurrence",
         [](RuleRepository& rules, RuleID id) {
             RecurrenceException cheaper;
             cheaper.day = CalendarDay{2026, 5, 25};
             cheaper.amountCents = 100;
             ASSERT_FALSE(rules.setException(id, cheaper));
         },
         10},
        {"paused and resumed",
         [](RuleRepository& rules, RuleID id) {
             ASSERT_FALSE(rules.setPaused(id, true, kToday));
             ASSERT_FALSE(rules.setPaused(id, false, kToday));
         },
         10},
        {"ended from a later day",
         [](RuleRepository& rules, RuleID id) { ASSERT_FALSE(rules.endBefore(id, CalendarDay{2026, 5, 28})); }, 10},
        {"put back as it was",
         [](RuleRepository& rules, RuleID id) {
             // A copy, since endBefore changes the stored rule. The shortened rule ends on 14 May,
             // and restoring it makes 15 to 20 May occurrences again; without their ledger entries
             // those six would arrive twice.
             const RecurrenceRule before = *rules.rule(id);
             ASSERT_FALSE(rules.endBefore(id, CalendarDay{2026, 5, 15}));
             ASSERT_FALSE(rules.restoreRule(before));
         },
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_folder / "purslet.sqlite");
        // SQLite's side files go with the database, so that no case starts with pages of the one
        // before.
        fs::remove(m_folder / "purslet.sqlite-wal");
        fs::remove(m_folder / "purslet.sqlite-shm");
        open();
        const RuleID id = addCoffee();
        ASSERT_EQ(m_container->mainContext().expenseCount(), 10U);
        c.change(*m_rules, id);
        open();
        EXPECT_EQ(m_rules->ledger().entries(id).size(), c.ledger);
        ASSERT_FALSE(m_rules->arrive(kToday));
        EXPECT_EQ(m_container->mainContext().expenseCount(), 10U);
    }
}

TEST_F(RecurringRuleChangeTest, EndingBeforeTheFirstOccurrenceDeletesTheRuleAndKeepsItsExpenses) {
    open();
    const RuleID id = addCoffee();
    RecurrenceRule previous;
    DeletedRule deleted;
    // The first occurrence is 11 May itself, so no day would be left to the rule and it is deleted
    // instead of shortened.
    ASSERT_FALSE(m_rules->endBefore(id, CalendarDay{2026, 5, 11}, &previous, &deleted));
    EXPECT_EQ(m_rules->rule(id), nullptr);
    EXPECT_EQ(deleted.rule.id, id);
    EXPECT_EQ(deleted.ledger.size(), 10U);
    EXPECT_EQ(previous, deleted.rule);
    open();
    EXPECT_EQ(m_container->mainContext().expenseCount(), 10U);

    // An end already before the day is kept as it is.
    const RuleID second = addCoffee();
    ASSERT_FALSE(m_rules->endBefore(second, CalendarDay{2026, 5, 14}));
    // This call alone would end the rule on 17 May, which would lengthen it again; the 13 May set
    // by the first call stands.
    ASSERT_FALSE(m_rules->endBefore(second, CalendarDay{2026, 5, 18}));
    EXPECT_EQ(m_rules->rule(second)->endDay, (CalendarDay{2026, 5, 13}));
}

} // namespace
} // namespace purslet
