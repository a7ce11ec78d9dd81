// Recurring rules in backups: a root member of their own, and on each expense that came from a
// rule its rule and day (the document stays version 2). A restore brings the rules back with a
// ledger rebuilt from the file, so nothing that had arrived or was skipped arrives again; an
// older file without them restores with none; an invalid rule is refused before anything goes.
#include "Exchange/Backup.h"
#include "Exchange/ExchangeSnapshot.h"
#include "ExchangeTesting.h"
#include "Localization/DateFormatting.h"
#include "Recurrence/DayNumber.h"
#include "Recurrence/RuleRepository.h"
#include "Store/ModelContainer.h"
#include "Store/StoreReplacement.h"
#include "Support/Calendar.h"
#include "Support/Clock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace purslet;
using namespace purslet::testing_support;
namespace fs = std::filesystem;

namespace {

// These tests write a store holding three recurring rules to a backup, restore it, and compare
// what the store then holds with what it held before. The fixture keeps a temporary folder, an
// open container and a rule repository on that container's context. Its fill() sets up the rules,
// and state() boils the store down to a value that can be compared across stores whose identities
// differ. Both restore routes go through the same checks. The refusal tests feed hand-written JSON
// to the decoder and pin the error kind and mostly its wording.
constexpr CalendarDay kToday{2027, 3, 15};

// The repository works on the context of the open container, so the two are always replaced
// together, never one alone.
class RecurringBackupTest : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        // The zone is fixed before the clock, because setToday() works out a local hour; results
        // then do not depend on the machine running the tests.
        setTimeZoneForTesting("Europe/Berlin");
        setToday(kToday);
        // mkdtemp replaces the six X characters in the buffer it is given, so the pattern has to
        // be a writable string.
        std::string pattern = (fs::temp_directory_path() / "purslet-recurring-backup-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        open("first.sqlite");
    }
    void TearDown() override {
        // The repository and the container are closed before their folder is deleted, and the
        // clock override is dropped so that later tests do not inherit it.
        m_rules.reset();
        m_container.reset();
        Clock::clearOverride();
        fs::remove_all(m_folder);
        ExchangeTest::TearDown();
    }
    // The override returns one frozen moment, 09:00 on the given day, captured by value because
    // the function outlives this call.
    void setToday(CalendarDay today) {
        const Date now = atLocalHour(today, 9);
        Clock::setOverride([now] { return now; });
    }
    // A name used before reopens that store from disk, which stands for a new launch; a new name
    // starts another store in the same folder.
    void open(const std::string& name) {
        // The repository is released first, since it was built on the context of the container
        // released next.
        m_rules.reset();
        m_container.reset();
        m_container = ModelContainer::open(m_folder / name);
        m_rules = std::make_unique<RuleRepository>(context());
    }
    ModelContext& context() { return m_container->mainContext(); }
    RuleRepository& rules() { return *m_rules; }

    CategoryRef addCategory(const std::string& name) {
        // The fourth argument is the number of categories already there, so the first category
        // added gets 0 and the second 1.
        auto category = std::make_shared<Category>(name, "🏠", "#F97316",
                                                   static_cast<std::int64_t>(context().categories().size()),
                                                   Clock::now(), std::nullopt);
        context().insert(category);
        context().save();
        return category;
    }

