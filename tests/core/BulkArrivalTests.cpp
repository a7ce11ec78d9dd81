// A long catch-up written the way a large import is: on a connection of its own in one
// transaction, then adopted in slices; never more than the due occurrences, nothing twice.
#include "Recurrence/BulkArrival.h"
#include "Recurrence/DayNumber.h"
#include "Recurrence/Occurrences.h"
#include "Recurrence/RuleRepository.h"

#include "Localization/DateFormatting.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Support/Clock.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace purslet {
namespace {

namespace fs = std::filesystem;

constexpr CalendarDay kToday{2027, 3, 15};

class BulkArrivalTest : public ::testing::Test {
  protected:
    // The zone comes first because the days and hours used here are local ones. mkdtemp replaces
    // the six X characters in place, so the pattern must be a writable string, and each test gets
    // a folder and store of its own.
    void SetUp() override {
        setTimeZoneForTesting("Europe/Berlin");
        std::string pattern = (fs::temp_directory_path() / "purslet-bulk-arrival-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        open();
    }
    // The repository was built on the container's context, so it goes first, and the folder is
    // removed only once both are gone. The clock override outlives the fixture and would otherwise
    // reach the next test.
    void TearDown() override {
        m_rules.reset();
        m_container.reset();
        Clock::clearOverride();
        fs::remove_all(m_folder);
    }
    // Drops the old repository and container before opening the same file again, so a second call
    // stands for a restart: what the rules then know has been read back from disk.
    void open() {
        m_rules.reset();
        m_container.reset();
        m_container = ModelContainer::open(m_folder / "purslet.sqlite");
        m_rules = std::make_unique<RuleRepository>(context());
    }
    void setToday(CalendarDay today) {
        const Date now = atLocalHour(today, 9);
        Clock::setOverride([now] { return now; });
    }
    ModelContext& context() { return m_container->mainContext(); }
    RuleRepository& rules() { return *m_rules; }

    // A daily coffee last run `days` days before today (it arrived on its first day, then the
    // app stayed closed), and a monthly rent since the same day, with one month skipped.
    void lastRunLongAgo(civil::DayNumber days) {
        const CalendarDay start = civil::adding(kToday, -days);
        setToday(start);
        RecurrenceRule coffee;
        coffee.amountCents = 350;
        coffee.note = "Coffee";
        coffee.start = start;
        coffee.frequency = RecurrenceFrequency::daily;
        ASSERT_FALSE(rules().add(coffee, start));
        RecurrenceRule rent;
        rent.amountCents = 90000;
        rent.note = "Rent";
        rent.start = start;
        rent.dayOfMonth = start.day;
        // Looks 40 days past the start for one date to skip: from 2017-03-15 that is 2017-04-24,
        // so the rent of 2017-05-15 is left out. With a start only 40 days back, the skipped date
        // lies after today and takes nothing from the count.
        rent.setException({nextDates(rent, civil::adding(start, 40), 1).front(), true});
        ASSERT_FALSE(rules().add(rent, start));
        setToday(kToday);
    }

    struct Stored {
        int expenses = 0;
        int ledger = 0;
        int linkedOnTheirDay = 0;
    };
    // Reads the file over its own read-only connection, which sees committed rows only; changes
    // still held by the context do not count.
    Stored stored() {
        SQLite::Database db((m_folder / "purslet.sqlite").string(), SQLite::OPEN_READONLY);
        Stored s;
        s.expenses = db.execAndGet("SELECT count(*) FROM expense").getInt();
        s.ledger = db.execAndGet("SELECT count(*) FROM recurringOccurrence").getInt();
        // The inner join drops a ledger row whose expense is missing, so linkedOnTheirDay equals
        // ledger only if every occurrence has its expense, dated at local noon of the occurrence's
        // day.
        SQLite::Statement read(
            db, "SELECT o.day, e.date FROM recurringOccurrence o JOIN expense e ON e.id = o.expense");
        while (read.executeStep()) {
            const Date date(read.getColumn(1).getDouble());
            s.linkedOnTheirDay +=
                read.getColumn(0).getString() == isoDay(date) && date == atLocalHour(calendarDay(date), 12)
                    ? 1
                    : 0;
        }
        return s;
    }

    // Every due occurrence, computed apart from the repository's own arrival.
    std::size_t dueNow() {
        std::size_t due = 0;
        for (const RecurrenceRule& rule : rules().rules())
            due += dueOccurrences(rule, kToday, rules().ledger()).size();
        return due;
    }

    fs::path m_folder;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<RuleRepository> m_rules;
};

TEST_F(BulkArrivalTest, TenYearsOfADailyRuleArriveInOneTransactionWrittenElsewhere) {
    lastRunLongAgo(3652);
    const std::size_t due = dueNow();
    // From 2017-03-15 to 2027-03-15 there are 10 * 365 days and 2 leap days, 3652 in all. The
    // first coffee and the first rent are already stored, 120 later rents follow and the skipped
    // one goes, which makes 3771.
    ASSERT_EQ(due, 3652u + 120u - 1u) << "coffee of every day since, and 120 months of rent but one";
    const Stored before = stored();

    auto job = BulkArrival::begin(rules(), context(), kToday);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->expenses.size(), due);
    EXPECT_TRUE(context().writesLeased());
    // While it is written, another arrival (a second day change, a second call) adds nothing.
    ArrivalResult meanwhile;
    ASSERT_FALSE(rules().arrive(kToday, &meanwhile));
    EXPECT_EQ(meanwhile.count(), 0u);
    EXPECT_FALSE(BulkArrival::begin(rules(), context(), kToday));

