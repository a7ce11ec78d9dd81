#include "Search/ExpenseSearch.h"
#include "Search/SearchWorker.h"

#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Localization/TextCompare.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Support/UserSettings.h"

#include <gtest/gtest.h>

#include <thread>

#include <set>

#include "LocalDate.h"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>

#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace purslet {
namespace {

// A local date-time in Europe/Berlin (the zone these tests pin).
Date local(int year, int month, int day, int hour = 12) {
    return Date(purslet::testing::localSeconds(year, month, day, hour));
}

// Collects what the context tells, as search deltas.
class DeltaRecorder : public ContextObserver {
  public:
    explicit DeltaRecorder(ModelContext& context)
        : m_context(context), m_subscription(context.subscribe(*this)) {}
    void contextDidChange(const ChangeSet& changes) override {
        deltas.push_back(SearchDelta::from(changes, m_context));
    }
    std::vector<SearchDelta> deltas;

  private:
    ModelContext& m_context;
    ContextSubscription m_subscription;
};

class ExpenseSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
        setTimeZoneForTesting("Europe/Berlin");
        setLanguage("en");
        m_container = ModelContainer::openInMemory();
    }
    void TearDown() override {
        m_container.reset();
        UserSettings::setStandard(nullptr);
    }

    void setLanguage(const char* code) { m_settings.setString("appLanguage", code); }
    ModelContext& context() { return m_container->mainContext(); }

    CategoryRef category(const std::string& name, std::optional<std::string> key = std::nullopt) {
        auto made =
            std::make_shared<Category>(name, "🍔", "#F97316", m_nextSortOrder++, Date(0), std::move(key));
        context().insert(made);
        context().save();
        return made;
    }
    ExpenseRef expense(double euros, Date date, std::string note, CategoryRef of = nullptr) {
        auto made = makeExpense(euros, date, std::move(note), std::move(of), date);
        context().insert(made);
        context().save();
        return made;
    }

    // The everyday store of the case table: seeded categories with keys, one of the user's own.
    void fillEverydayStore() {
        const CategoryRef food = category("Food", "Food");
        const CategoryRef transport = category("Transport", "Transport");
        const CategoryRef cafe = category("Кафе");
        expense(3.50, local(2024, 3, 10), "Кофе с молоком", food);
        expense(45.00, local(2024, 2, 20), "ёлка", nullptr);
        expense(12.50, local(2024, 1, 25), "Café crème", transport);
        expense(12.00, local(2024, 1, 15), "lunch", nullptr);
        expense(7.00, local(2024, 1, 5), "Ticket 12", nullptr);
        expense(2.00, local(2023, 12, 30), "100% juice_box", cafe);
        expense(1.00, local(2023, 12, 1), "it's a.b", nullptr);
    }

    std::shared_ptr<const SearchIndex> index() {
        return SearchIndex::build(SearchSnapshot::capture(context()));
    }

    // The notes of the expenses a query finds, in result order.
    std::vector<std::string> notesFound(const SearchIndex& index, std::string_view query) {
        const auto results = index.search(query);
        EXPECT_TRUE(results.has_value());
        std::vector<std::string> notes;
        if (!results)
            return notes;
        for (const SearchHit& hit : results->hits)
            for (const ExpenseRef& e : context().expenses())
                if (e->persistentModelID() == hit.id)
                    notes.emplace_back(e->note());
        return notes;
    }

    static std::vector<PersistentID> ids(const std::optional<SearchResults>& results) {
        std::vector<PersistentID> found;
        for (const SearchHit& hit : results.value().hits)
            found.push_back(hit.id);
        return found;
    }

    UserSettings m_settings;
    std::unique_ptr<ModelContainer> m_container;
    std::int64_t m_nextSortOrder = 0;
};

struct QueryCase {
    const char* language;
    std::string query;
    std::vector<std::string> notes; // newest first
};