    // Rent (automatic, monthly on the 31st, one month changed), a weekly pass asked for (one
    // occurrence skipped), coffee every day since 1 March (one arrived and then deleted).
    void fill() {
        const CategoryRef home = addCategory("Дом");
        addCategory("Transport");
        RecurrenceRule rent;
        rent.amountCents = 90000;
        rent.category = home->persistentModelID();
        rent.note = "Rent";
        rent.start = {2027, 1, 31};
        rent.dayOfMonth = 31;
        // April has no 31st, so the occurrence of day 31 falls on the 30th and the change is filed
        // under that day. It lies after kToday, so it has to survive in the rule itself and not in
        // an expense.
        rent.setException({{2027, 4, 30}, false, 95000, "Rent, raised", std::optional<PersistentID>()});
        // An add that succeeds returns something false. Adding up to 15 March brings in the rent
        // of 31 January and 28 February; 31 March is still to come.
        ASSERT_FALSE(rules().add(rent, kToday));
        RecurrenceRule pass;
        pass.amountCents = 2900;
        pass.note = "Pass";
        pass.start = {2027, 3, 1};
        pass.frequency = RecurrenceFrequency::weekly;
        // 1 March 2027 is a Monday. With an interval of 2 the week of 8 March is passed over, so
        // the days run 1, 4, 15 and 18 March, and three of them are reached by kToday.
        pass.weekdays = kMonday | kThursday;
        pass.interval = 2;
        pass.arrival = RecurrenceArrival::asked;
        pass.end = RecurrenceEnd::afterCount;
        pass.endCount = 10;
        ASSERT_FALSE(rules().add(pass, kToday));
        // Of the three days reached, this takes out 1 March and leaves 4 and 15 March waiting.
        ASSERT_FALSE(rules().skipDue(pass.id, {2027, 3, 1}));
        RecurrenceRule coffee;
        coffee.amountCents = 350;
        coffee.note = "Coffee";
        coffee.start = {2027, 3, 1};
        coffee.frequency = RecurrenceFrequency::daily;
        coffee.end = RecurrenceEnd::onDay;
        coffee.endDay = {2027, 12, 31};
        ArrivalResult arrived;
        ASSERT_FALSE(rules().add(coffee, kToday, &arrived));
        // From 1 to 15 March, both included, makes 15 coffees.
        ASSERT_EQ(arrived.count(), 15u);
        // Index 4 is the fifth coffee, that of 5 March. It is removed through the context and not
        // through the repository, as when a user deletes an ordinary expense.
        context().remove(arrived.expenses[4]);
        ASSERT_FALSE(context().trySave());
        // An expense entered by hand, which must come through the restore without gaining a rule.
        context().insert(makeExpense(12.5, Clock::now(), "lunch", nullptr, Clock::now()));
        ASSERT_FALSE(context().trySave());
    }

    // What a restore must bring back, whatever the identities: the rules as the file holds
    // them, each expense with the rule (by note) and day it came from, and the Due list.
    struct State {
        std::vector<RecurringRuleEntry> rules;
        std::vector<std::string> expenses;
        std::vector<std::string> due;
        // Compares member by member and in order. Only the expenses are sorted beforehand, so a
        // change in the order of rules or due occurrences counts as a difference.
        bool operator==(const State&) const = default;
    };
    State state() {
        State s;
        s.rules = Backup::recurringEntries(rules().rules(), rules().ledger(), context().categories());
        // A restored rule may get another id, so ids are levelled here; expenses name their rule
        // by its note for the same reason.
        for (auto& rule : s.rules)
            rule.id = 0;
        for (const ExpenseRef& e : context().expenses()) {
            std::string row =
                isoDay(e->date()) + " " + std::to_string(e->cents()) + " " + std::string(e->note());
            // There is no origin for an expense entered by hand, and its row then ends after the
            // note.
            if (const LedgerEntry* origin = rules().origin(*e))
                row +=
                    " from " + rules().rule(origin->rule)->note + " of " + isoDay(expenseDate(origin->day));
            s.expenses.push_back(row);
        }
        // The order in which a store returns its expenses is not part of what a restore promises.
        std::sort(s.expenses.begin(), s.expenses.end());
        for (const Occurrence& o : rules().dueList(kToday))
            s.due.push_back(isoDay(expenseDate(o.day)) + " " + o.note);
        return s;
    }

    // Restores as the app does: replaced in place (then the rules are read again), or written
    // over the store on disk by a worker and adopted (the adoption's reset reads them again).
    void restoreInPlace(const BackupFile& file) {
        // If apply() refuses the file it throws, and the reload after it is not reached.
        Backup::apply(file, context(), context().categories(), context().expenses());
        rules().reload();
    }
    void restoreElsewhere(const BackupFile& file) {
        auto started = StoreReplacement::begin(context(), file.categories.size(), file.expenses.size());
        ASSERT_TRUE(started);
        // The lease moves into the writer, which holds it from here on. If the writer throws, the
        // lease must be given up with it, which a later test checks.
        StoreReplacement::Written written = Backup::writeReplacement(
            file, started->plan, std::move(started->lease), Clock::now(), [](std::size_t) {});
        // One call may adopt only part of what was written, so it is repeated until it reports
        // that it is done.
        while (!StoreReplacement::adopt(context(), written, 4)) {
        }
    }

    fs::path m_folder;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<RuleRepository> m_rules;
};

