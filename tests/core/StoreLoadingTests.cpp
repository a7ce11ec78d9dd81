// The background load: a store opened with a window lists that window's expenses at once and
// merges the rest later; whatever is done meanwhile must end exactly as in a store loaded whole.
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/StoreError.h"
#include "TimeZoneScope.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace purslet;
namespace fs = std::filesystem;

namespace {

constexpr double kDay = 86400;
// 1 July 2024 00:00 UTC; the tests pin the time zone to UTC.
constexpr double kShownMonth = 1719792000;

class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "purslet-loading-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

  private:
    fs::path m_path;
};

// Two years of expenses, three a day, around the shown month (some after it), in three categories
// (one expense in seven without one), entered mostly in date order with a few booked late.
void makeStore(const fs::path& file) {
    auto container = ModelContainer::open(file);
    ModelContext& context = container->mainContext();
    std::vector<CategoryRef> categories;
    for (int i = 0; i < 3; ++i) {
        auto category = std::make_shared<Category>("Category " + std::to_string(i), "🍎", "#FF0000", i,
                                                   Date(kShownMonth), std::nullopt);
        context.insert(category);
        categories.push_back(category);
    }
    ModelContext::Batch batch(context);
    const double first = kShownMonth - 400 * kDay;
    for (int i = 0; i < 3 * 600; ++i) {
        double date = first + (i / 3) * kDay + (i % 3) * 3600;
        if (i % 97 == 0)
            date -= 45 * kDay; // booked late
        const CategoryRef category = i % 7 == 0 ? nullptr : categories[i % 3];
        context.insert(
            makeExpense(1.25 + i % 40, Date(date), "note " + std::to_string(i), category, Date(date)));
    }
    context.save();
}

// Every field of every row, in id order.
std::string storedRows(const fs::path& file) {
    SQLite::Database database(file.string(), SQLite::OPEN_READONLY);
    std::ostringstream out;
    SQLite::Statement expenses(database, "SELECT id, amount, amountCents, date, note, createdAt, "
                                         "coalesce(category, 0) FROM expense ORDER BY id");
    while (expenses.executeStep()) {
        for (int c = 0; c < 7; ++c)
            out << expenses.getColumn(c).getString() << '|';
        out << '\n';
    }
    SQLite::Statement categories(database, "SELECT id, name, sortOrder FROM category ORDER BY id");
    while (categories.executeStep())
        out << categories.getColumn(0).getString() << ' ' << categories.getColumn(1).getString() << '\n';
    return out.str();
}

// The context's lists as a text, with the categories' counts and the expense count.
std::string lists(const ModelContext& context) {
    std::ostringstream out;
    out << "count " << context.expenseCount() << '\n';
    for (const CategoryRef& category : context.categories())
        out << category->persistentModelID() << ' ' << category->name() << ' ' << category->expenseCount()
            << '\n';
    for (const ExpenseRef& expense : context.expenses()) {
        out << expense->persistentModelID() << ' ' << expense->date().seconds << ' ' << expense->cents()
            << ' ' << expense->note() << ' '
            << (expense->category() ? expense->category()->persistentModelID() : 0) << '\n';
    }
    return out.str();
}

ExpenseRef firstIn(const ModelContext& context, double from, double to) {
    auto range = context.expenses(Date(from), Date(to));
    return range.empty() ? nullptr : range.front();
}

CategoryRef categoryNamed(const ModelContext& context, const std::string& name) {
    for (const CategoryRef& category : context.categories())
        if (category->name() == name)
            return category;
    return nullptr;
}

struct Case {
    const char* name;
    // Touches only what a screen of the first months can reach (the window's records).
    std::function<void(ModelContext&)> act;
    // Then, once everything is loaded (the rest merged while the changes were pending).
    std::function<void(ModelContext&)> then = [](ModelContext&) {};
};

const double kMonthEnd = kShownMonth + 31 * kDay;