TEST_F(ExpenseSearchTest, FindsByFoldedNoteCategoryAndAmount) {
    fillEverydayStore();
    const std::vector<QueryCase> cases = {
        // Case and accents.
        {"en", "кофе", {"Кофе с молоком"}},
        {"ru", "КОФЕ", {"Кофе с молоком"}},
        {"ru", "елка", {"ёлка"}},
        {"en", "ЁЛКА", {"ёлка"}},
        {"en", "cafe", {"Café crème"}},
        {"en", "CAFÉ CRÈME", {"Café crème"}},
        {"en", "cafe\u0301", {"Café crème"}}, // decomposed accent in the query
        {"en", "  lunch \n", {"lunch"}},      // white space around the query
        // Amounts in both decimal separators; digits alone also match the whole euros.
        {"en", "12,50", {"Café crème"}},
        {"en", "12.50", {"Café crème"}},
        {"ru", "12,5", {"Café crème"}},
        {"en", "12", {"Café crème", "lunch", "Ticket 12"}},
        {"en", "12.00", {"lunch"}},
        {"en", "3,5", {"Кофе с молоком"}},
        {"en", "1000001", {}}, // beyond the form's range: not an amount, and no note holds it
        // Category names as displayed in the language in force.
        {"en", "food", {"Кофе с молоком"}},
        {"ru", "еда", {"Кофе с молоком"}},
        {"en", "еда", {}},
        {"ru", "food", {}},
        {"ru", "транс", {"Café crème"}},
        {"en", "кафе", {"100% juice_box"}},
        // No match; characters that mean something to SQL or to regular expressions.
        {"en", "zzz", {}},
        {"en", "%", {"100% juice_box"}},
        {"en", "_", {"100% juice_box"}},
        {"en", "'", {"it's a.b"}},
        {"en", ".*", {}},
        {"en", "a.b", {"it's a.b"}},
        {"en", "' OR 1=1 --", {}},
        // Nothing to search for.
        {"en", "", {}},
        {"en", "   ", {}},
        {"en", "\u0301", {}},
        {"en", std::string(10'000, 'a'), {}},
        {"en", std::string(10'000, '1'), {}},
    };
    for (const QueryCase& c : cases) {
        setLanguage(c.language);
        const auto built = index();
        EXPECT_EQ(notesFound(*built, c.query), c.notes)
            << c.language << " query \"" << c.query.substr(0, 40) << "\"";
    }
}

TEST_F(ExpenseSearchTest, CountsTotalsAndMonthGroups) {
    fillEverydayStore();
    const auto results = index()->search("12");
    ASSERT_TRUE(results);
    EXPECT_EQ(results->count(), 3u);
    EXPECT_EQ(results->totalCents, 1250 + 1200 + 700);
    ASSERT_EQ(results->months.size(), 1u);
    EXPECT_EQ(results->months[0].start, startOfMonth(local(2024, 1, 1)));
    EXPECT_EQ(results->months[0].count, 3u);

    // Hits over several months: each month one run, newest first, each hit in its month.
    const auto all = index()->search("1");
    ASSERT_TRUE(all);
    std::vector<Date> starts;
    std::size_t covered = 0;
    for (const SearchMonth& month : all->months) {
        EXPECT_EQ(month.first, covered);
        covered += month.count;
        starts.push_back(month.start);
        for (const SearchHit& hit : all->hitsOf(month))
            EXPECT_EQ(startOfMonth(hit.date), month.start);
    }
    EXPECT_EQ(covered, all->count());
    EXPECT_TRUE(std::is_sorted(starts.rbegin(), starts.rend()));
    EXPECT_EQ(std::adjacent_find(starts.begin(), starts.end()), starts.end());
}

TEST_F(ExpenseSearchTest, HitsLeadBackToTheirRecords) {
    fillEverydayStore();
    const auto results = index()->search("12");
    ASSERT_TRUE(results);
    for (const SearchHit& hit : results->hits) {
        const ExpenseRef found = expenseOf(context(), hit);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->persistentModelID(), hit.id);
    }
    // A hit whose date is out of date is still found by identity; a deleted one is not found.
    SearchHit moved = results->hits.front();
    moved.date = local(2020, 1, 1);
    EXPECT_EQ(expenseOf(context(), moved)->persistentModelID(), moved.id);
    context().remove(expenseOf(context(), results->hits.back()));
    EXPECT_EQ(expenseOf(context(), results->hits.back()), nullptr);
}

TEST_F(ExpenseSearchTest, FoldingRules) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"Кофе", "en", "кофе"},
        {"Ёжик ЙОД", "ru", "ежик иод"},
        {"Ǆ ﬁ Ａ", "en", "dz fi a"},
        {"Straße", "en", "strasse"},
        {"İstanbul", "en", "istanbul"},
        {"Iı", "tr", "ıı"},
        {"İi", "tr", "ii"},
        {"℃", "en", "°c"},
        {"❤\uFE0F", "en", "❤"},
        {std::string("a\xC0z", 3), "en", "a\uFFFDz"},
    };
    for (const auto& [text, language, folded] : cases)
        EXPECT_EQ(foldedForSearch(text, language), folded) << text;
}

