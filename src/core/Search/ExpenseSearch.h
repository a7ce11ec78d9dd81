#pragma once

#include "Models/Category.h"
#include "Models/Expense.h"
#include "Models/ExpenseCopy.h"
#include "Support/Date.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// Searching every expense: by note, by the category's displayed name and by amount.
//
// The work is split so that the interface thread only copies values and a worker does the rest:
//  1. On the interface thread, SearchSnapshotCapture copies what search reads from the context
//     (ids, dates, cents, category ids, notes, the categories' displayed names and the language
//     code), a slice per event-loop turn: plain values, no records.
//  2. On a worker, SearchIndex::build folds those texts once into an immutable index.
//  3. Each store change becomes a SearchDelta on the interface thread (SearchDelta::from, a copy
//     of the changed records only); a worker applies it with SearchIndex::applying, which
//     shares every untouched part of the old index with the new one.
//  4. search() runs on any thread over an index that nobody changes; a stop token ends it early
//     when a newer query supersedes it (see SearchQueue).
// SearchWorker (SearchWorker.h) runs steps 2 to 4 on a thread of its own.
namespace purslet {

class ModelContext;
struct ChangeSet;

// What search knows of one category: its name as shown in the language of the snapshot.
struct SearchCategory {
    PersistentID id = 0;
    std::string displayName;
};

// A value copy of everything search reads from the context, in the context's list order
// (newest first, equal dates by identity). Made on the interface thread; owns no records.
// The notes sit end to end in one buffer, so copying a million of them allocates a few times,
// not a million times.
struct SearchSnapshot {
    // An ExpenseCopy without its own string: a million notes share one buffer.
    struct Entry {
        PersistentID id = 0;
        Date date;
        std::int64_t cents = 0;
        PersistentID categoryID = 0; // 0: no category
        std::size_t noteEnd = 0;     // the note is notes[previous entry's noteEnd, noteEnd)
    };
    std::vector<Entry> entries;
    std::string notes;
    std::vector<SearchCategory> categories;
    std::string languageCode; // L10n::effectiveCode() when captured: the folding rules
    // False for a slice of a capture that more slices follow (SearchSnapshotCapture::takeSlice);
    // the categories come with the last slice.
    bool complete = true;

    [[nodiscard]] std::size_t size() const { return entries.size(); }
    [[nodiscard]] std::string_view note(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : entries[i - 1].noteEnd;
        return std::string_view(notes).substr(begin, entries[i].noteEnd - begin);
    }
    void append(const ExpenseCopy& record);

    // The whole context at once (SearchSnapshotCapture in one step). Interface thread only.
    [[nodiscard]] static SearchSnapshot capture(const ModelContext& context);
    // The categories with Category::displayName in the language in force. Interface thread only.
    [[nodiscard]] static std::vector<SearchCategory> captureCategories(const ModelContext& context);
};

// Takes a snapshot a slice at a time, so that no single step holds the interface thread for
// longer than a frame at a million expenses: call step() once per event-loop turn until it says
// the snapshot is complete, then take() it.
//
// The store may change between steps. The capture resumes after the last record it copied by
// list position key (date and identity), not by index, so records inserted or removed meanwhile
// do not make it skip or repeat others; every change made between the first step and take()
// must then be applied to the index built from it (as SearchDeltas, in order), which puts
// changed, inserted and deleted records right whichever side of the cursor they were on.
class SearchSnapshotCapture {
  public:
    // Under 10 ms per step at a million expenses on a desktop machine.
    static constexpr std::size_t defaultRecordsPerStep = 100'000;

    explicit SearchSnapshotCapture(std::size_t recordsPerStep = defaultRecordsPerStep);
    // Copies the next slice; true once every record has been copied (the categories and the
    // language are copied in that last step). Interface thread only.
    bool step(const ModelContext& context);
    [[nodiscard]] bool complete() const { return m_complete; }
    // The snapshot, once complete (the capture is then spent).
    [[nodiscard]] SearchSnapshot take();
    // What the steps since the last slice copied, at any point: the records, the language, and
    // once complete the categories (then `complete` is set). Handing each slice on as it is taken
    // spares holding a copy of the whole store next to the index built from it.
    [[nodiscard]] SearchSnapshot takeSlice();

  private:
    std::size_t m_recordsPerStep;
    SearchSnapshot m_snapshot;
    bool m_started = false;
    bool m_complete = false;
    Date m_lastDate;
    PersistentID m_lastID = 0;
    std::string m_languageCode; // the folding rules, fixed at the first step
};

// The change of one notification, as values: the expenses to drop (deleted or changed) and the
// ones to add (inserted or changed, with their current values), and the whole category list
// when any category changed.
struct SearchDelta {
    std::vector<PersistentID> removedExpenses;
    std::vector<ExpenseCopy> addedExpenses;
    std::optional<std::vector<SearchCategory>> categories;
    // The context was rolled back: nothing short of a new snapshot describes it.
    bool needsSnapshot = false;