std::vector<Case> cases() {
    return {
        {"save of new expenses in and outside the window",
         [](ModelContext& context) {
             context.insert(
                 makeExpense(9.99, Date(kShownMonth + 5 * kDay), "new", nullptr, Date(kShownMonth)));
             context.insert(
                 makeExpense(4.5, Date(kShownMonth - 300 * kDay), "old", nullptr, Date(kShownMonth)));
             ASSERT_FALSE(context.trySave());
         }},
        {"delete of a listed expense",
         [](ModelContext& context) {
             context.remove(firstIn(context, kShownMonth, kMonthEnd));
             ASSERT_FALSE(context.trySave());
         }},
        {"delete and undo (the record put back as a new one)",
         [](ModelContext& context) {
             const ExpenseRef gone = firstIn(context, kShownMonth, kMonthEnd);
             context.remove(gone);
             ASSERT_FALSE(context.trySave());
             context.insert(makeExpense(gone->amount(), gone->date(), gone->note(), gone->category(),
                                        gone->createdAt()));
             ASSERT_FALSE(context.trySave());
         }},
        {"edit moving a record to a month not loaded yet",
         [](ModelContext& context) {
             const ExpenseRef moved = firstIn(context, kShownMonth, kMonthEnd);
             moved->setDate(Date(kShownMonth - 250 * kDay));
             moved->setAmount(77.7);
             ASSERT_FALSE(context.trySave());
         }},
        {"delete of a category with expenses not loaded yet",
         [](ModelContext& context) {
             context.remove(categoryNamed(context, "Category 1"));
             ASSERT_FALSE(context.trySave());
         }},
        {"rollback of an insert, a delete, an edit and a category delete",
         [](ModelContext& context) {
             context.insert(
                 makeExpense(1.0, Date(kShownMonth - 200 * kDay), "rolled", nullptr, Date(kShownMonth)));
             const auto shown = context.expenses(Date(kShownMonth), Date(kMonthEnd));
             context.remove(shown[0]);
             shown[1]->setDate(Date(kShownMonth - 320 * kDay));
             context.remove(categoryNamed(context, "Category 2"));
             context.rollback();
         }},
        {"category deleted while the rest merges, then rolled back",
         [](ModelContext& context) {
             context.remove(categoryNamed(context, "Category 0"));
             firstIn(context, kShownMonth, kMonthEnd)->setNote("edited");
         },
         [](ModelContext& context) { context.rollback(); }},
        {"category deleted while the rest merges, then saved",
         [](ModelContext& context) { context.remove(categoryNamed(context, "Category 0")); },
         [](ModelContext& context) { ASSERT_FALSE(context.trySave()); }},
    };
}

enum class Progress { notStarted, reading, halfMerged };

class StoreLoadingTest : public ::testing::Test {
  protected:
    // The months of the first screens are those of UTC, whatever zone the test before left.
    purslet::testing::TimeZoneScope m_zone{"UTC"};
};

TEST_F(StoreLoadingTest, ChangesBeforeTheLoadFinishesEndAsInAStoreLoadedWhole) {
    for (const Case& c : cases()) {
        for (Progress progress : {Progress::notStarted, Progress::reading, Progress::halfMerged}) {
            SCOPED_TRACE(std::string(c.name) + " / progress " + std::to_string(int(progress)));
            TempDir dir;
            const fs::path whole = dir.path() / "whole.sqlite";
            const fs::path windowed = dir.path() / "windowed.sqlite";
            makeStore(whole);
            fs::copy_file(whole, windowed);

            std::string expectedLists;
            {
                auto container = ModelContainer::open(whole);
                c.act(container->mainContext());
                c.then(container->mainContext());
                expectedLists = lists(container->mainContext());
            }

            auto container =
                ModelContainer::open(windowed, ModelContainer::firstScreenWindow(Date(kShownMonth)));
            ModelContext& context = container->mainContext();
            ASSERT_FALSE(context.isFullyLoaded());
            EXPECT_TRUE(context.isLoaded(Date(kShownMonth), Date(kMonthEnd)));
            EXPECT_FALSE(context.isLoaded(Date(kShownMonth - 300 * kDay), Date(kMonthEnd)));
            if (progress != Progress::notStarted)
                context.startBackgroundLoad();
            if (progress == Progress::halfMerged) {
                // The first parts (counts, the near months) and a slice of the rest.
                while (context.isFullyLoaded() == false &&
                       !context.isLoaded(Date(kShownMonth - 150 * kDay), Date(kMonthEnd)))
                    (void)context.mergeLoaded(std::chrono::microseconds(1));
            }
            c.act(context);
            context.finishLoading();
            ASSERT_TRUE(context.isFullyLoaded());
            c.then(context);
            EXPECT_EQ(lists(context), expectedLists);
            container.reset();
            EXPECT_EQ(storedRows(windowed), storedRows(whole));
        }
    }
}