TEST_F(ExpenseSearchTest, CancelledWorkReturnsNothing) {
    fillEverydayStore();
    const SearchSnapshot snapshot = SearchSnapshot::capture(context());
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(SearchIndex::build(snapshot, stopped.get_token()), nullptr);
    const auto built = SearchIndex::build(snapshot);
    EXPECT_FALSE(built->search("кофе", stopped.get_token()).has_value());

    // A newer query stops the one before it.
    SearchQueue queue;
    const std::stop_token first = queue.begin();
    EXPECT_FALSE(first.stop_requested());
    const std::stop_token second = queue.begin();
    EXPECT_TRUE(first.stop_requested());
    EXPECT_FALSE(second.stop_requested());
    EXPECT_TRUE(built->search("кофе", second).has_value());
    queue.cancel();
    EXPECT_TRUE(second.stop_requested());
}

TEST_F(ExpenseSearchTest, IndexFollowsChangeSets) {
    fillEverydayStore();
    DeltaRecorder recorder(context());
    auto current = index();
    const auto applyAll = [&] {
        for (const SearchDelta& delta : recorder.deltas) {
            current = current->applying(delta);
            ASSERT_NE(current, nullptr);
        }
        recorder.deltas.clear();
    };

    // Insert.
    const ExpenseRef latte = expense(4.20, local(2024, 1, 20), "Латте");
    applyAll();
    EXPECT_EQ(notesFound(*current, "латте"), std::vector<std::string>{"Латте"});
    // Update: a changed expense arrives with its new values (here its cents) and is found by them.
    latte->setAmountCents(9999);
    context().save();
    applyAll();
    EXPECT_EQ(notesFound(*current, "99,99"), std::vector<std::string>{"Латте"});
    EXPECT_TRUE(notesFound(*current, "4.20").empty());
    // Delete.
    context().remove(latte);
    context().save();
    applyAll();
    EXPECT_TRUE(notesFound(*current, "латте").empty());
    // A category renamed: found by its new name only.
    const CategoryRef cafe = context().categories().back();
    cafe->setName("Бистро");
    context().save();
    applyAll();
    EXPECT_EQ(notesFound(*current, "бистро"), std::vector<std::string>{"100% juice_box"});
    EXPECT_TRUE(notesFound(*current, "кафе").empty());
    // A category deleted: its expenses are no longer found by its name.
    context().remove(cafe);
    context().save();
    applyAll();
    EXPECT_TRUE(notesFound(*current, "бистро").empty());
    EXPECT_EQ(ids(current->search("e")), ids(index()->search("e")));

    // A rollback cannot be described as a change: the index asks for a new snapshot.
    expense(1.0, local(2024, 1, 1), "temp");
    context().insert(makeExpense(1.0, local(2024, 1, 2), "unsaved", nullptr, Date(0)));
    context().rollback();
    ASSERT_FALSE(recorder.deltas.empty());
    EXPECT_TRUE(recorder.deltas.back().needsSnapshot);
    EXPECT_EQ(current->applying(recorder.deltas.back()), nullptr);
}