    // The delta of a change set delivered by `context`. Interface thread only, O(size of the set)
    // plus the categories when the set touches them.
    [[nodiscard]] static SearchDelta from(const ChangeSet& changes, const ModelContext& context);
    [[nodiscard]] bool empty() const {
        return removedExpenses.empty() && addedExpenses.empty() && !categories && !needsSnapshot;
    }
};

// One expense found.
struct SearchHit {
    PersistentID id = 0;
    Date date;
    std::int64_t cents = 0;
};

// The hits of one calendar month (local time), a run of SearchResults::hits.
struct SearchMonth {
    Date start;            // the month's first instant
    std::size_t first = 0; // index of its first hit
    std::size_t count = 0;
};

struct SearchResults {
    std::vector<SearchHit> hits;     // newest first, the store's list order
    std::vector<SearchMonth> months; // newest month first, covering `hits` in order
    std::int64_t totalCents = 0;     // sum of the hits' cents, held at the int64 limits

    [[nodiscard]] std::size_t count() const { return hits.size(); }
    [[nodiscard]] std::span<const SearchHit> hitsOf(const SearchMonth& month) const {
        return std::span<const SearchHit>(hits).subspan(month.first, month.count);
    }
};

// The live record of a hit, or null when it is no longer in the context. A binary search by the
// hit's date and identity; a record whose date changed since the index saw it is looked for by
// identity. Interface thread only.
[[nodiscard]] ExpenseRef expenseOf(const ModelContext& context, const SearchHit& hit);

// How a query reads. The text part is the query without surrounding white space, folded
// (foldedForSearch); an empty text part matches no text. The amount part is present when the
// query reads as an amount in the add-expense form (parseAmount): it matches expenses of exactly
// those cents, and a query of digits only also matches every amount of that many whole euros
// ("12" matches 12.00 to 12.99 €; "12.00" and "12,5" match 12.00 € and 12.50 € only).
struct SearchQuery {
    std::string foldedText;
    std::optional<std::int64_t> exactCents;
    std::optional<std::int64_t> wholeEuros; // digits-only queries

    [[nodiscard]] static SearchQuery parse(std::string_view query, std::string_view languageCode);
    // Matches nothing at all (empty or blank query, or only ignorable characters).
    [[nodiscard]] bool matchesNothing() const { return foldedText.empty() && !exactCents; }
    [[nodiscard]] bool matchesAmount(std::int64_t cents) const;
};

class SearchIndexBuilder;

// The folded, immutable index of a snapshot. Cheap to share between threads (const only);
// updates make a new index that shares the unchanged parts.
class SearchIndex {
  public:
    struct Segment;

    // Folds the snapshot's notes and category names; nullptr when cancelled. Any thread.
    [[nodiscard]] static std::shared_ptr<const SearchIndex> build(const SearchSnapshot& snapshot,
                                                                  std::stop_token stop = {});
    // This index with the delta applied (this one is unchanged). A delta that needs a snapshot
    // cannot be applied: the result is then nullptr and the caller captures a new snapshot.
    [[nodiscard]] std::shared_ptr<const SearchIndex> applying(const SearchDelta& delta) const;

    // Every expense whose folded note or folded category name contains the query's folded
    // text, or whose amount the query reads as; none when the stop token fires first. Any thread.
    [[nodiscard]] std::optional<SearchResults> search(std::string_view query,
                                                      std::stop_token stop = {}) const;
    [[nodiscard]] std::optional<SearchResults> search(const SearchQuery& query,
                                                      std::stop_token stop = {}) const;

    [[nodiscard]] std::size_t size() const { return m_size; }
    [[nodiscard]] const std::string& languageCode() const { return m_languageCode; }

    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;
    ~SearchIndex();

  private:
    friend class SearchIndexBuilder;
    struct FoldedCategory {
        PersistentID id = 0;
        std::string folded;
    };
    SearchIndex() = default;
    void setCategories(const std::vector<SearchCategory>& categories);

    std::vector<std::shared_ptr<const Segment>> m_segments; // in list order
    std::vector<FoldedCategory> m_categories;               // sorted by id
    std::string m_languageCode;
    std::size_t m_size = 0;
};

// Builds an index from a capture's slices in order (SearchSnapshotCapture::takeSlice), each
// folded as it comes so that it can be freed right after. Any one thread.
class SearchIndexBuilder {
  public:
    explicit SearchIndexBuilder(std::string languageCode);
    ~SearchIndexBuilder();
    SearchIndexBuilder(const SearchIndexBuilder&) = delete;
    SearchIndexBuilder& operator=(const SearchIndexBuilder&) = delete;

    // Folds the slice's records after the ones added before; false when stopped first (the
    // builder is then of no further use).
    bool add(const SearchSnapshot& slice, std::stop_token stop = {});
    // The index of everything added, with these categories; the builder is then spent.
    [[nodiscard]] std::shared_ptr<const SearchIndex> finish(const std::vector<SearchCategory>& categories);

  private:
    std::shared_ptr<SearchIndex> m_index;
    std::shared_ptr<SearchIndex::Segment> m_current; // the last segment, still filling
};

// The one query that counts: begin() stops the query begun before it and hands out the token of
// the new one. Any thread.
class SearchQueue {
  public:
    SearchQueue() = default;
    ~SearchQueue() { cancel(); }
    SearchQueue(const SearchQueue&) = delete;
    SearchQueue& operator=(const SearchQueue&) = delete;

    [[nodiscard]] std::stop_token begin();
    // Stops the current query, if any.
    void cancel();

  private:
    std::mutex m_mutex;
    std::stop_source m_current{std::nostopstate};
};

} // namespace purslet