TEST_F(StoreLoadingTest, CountsAndShownMonthsAreRightBeforeTheRestIsMerged) {
    TempDir dir;
    const fs::path file = dir.path() / "store.sqlite";
    makeStore(file);
    std::string wholeMonth;
    std::size_t wholeCount = 0;
    {
        auto container = ModelContainer::open(file);
        wholeCount = container->mainContext().expenseCount();
        for (const ExpenseRef& e : container->mainContext().expenses(Date(kShownMonth), Date(kMonthEnd)))
            wholeMonth += std::to_string(e->persistentModelID()) + ' ';
    }
    auto container = ModelContainer::open(file, ModelContainer::firstScreenWindow(Date(kShownMonth)));
    ModelContext& context = container->mainContext();
    EXPECT_EQ(context.expenseCount(), wholeCount);
    std::string month;
    for (const ExpenseRef& e : context.expenses(Date(kShownMonth), Date(kMonthEnd)))
        month += std::to_string(e->persistentModelID()) + ' ';
    EXPECT_EQ(month, wholeMonth);
    EXPECT_FALSE(context.isFullyLoaded()) << "reading the shown month loads nothing more";

    // Merged in slices, told to observers as loaded; the count never changes meanwhile.
    struct Watcher : ContextObserver {
        int loaded = 0;
        void contextDidChange(const ChangeSet& changes) override { loaded += changes.loaded ? 1 : 0; }
    } watcher;
    auto subscription = context.subscribe(watcher);
    bool ready = false;
    context.startBackgroundLoad([&ready] { ready = true; });
    while (!context.mergeLoaded(std::chrono::microseconds(200)))
        EXPECT_EQ(context.expenseCount(), wholeCount);
    EXPECT_GT(watcher.loaded, 0);
    EXPECT_TRUE(ready);
    EXPECT_EQ(context.expenseCount(), wholeCount);
}

// At every step of the load, a range said to be loaded already lists every one of its rows
// (reading it then loads nothing more): the shown month, the months before it that come first,
// older ones and later ones.
TEST_F(StoreLoadingTest, ARangeCountsAsLoadedOnlyOnceEveryRowOfItIsIn) {
    TempDir dir;
    const fs::path file = dir.path() / "store.sqlite";
    makeStore(file);
    const std::pair<double, double> ranges[] = {
        {kShownMonth, kMonthEnd},                // the shown month
        {kShownMonth - 150 * kDay, kShownMonth}, // within the five months before it
        {kShownMonth - 181 * kDay, kShownMonth}, // the five months before it, whole
        {kShownMonth - 300 * kDay, kShownMonth}, // older
        {kMonthEnd, kMonthEnd + 60 * kDay},      // after it
    };
    std::vector<std::size_t> whole;
    {
        auto container = ModelContainer::open(file);
        for (const auto& [from, to] : ranges)
            whole.push_back(container->mainContext().expenses(Date(from), Date(to)).size());
    }
    auto container = ModelContainer::open(file, ModelContainer::firstScreenWindow(Date(kShownMonth)));
    ModelContext& context = container->mainContext();
    context.startBackgroundLoad();
    bool done = false;
    while (!done) {
        for (std::size_t i = 0; i < std::size(ranges); ++i) {
            const Date from(ranges[i].first);
            const Date to(ranges[i].second);
            if (!context.isLoaded(from, to))
                continue;
            const bool wasFull = context.isFullyLoaded();
            EXPECT_EQ(context.expenses(from, to).size(), whole[i]) << "range " << i;
            EXPECT_EQ(context.isFullyLoaded(), wasFull) << "range " << i << " was loaded already";
        }
        done = context.mergeLoaded(std::chrono::microseconds(0)); // one part or slice at a time
    }
}