// Many changes across segment boundaries: the updated index finds exactly what an index built
// afresh finds, in the same order.
// The index keeps identities, amounts and categories exact whatever their range: neighbours far
// apart, values at the 64-bit limits, more categories than one segment usually sees.
TEST_F(ExpenseSearchTest, KeepsIdentitiesAndAmountsExactAtAnyRange) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const std::vector<std::pair<PersistentID, std::int64_t>> cases = {
        {1, 100},           {2, 100'000'000},   {3'000'000'000LL, -5}, {kMax, kMax},
        {kMin + 1, kMin + 1}, {4, 0},           {kMax - 1, 1},         {5, -100'000'000},
    };
    SearchSnapshot snapshot;
    snapshot.languageCode = "en";
    for (std::size_t i = 0; i < cases.size(); ++i)
        snapshot.append(ExpenseCopy{cases[i].first, Date(1.7e9 - double(i)), cases[i].second,
                                    PersistentID(i % 3 == 0 ? 0 : 7'000'000'000LL + PersistentID(i)), "note"});
    for (PersistentID c = 1; c <= 8; ++c)
        snapshot.categories.push_back(SearchCategory{7'000'000'000LL + c, c == 4 ? "Travel" : "Other"});
    SearchDelta delta; // the same records again through an update, which rebuilds their segment
    for (std::size_t i = 0; i < cases.size(); ++i)
        delta.addedExpenses.push_back(ExpenseCopy{cases[i].first, Date(1.7e9 - double(i)), cases[i].second,
                                                  PersistentID(i % 3 == 0 ? 0 : 7'000'000'000LL + PersistentID(i)),
                                                  "note"});
    const auto built = SearchIndex::build(snapshot);
    for (const auto& index : {built, built->applying(delta)}) {
        ASSERT_NE(index, nullptr);
        const auto found = index->search("note");
        ASSERT_TRUE(found.has_value());
        ASSERT_EQ(found->count(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(found->hits[i].id, cases[i].first) << i;
            EXPECT_EQ(found->hits[i].cents, cases[i].second) << i;
        }
        const auto travel = index->search("travel");
        ASSERT_TRUE(travel.has_value());
        ASSERT_EQ(travel->count(), 1u);
        EXPECT_EQ(travel->hits[0].id, cases[4].first);
        const auto amount = index->search("1000000");
        ASSERT_TRUE(amount.has_value());
        ASSERT_EQ(amount->count(), 1u);
        EXPECT_EQ(amount->hits[0].id, 2);
    }
}

TEST_F(ExpenseSearchTest, UpdatedIndexEqualsRebuiltIndex) {
    const CategoryRef food = category("Food", "Food");
    std::mt19937 random(7);
    const char* words[] = {"кофе", "Café", "bus", "ёж", "market"};
    std::vector<ExpenseRef> live;
    for (int i = 0; i < 12'000; ++i) {
        auto e = makeExpense(0.5 + (i % 900) / 10.0, Date(1.7e9 - (random() % 20'000'000)), words[i % 5],
                             i % 3 ? food : nullptr, Date(0));
        context().insert(e);
        live.push_back(e);
    }
    context().save();
    DeltaRecorder recorder(context());
    auto current = index();
    for (int round = 0; round < 5; ++round) {
        for (int k = 0; k < 300; ++k) {
            const std::size_t victim = random() % live.size();
            context().remove(live[victim]);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(victim));
        }
        for (int k = 0; k < 200; ++k) {
            auto e = makeExpense(12.0, Date(1.7e9 - (random() % 20'000'000)), "новый кофе", nullptr, Date(0));
            context().insert(e);
            live.push_back(e);
        }
        context().save();
        for (const SearchDelta& delta : recorder.deltas)
            current = current->applying(delta);
        recorder.deltas.clear();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->size(), live.size());
        const auto fresh = index();
        for (const char* query : {"кофе", "cafe", "12", "food", "ё"})
            EXPECT_EQ(ids(current->search(query)), ids(fresh->search(query)))
                << "round " << round << " " << query;
    }
}

// A snapshot taken a slice at a time while the store changes, with the changes applied after it,
// ends up as an index of the store as it is.
TEST_F(ExpenseSearchTest, SteppedSnapshotWithChangesBetweenSteps) {
    fillEverydayStore();
    DeltaRecorder recorder(context());
    SearchSnapshotCapture capture(2);
    EXPECT_FALSE(capture.step(context()));
    // Before the cursor, after it, and one record changed in place (its category deleted).
    expense(9.99, local(2024, 6, 1), "newest");
    expense(8.88, local(2023, 1, 1), "oldest");
    context().remove(context().expenses()[3]);
    context().remove(context().categories().back());
    context().save();
    while (!capture.step(context())) {
    }
    auto current = SearchIndex::build(capture.take());
    ASSERT_NE(current, nullptr);
    for (const SearchDelta& delta : recorder.deltas)
        current = current->applying(delta);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->size(), context().expenses().size());
    for (const char* query : {"e", "1", "кафе", "newest", "oldest"})
        EXPECT_EQ(ids(current->search(query)), ids(index()->search(query))) << query;
}

// What a worker delivered, waited for by ticket.
class Deliveries {
  public:
    SearchWorker::Delivery handler() {
        return [this](std::uint64_t ticket, SearchResults results) {
            {
                std::lock_guard lock(m_mutex);
                m_results.insert_or_assign(ticket, std::move(results));
            }
            m_changed.notify_all();
        };
    }
    // The results of `ticket`; fails the test if they never come (a generous bound that only a
    // hang reaches).
    std::optional<SearchResults> waitFor(std::uint64_t ticket) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_results.contains(ticket); }))
            return std::nullopt;
        return m_results.at(ticket);
    }
    bool has(std::uint64_t ticket) {
        std::lock_guard lock(m_mutex);
        return m_results.contains(ticket);
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::uint64_t, SearchResults> m_results;
};

// A capture handed to the worker a slice at a time, each folded as it comes, answers as the index
// of the whole store does, whatever the slices' size against the index's own segments; a capture
// begun anew halfway replaces the one before it.
TEST_F(ExpenseSearchTest, WorkerFoldsACaptureSliceBySlice) {
    const CategoryRef food = category("Food", "Food");
    const char* words[] = {"кофе", "Café", "bus", "ёж", "market"};
    for (int i = 0; i < 9'000; ++i)
        context().insert(makeExpense(0.5 + (i % 900) / 10.0, Date(1.7e9 - i * 97.0), words[i % 5],
                                     i % 3 ? food : nullptr, Date(0)));
    context().save();
    const auto whole = index();
    for (const std::size_t perStep : {std::size_t(1'000), std::size_t(4'096), std::size_t(5'000), std::size_t(100'000)}) {
        Deliveries deliveries;
        SearchWorker worker(deliveries.handler());
        // An older capture's first slices, left unfinished: its records must not remain.
        SearchSnapshotCapture abandoned(2'000);
        abandoned.step(context());
        worker.reset(abandoned.takeSlice());
        abandoned.step(context());
        worker.extend(abandoned.takeSlice());

        SearchSnapshotCapture capture(perStep);
        bool complete = capture.step(context());
        worker.reset(capture.takeSlice());
        while (!complete) {
            complete = capture.step(context());
            SearchSnapshot slice = capture.takeSlice();
            EXPECT_EQ(slice.complete, complete);
            worker.extend(std::move(slice));
        }
        for (const char* query : {"кофе", "cafe", "12", "food", "ё"}) {
            const auto found = deliveries.waitFor(worker.search(query));
            ASSERT_TRUE(found) << perStep << " " << query;
            EXPECT_EQ(ids(found), ids(whole->search(query))) << perStep << " " << query;
        }
    }
}

TEST_F(ExpenseSearchTest, WorkerBuildsAppliesAndAnswersTheNewestQuery) {
    fillEverydayStore();
    DeltaRecorder recorder(context());
    Deliveries deliveries;
    SearchWorker worker(deliveries.handler());
    worker.reset(SearchSnapshot::capture(context()));

    const auto first = deliveries.waitFor(worker.search("кофе"));
    ASSERT_TRUE(first);
    EXPECT_EQ(ids(first), ids(index()->search("кофе")));

    // A change handed over before a query is in the index the query searches.
    expense(4.20, local(2024, 1, 20), "кофе латте");
    for (SearchDelta& delta : recorder.deltas)
        worker.apply(std::move(delta));
    recorder.deltas.clear();
    const auto second = deliveries.waitFor(worker.search("кофе"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->count(), 2u);

    // Queries typed in a row: the last one is answered, with its own results.
    std::uint64_t last = 0;
    for (const char* typed : {"к", "ко", "коф", "кофе л"})
        last = worker.search(typed);
    const auto newest = deliveries.waitFor(last);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->count(), 1u);

    // After a rollback the worker has no index until the next snapshot; a query waits for it.
    context().insert(makeExpense(1.0, local(2024, 1, 2), "unsaved", nullptr, Date(0)));
    context().rollback();
    for (SearchDelta& delta : recorder.deltas)
        worker.apply(std::move(delta));
    recorder.deltas.clear();
    const std::uint64_t waiting = worker.search("кофе");
    worker.reset(SearchSnapshot::capture(context()));
    const auto afterReset = deliveries.waitFor(waiting);
    ASSERT_TRUE(afterReset);
    EXPECT_EQ(afterReset->count(), 2u);
}

// No query is delivered once cancelSearch() has returned for it, whatever the worker was doing
// then (building, searching, delivering); the worker joins without hanging with work queued.
TEST_F(ExpenseSearchTest, WorkerStopsWithWorkPending) {
    fillEverydayStore();
    std::mutex mutex;
    std::set<std::uint64_t> cancelled;
    std::set<std::uint64_t> delivered;
    int late = 0;
    {
        SearchWorker worker([&](std::uint64_t ticket, SearchResults) {
            std::this_thread::yield(); // widen the window between the check and the delivery
            const std::lock_guard lock(mutex);
            delivered.insert(ticket);
            late += cancelled.contains(ticket) ? 1 : 0;
        });
        worker.reset(SearchSnapshot::capture(context()));
        for (int i = 0; i < 300; ++i) {
            const std::uint64_t ticket = worker.search(i % 2 ? "e" : "1");
            if (i % 3)
                std::this_thread::sleep_for(std::chrono::microseconds(50 * (i % 7)));
            worker.cancelSearch();
            const std::lock_guard lock(mutex);
            cancelled.insert(ticket);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        (void)worker.search("e");
    } // joins without hanging, whatever was still queued
    EXPECT_EQ(late, 0);
}

} // namespace
} // namespace purslet