TEST_F(RecurringBackupTest, ARoundTripBringsBackTheRulesAndNothingArrivesTwice) {
    fill();
    const State before = state();
    // These counts make sure the later comparison is not between two empty states.
    ASSERT_EQ(before.rules.size(), 3u);
    ASSERT_EQ(before.due.size(), 2u) << "the pass of 4 and 15 March waits; 1 March was skipped";
    const fs::path fromRecords = Backup::makeFile(context().categories(), context().expenses(), BudgetPlan(),
                                                  rules().rules(), &rules().ledger());
    // The snapshot takes only the origin of the expenses; the rules are filled in separately
    // below, or the two files would differ.
    ExchangeSnapshot snapshot = ExchangeSnapshot::take(context().categories(), context().expenses(),
                                                       Backup::originLookup(rules().ledger()));
    snapshot.recurringRules =
        Backup::recurringEntries(rules().rules(), rules().ledger(), context().categories());
    const std::string bytes = readFile(fromRecords);
    EXPECT_EQ(readFile(Backup::makeFile(snapshot)), bytes) << "the snapshot writes what the records write";

    const nlohmann::json json = nlohmann::json::parse(bytes);
    EXPECT_EQ(json["version"], 2);
    ASSERT_EQ(json["recurringRules"].size(), 3u);
    // Rules appear in the order they were added: rent, pass, coffee. The category is written by
    // name, as identities mean nothing in another store.
    EXPECT_EQ(json["recurringRules"][0]["category"], "Дом");
    EXPECT_EQ(json["recurringRules"][0]["exceptions"][0]["amountCents"], 95000);
    EXPECT_EQ(json["recurringRules"][1]["skipped"], nlohmann::json::parse(R"(["2027-03-01"])"));
    // Nobody skipped 5 March; the day is listed because the rule had produced it and no expense is
    // left to carry the link.
    EXPECT_EQ(json["recurringRules"][2]["skipped"], nlohmann::json::parse(R"(["2027-03-05"])"))
        << "an arrived expense deleted since must not arrive again";
    int linked = 0;
    for (const auto& e : json["expenses"]) {
        if (e.contains("recurringRule")) {
            ++linked;
            // The first ten characters of the timestamp are its day, for example 2027-03-04, and
            // must match the day of the occurrence.
            EXPECT_EQ(e["recurringDay"].get<std::string>(), e["date"].get<std::string>().substr(0, 10));
        }
    }
    // 15 coffees less the deleted one, plus the rent of January and February; the lunch carries no
    // link.
    EXPECT_EQ(linked, 14 + 2) << "the coffees left and two months of rent";

    const std::vector<std::pair<const char*, std::function<void(const BackupFile&)>>> ways = {
        {"in place", [this](const BackupFile& file) { restoreInPlace(file); }},
        {"written elsewhere", [this](const BackupFile& file) { restoreElsewhere(file); }},
    };
    for (const auto& [way, restore] : ways) {
        SCOPED_TRACE(way);
        // Into another store holding a rule of its own, which the restore replaces.
        open(std::string("other-") + way + ".sqlite");
        RecurrenceRule gym;
        gym.amountCents = 4000;
        gym.note = "Gym";
        gym.start = {2027, 3, 10};
        ASSERT_FALSE(rules().add(gym, kToday));
        restore(Backup::parse(fromRecords));
        EXPECT_EQ(state(), before);
        ArrivalResult again;
        // Up to kToday an occurrence that had arrived is known either from its linked expense or
        // from the skipped days, so nothing is left to bring in.
        ASSERT_FALSE(rules().arrive(kToday, &again));
        EXPECT_EQ(again.count(), 0u) << "nothing arrives twice after a restore";
        const CalendarDay later{2027, 4, 2};
        ASSERT_FALSE(rules().arrive(later, &again));
        // 16 days from 16 to 31 March and 2 in April make 18 coffees. The pass adds nothing, since
        // its occurrences wait to be asked for.
        EXPECT_EQ(again.count(), 18u + 1u) << "coffee of 16 March to 2 April, rent of 31 March";
        // The store itself holds it: a new launch reads the same.
        const std::string name = std::string("other-") + way + ".sqlite";
        // Taken after the later arrivals, so the reopened store has to hold those as well as the
        // restored data.
        const State restored = state();
        open(name);
        EXPECT_EQ(state(), restored);
        open("first.sqlite");
    }
}

// The store is filled first, so an empty result shows that the old rules and their ledger were
// removed and not merely that none were read.
TEST_F(RecurringBackupTest, AnOlderBackupWithoutRulesRestoresWithNone) {
    fill();
    const std::string older = R"({"version": 2, "exportedAt": "2027-03-14T12:00:00Z",
        "categories": [{"name": "Food", "emoji": "🍔", "colorHex": "#F97316", "sortOrder": 0}],
        "expenses": [{"amount": 4.5, "date": "2027-03-10T12:00:00Z", "note": "", "category": "Food"}]})";
    const BackupFile file = Backup::decode(older);
    EXPECT_TRUE(file.recurringRules.empty());
    restoreElsewhere(file);
    EXPECT_TRUE(rules().rules().empty());
    EXPECT_EQ(rules().ledger().size(), 0u);
    // The 14 coffees, two rents and the lunch have given way to the single expense of the file.
    ASSERT_EQ(context().expenses().size(), 1u);
    ArrivalResult arrival;
    ASSERT_FALSE(rules().arrive(kToday, &arrival));
    EXPECT_EQ(arrival.count(), 0u);
}