// Reading never changes the context: a span of the shown month keeps its records across every
// read while the rest is still to be merged (the whole list, a range past the window, the
// count); only finishLoading() brings the rest in.
TEST_F(StoreLoadingTest, ReadingNeverMergesTheRest) {
    TempDir dir;
    const fs::path file = dir.path() / "store.sqlite";
    makeStore(file);
    std::size_t wholeOld = 0;
    std::size_t wholeCount = 0;
    {
        auto container = ModelContainer::open(file);
        wholeOld =
            container->mainContext().expenses(Date(kShownMonth - 300 * kDay), Date(kShownMonth)).size();
        wholeCount = container->mainContext().expenses().size();
    }
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "worker started" : "worker not started");
        auto container = ModelContainer::open(file, ModelContainer::firstScreenWindow(Date(kShownMonth)));
        ModelContext& context = container->mainContext();
        if (started) {
            context.startBackgroundLoad();
            while (!context.hasRowsToMerge()) // a part read and waiting, not merged
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::span<const ExpenseRef> shown = context.expenses(Date(kShownMonth), Date(kMonthEnd));
        ASSERT_FALSE(shown.empty());
        const std::vector<ExpenseRef> before(shown.begin(), shown.end());

        const std::size_t listed = context.expenses().size();
        EXPECT_LT(listed, wholeCount);
        EXPECT_LT(context.expenses(Date(kShownMonth - 300 * kDay), Date(kShownMonth)).size(), wholeOld);
        EXPECT_EQ(context.expenseCount(), wholeCount);
        EXPECT_EQ(context.expenses().size(), listed);
        EXPECT_FALSE(context.isFullyLoaded());
        EXPECT_TRUE(std::equal(shown.begin(), shown.end(), before.begin(), before.end()))
            << "the span of the shown month shows other records";

        context.finishLoading();
        EXPECT_TRUE(context.isFullyLoaded());
        EXPECT_EQ(context.expenses().size(), wholeCount);
        EXPECT_EQ(context.expenses(Date(kShownMonth - 300 * kDay), Date(kShownMonth)).size(), wholeOld);
    }
}