    std::optional<BulkArrival::Written> written;
    // The job is moved to the worker, and the join comes before written is read, so the two
    // threads never touch it at once.
    std::thread worker([&] { written = BulkArrival::write(std::move(*job), [](std::size_t) {}); });
    worker.join();
    ASSERT_TRUE(written);
    const Stored committed = stored();
    EXPECT_EQ(committed.expenses, before.expenses + static_cast<int>(due));
    EXPECT_EQ(committed.ledger, before.ledger + static_cast<int>(due));
    EXPECT_EQ(committed.linkedOnTheirDay, committed.ledger) << "each expense on its own day at 12:00";

    ArrivalResult arrived;
    // Starts at 1 because the call that returns true ends the loop uncounted. 3771 / 500 is about
    // 7.5, so asking for more than five slices leaves some room.
    int slices = 1;
    while (!BulkArrival::adopt(rules(), context(), *written, 500, &arrived))
        ++slices;
    EXPECT_GT(slices, 5);
    EXPECT_EQ(arrived.count(), due);
    EXPECT_EQ(arrived.entries.size(), due);
    EXPECT_FALSE(context().writesLeased());
    EXPECT_FALSE(rules().arrivalsHeld());
    EXPECT_EQ(context().expenses().size(), static_cast<std::size_t>(committed.expenses));
    EXPECT_EQ(dueNow(), 0u);
    EXPECT_TRUE(rules().origin(*arrived.expenses.back())) << "the ledger in memory links them";

    // Nothing more arrives, in this run or the next.
    ASSERT_FALSE(rules().arrive(kToday, &arrived));
    EXPECT_EQ(arrived.count(), 0u);
    open();
    ASSERT_FALSE(rules().arrive(kToday, &arrived));
    EXPECT_EQ(arrived.count(), 0u);
    EXPECT_EQ(stored().expenses, committed.expenses);
}

TEST_F(BulkArrivalTest, AFailedWriteStoresNothingAndTheNextArrivalAddsWhatIsDue) {
    lastRunLongAgo(2000);
    const std::size_t due = dueNow();
    const Stored before = stored();
    auto job = BulkArrival::begin(rules(), context(), kToday);
    ASSERT_TRUE(job);
    // The callback throws as soon as it is told of a row, so the write stops with work already
    // done and has to undo it.
    EXPECT_THROW((void)BulkArrival::write(std::move(*job),
                                          [](std::size_t rows) {
                                              if (rows > 0)
                                                  throw std::runtime_error("given up");
                                          }),
                 std::runtime_error);
    // A moved-from optional still holds a value, so the job is destroyed here before the lease and
    // the hold are checked.
    job.reset();
    const Stored after = stored();
    EXPECT_EQ(after.expenses, before.expenses);
    EXPECT_EQ(after.ledger, before.ledger);
    EXPECT_FALSE(context().writesLeased());
    EXPECT_FALSE(rules().arrivalsHeld());
    EXPECT_EQ(dueNow(), due);
    ArrivalResult arrived;
    ASSERT_FALSE(rules().arrive(kToday, &arrived));
    EXPECT_EQ(arrived.count(), due);
}

TEST_F(BulkArrivalTest, AFewOrAStoreThatCannotTakeAnAppendGoThroughOneSave) {
    lastRunLongAgo(40);
    EXPECT_FALSE(BulkArrival::begin(rules(), context(), kToday)) << "forty days are one save";
    // 40 coffees and the rent of 2027-03-03 make 41, which is above 10. The returned job is a
    // temporary that dies unwritten, which leaves the context free for the saves below.
    EXPECT_TRUE(BulkArrival::begin(rules(), context(), kToday, 10)) << "unless the threshold is lower";

    lastRunLongAgo(3000);
    context().insert(makeExpense(1.0, Clock::now(), "unsaved", nullptr, Clock::now()));
    EXPECT_FALSE(BulkArrival::begin(rules(), context(), kToday))
        << "an unsaved change stays the context's own";
    // Cleared so that the next refusal can only come from the arrival switch.
    context().rollback();

    rules().setArrivalAllowed(false);
    EXPECT_FALSE(BulkArrival::begin(rules(), context(), kToday));
    rules().setArrivalAllowed(true);

    // A database in memory has no file that a second connection could append to.
    auto memory = ModelContainer::openInMemory();
    RuleRepository inMemory(memory->mainContext());
    RecurrenceRule daily;
    daily.amountCents = 100;
    daily.start = civil::adding(kToday, -3000);
    daily.frequency = RecurrenceFrequency::daily;
    daily.arrival = RecurrenceArrival::asked;
    ASSERT_FALSE(inMemory.add(daily, kToday));
    daily.arrival = RecurrenceArrival::automatic;
    ASSERT_FALSE(inMemory.changeAll(daily, daily.start));
    EXPECT_FALSE(BulkArrival::begin(inMemory, memory->mainContext(), kToday));
    // A refused begin must leave no half-made expenses behind in the context.
    EXPECT_FALSE(memory->mainContext().hasChanges());
}

} // namespace
} // namespace purslet