TEST_F(RecurringBackupTest, AnInvalidRuleIsRefusedWithItsReasonBeforeAnythingIsDeleted) {
    fill();
    const State before = state();
    // The text stops inside the list of expenses, so a case can add its own. The next pieces close
    // that list, open the list of rules and leave the rule object open for further members.
    const std::string head = R"({"version": 2, "exportedAt": "2027-03-14T12:00:00Z",
        "categories": [{"name": "Food", "emoji": "🍔", "colorHex": "#F97316", "sortOrder": 0}],
        "expenses": [)";
    const std::string rule = R"({"id": 7, "amountCents": 900, "frequency": "monthly", "start": "2027-01-31",
                                 "dayOfMonth": 31)";
    const std::string noExpenses = R"(], "recurringRules": [)";
    struct Case {
        const char* what;
        std::string expenses;
        std::string rules;
        BackupError::Kind kind;
        const char* description;
    };
    // The number is the position in the file counted from 1, not the id: the rule with id 7 is
    // reported as rule 1.
    const std::string ruleSentence = "The backup contains an invalid recurring rule (rule 1).";
    // Some cases rest on a detail. Day 32 is appended after the 31 already in the text, so the
    // later of two equal members has to count. 30 January is one day before the start, and 2027
    // has no 29 February. Of two rules with one id, the second is blamed.
    const std::vector<Case> cases = {
        {"interval 0", "", rule + R"(, "interval": 0})", BackupError::Kind::invalidRecurringRule,
         "The backup contains an invalid recurring rule (rule 1). The interval must be at least 1."},
        {"count 0", "", rule + R"(, "end": "afterCount", "endCount": 0})",
         BackupError::Kind::invalidRecurringRule,
         "The backup contains an invalid recurring rule (rule 1). The number of times must be at least 1."},
        {"end before start", "", rule + R"(, "end": "onDay", "endDay": "2027-01-30"})",
         BackupError::Kind::invalidRecurringRule,
         "The backup contains an invalid recurring rule (rule 1). The end date is before the start date."},
        {"day of month 32", "", rule + R"(, "dayOfMonth": 32})", BackupError::Kind::invalidRecurringRule,
         "The backup contains an invalid recurring rule (rule 1). The day of the month must be between 1 and "
         "31."},
        {"amount 0", "", R"({"id": 7, "amountCents": 0, "frequency": "daily", "start": "2027-01-31"})",
         BackupError::Kind::invalidRecurringRule,
         "The backup contains an invalid recurring rule (rule 1). The amount must be more than 0 and at most "
         "1,000,000."},
        {"unknown frequency", "",
         R"({"id": 7, "amountCents": 5, "frequency": "hourly", "start": "2027-01-31"})",
         BackupError::Kind::invalidRecurringRule, nullptr},
        {"start not a day", "", R"({"id": 7, "amountCents": 5, "frequency": "daily", "start": "2027-02-29"})",
         BackupError::Kind::invalidRecurringRule,
         "The backup contains an invalid recurring rule (rule 1). The start date is not valid."},
        {"a category the file lacks", "", rule + R"(, "category": "Rent"})",
         BackupError::Kind::invalidRecurringRule, nullptr},
        {"two rules with one id", "", rule + "}, " + rule + "}", BackupError::Kind::invalidRecurringRule,
         "The backup contains an invalid recurring rule (rule 2)."},
        {"an expense of a rule the file lacks",
         R"({"amount": 9, "date": "2027-01-31T11:00:00Z", "note": "", "recurringRule": 8, "recurringDay": "2027-01-31"})",
         rule + "}", BackupError::Kind::invalidRecurringLink,
         "The backup contains an expense from a recurring rule it does not hold (expense 1)."},
        {"two expenses of one occurrence",
         R"({"amount": 9, "date": "2027-01-31T11:00:00Z", "note": "", "recurringRule": 7, "recurringDay": "2027-01-31"},
            {"amount": 9, "date": "2027-01-31T11:00:00Z", "note": "", "recurringRule": 7, "recurringDay": "2027-01-31"})",
         rule + "}", BackupError::Kind::invalidRecurringLink, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With interval 0 the pieces give an empty list of expenses, then one rule ending in
        // "interval": 0, then the closing brackets.
        const std::string text = head + c.expenses + noExpenses + c.rules + "]}";
        try {
            (void)Backup::decode(text);
            ADD_FAILURE() << "accepted";
        } catch (const BackupError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            // Without a wording of its own, a rule error must be exactly the bare sentence, with
            // no reason after it; for a link error only the kind is checked.
            if (c.description) {
                EXPECT_EQ(error.description(), c.description);
            } else if (c.kind == BackupError::Kind::invalidRecurringRule) {
                EXPECT_EQ(error.description(), ruleSentence);
            }
        }
        EXPECT_EQ(state(), before);
    }
    // Handed over without the reader's checks, both restores refuse it and change nothing.
    BackupFile file = Backup::decode(head + noExpenses + rule + "}]}");
    // The decoder would refuse this value, so it is set afterwards to reach the checks made by the
    // restores themselves.
    file.recurringRules[0].interval = 0;
    EXPECT_THROW(restoreInPlace(file), BackupError);
    EXPECT_EQ(state(), before);
    auto started = StoreReplacement::begin(context(), file.categories.size(), file.expenses.size());
    ASSERT_TRUE(started);
    EXPECT_THROW((void)Backup::writeReplacement(file, started->plan, std::move(started->lease), Clock::now(),
                                                [](std::size_t) {}),
                 BackupError);
    // The failed write must have released its lease, or the store would stay closed to further
    // writes.
    EXPECT_FALSE(context().writesLeased());
    // Reopening reads from disk, where the comparison above saw only the context in memory.
    open("first.sqlite");
    EXPECT_EQ(state(), before) << "the store on disk is untouched";
}