// Rows stored without whole cents (written by an older version) get them from the background
// load, in the records and in the file, the rows read before the first frame included; a row the
// interface saved meanwhile keeps what it wrote, and an amount without a cents value stays as it is.
TEST_F(StoreLoadingTest, TheBackgroundLoadGivesOldRowsTheirCents) {
    TempDir dir;
    const fs::path file = dir.path() / "store.sqlite";
    makeStore(file);
    const auto makeOld = [&] {
        SQLite::Database database(file.string(), SQLite::OPEN_READWRITE);
        database.exec("UPDATE expense SET amountCents = NULL WHERE id % 3 = 0");
        database.exec("UPDATE expense SET amount = 1e300 WHERE id = 3");
    };
    const auto missing = [&] {
        SQLite::Database database(file.string(), SQLite::OPEN_READONLY);
        std::vector<std::int64_t> ids;
        SQLite::Statement query(database, "SELECT id FROM expense WHERE amountCents IS NULL ORDER BY id");
        while (query.executeStep())
            ids.push_back(query.getColumn(0).getInt64());
        return ids;
    };
    for (const bool started : {true, false}) {
        SCOPED_TRACE(started ? "merged in parts" : "finished at once");
        makeOld();
        ASSERT_GT(missing().size(), 500u);
        auto container = ModelContainer::open(file, ModelContainer::firstScreenWindow(Date(kShownMonth)));
        ModelContext& context = container->mainContext();
        // A listed record without cents, edited and saved before the rest comes in.
        ExpenseRef edited;
        for (const ExpenseRef& e : context.expenses(Date(kShownMonth), Date(kMonthEnd)))
            if (!e->amountCents() && !edited)
                edited = e;
        if (started) {
            ASSERT_TRUE(edited);
            edited->setAmount(5.55);
            ASSERT_FALSE(context.trySave());
            context.startBackgroundLoad();
            while (!context.mergeLoaded(std::chrono::microseconds(200)))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            context.finishLoading();
        }
        ASSERT_TRUE(context.isFullyLoaded());
        EXPECT_FALSE(context.hasChanges()) << "the cents are no change to save";
        for (const ExpenseRef& e : context.expenses()) {
            if (e->persistentModelID() == 3) {
                EXPECT_FALSE(e->amountCents());
            } else {
                EXPECT_EQ(e->amountCents(), centsFromAmount(e->amount())) << e->persistentModelID();
            }
        }
        EXPECT_EQ(missing(), std::vector<std::int64_t>{3});
        if (edited) {
            EXPECT_EQ(edited->amountCents(), 555);
        }
    }
    SQLite::Database database(file.string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(database.execAndGet("SELECT count(*) FROM expense WHERE amountCents = 555").getInt(), 1);
}

TEST_F(StoreLoadingTest, AStoreDamagedPastTheFirstMonthsIsNeverWrittenAgain) {
    TempDir dir;
    const fs::path file = dir.path() / "store.sqlite";
    makeStore(file);
    {
        SQLite::Database database(file.string(), SQLite::OPEN_READWRITE);
        database.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    auto container = ModelContainer::open(file, ModelContainer::firstScreenWindow(Date(kShownMonth)));
    ModelContext& context = container->mainContext();
    const std::size_t shown = context.expenses(Date(kShownMonth), Date(kMonthEnd)).size();
    ASSERT_GT(shown, 0u);
    // The oldest rows (the first pages of the table, past the schema) turn to garbage.
    {
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(3 * 4096);
        const std::string garbage(6 * 4096, '\xA5');
        bytes.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    const auto damaged = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    context.insert(makeExpense(1.0, Date(kShownMonth + kDay), "after", nullptr, Date(kShownMonth)));
    context.finishLoading();
    ASSERT_TRUE(context.loadError());
    EXPECT_EQ(context.loadError()->cause(), StoreError::Cause::damaged);
    EXPECT_TRUE(context.isFullyLoaded());
    const std::optional<StoreError> failure = context.trySave();
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isSaveFailure());
    EXPECT_EQ(failure->cause(), StoreError::Cause::damaged);
    // What was read before stays listed; the file is as it was.
    EXPECT_GE(context.expenses(Date(kShownMonth), Date(kMonthEnd)).size(), shown);
    container.reset();
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), damaged);
}

TEST_F(StoreLoadingTest, AnInMemoryOrEmptyStoreIsLoadedAtOnce) {
    TempDir dir;
    auto memory = ModelContainer::openInMemory();
    EXPECT_TRUE(memory->mainContext().isFullyLoaded());
    auto empty =
        ModelContainer::open(dir.path() / "new.sqlite", ModelContainer::firstScreenWindow(Date(kShownMonth)));
    EXPECT_TRUE(empty->mainContext().isFullyLoaded());
    EXPECT_TRUE(empty->mainContext().mergeLoaded(std::chrono::microseconds(0)));
}

} // namespace