// Faults in the shape of the JSON raise BackupDecodingError, while well-formed rules with
// impossible values raise BackupError. No store content is needed, as only the decoder runs.
TEST_F(RecurringBackupTest, MembersOfTheWrongTypeAreNamedWithTheirRule) {
    const std::string head = R"({"version": 2, "exportedAt": "2027-03-14T12:00:00Z", "categories": [],
        "expenses": [{"amount": 1, "date": "2027-03-14T12:00:00Z", "note": ""}], "recurringRules": [)";
    struct Case {
        const char* rules;
        BackupDecodingError::Kind kind;
        const char* description;
    };
    // A fault inside a list is reported under the member that holds the list, as with the number
    // in "skipped", and one inside an exception still names the outer rule. For a rule that is a
    // bare number only the kind is pinned.
    const Case cases[] = {
        {R"({"id": 1, "amountCents": 5, "frequency": "daily"})", BackupDecodingError::Kind::missingMember,
         "The required entry “start” is missing. In recurring rule 1."},
        {R"({"id": 1, "amountCents": "5", "frequency": "daily", "start": "2027-01-01"})",
         BackupDecodingError::Kind::wrongType,
         "The entry “amountCents” has the wrong type. Expected a whole number. In recurring rule 1."},
        {R"({"id": 1, "amountCents": 5, "frequency": "daily", "start": "2027-01-01", "paused": 1})",
         BackupDecodingError::Kind::wrongType,
         "The entry “paused” has the wrong type. Expected true or false. In recurring rule 1."},
        {R"({"id": 1, "amountCents": 5, "frequency": "daily", "start": "2027-01-01", "skipped": [1]})",
         BackupDecodingError::Kind::wrongType,
         "The entry “skipped” has the wrong type. Expected text. In recurring rule 1."},
        {R"({"id": 1, "amountCents": 5, "frequency": "daily", "start": "2027-01-01", "exceptions": [{"skipped": true}]})",
         BackupDecodingError::Kind::missingMember,
         "The required entry “day” is missing. In recurring rule 1."},
        {R"(3)", BackupDecodingError::Kind::wrongType, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        try {
            (void)Backup::decode(head + c.rules + "]}");
            ADD_FAILURE() << "accepted";
        } catch (const BackupDecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            if (c.description) {
                EXPECT_EQ(error.description(), c.description);
            }
        }
    }
    // Members this version does not know are passed over, nested ones too.
    const BackupFile file = Backup::decode(
        head +
        R"({"id": 1, "amountCents": 5, "frequency": "daily", "start": "2027-01-01", "colour": {"a": [1]},
                   "exceptions": [{"day": "2027-01-02", "skipped": true, "later": [true]}]}]})");
    ASSERT_EQ(file.recurringRules.size(), 1u);
    ASSERT_EQ(file.recurringRules[0].exceptions.size(), 1u);
    // The known member beside the unknown "later" must keep its value.
    EXPECT_TRUE(file.recurringRules[0].exceptions[0].skipped);
}

} // namespace
