#include "Search/ExpenseSearch.h"

#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Localization/TextCompare.h"
#include "Models/Expense.h"
#include "Models/Money.h"
#include "Store/ModelContext.h"
#include "Support/AmountParser.h"
#include "Support/TextTrimming.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string.h>
#include <unordered_set>

namespace purslet {

namespace {

// Entries per segment: small enough that an update rebuilds little and a stop request is seen
// within a few microseconds, large enough that the segment list stays short at a million.
constexpr std::size_t kSegmentSize = 4096;
// Ends every folded note in a segment's text. Folded text is well-formed UTF-8, which never
// holds this byte, so no match can run from one note into the next.
constexpr char kNoteEnd = '\xFF';
// A segment takes no more notes once its text reaches this size, which keeps every note offset
// within 32 bits however long the notes are.
constexpr std::size_t kSegmentTextLimit = std::size_t(1) << 30;

// Newer first, equal dates by identity: the context's list order.
// A NaN date sorts as the oldest, as in the context's list.
double dateKey(Date date) {
    return std::isnan(date.seconds) ? -std::numeric_limits<double>::infinity() : date.seconds;
}

// Newer first, equal dates by identity: the context's list order.
bool comesBefore(Date aDate, PersistentID aID, Date bDate, PersistentID bID) {
    const double a = dateKey(aDate);
    const double b = dateKey(bDate);
    if (a != b)
        return a > b;
    return aID < bID;
}

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// [start, end) of the month holding `date` in the process's time zone, or none when the calendar
// cannot place it. The calendar functions keep one calendar per thread, so workers may call them.
std::optional<std::pair<Date, Date>> monthOf(Date date) {
    if (!std::isfinite(date.seconds))
        return std::nullopt;
    const Date start = startOfMonth(date);
    const auto end = addingMonths(start, 1);
    if (!end || !(date >= start && date < *end))
        return std::nullopt;
    return std::pair{start, *end};
}

} // namespace

// Whole numbers stored as 32-bit offsets from the column's first value while they fit, which
// they do for the identities and cents of one segment (neighbours in list order, amounts within
// a million euros); a value that does not fit turns the column into plain 64-bit values, so
// every value stays exact whatever the store holds.
class CompactInts {
  public:
    [[nodiscard]] std::int64_t operator[](std::size_t i) const {
        return m_wide.empty() ? m_base + m_offsets[i] : m_wide[i];
    }
    [[nodiscard]] std::size_t size() const { return m_wide.empty() ? m_offsets.size() : m_wide.size(); }
    void reserve(std::size_t n) { m_offsets.reserve(n); }
    void push_back(std::int64_t value) {
        if (!m_wide.empty()) {
            m_wide.push_back(value);
            return;
        }
        if (m_offsets.empty())
            m_base = value;
        // Differences computed unsigned: two far-apart int64 values must not overflow.
        const auto offset = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) -
                                                      static_cast<std::uint64_t>(m_base));
        const bool fits = (value >= m_base) == (offset >= 0) && offset >= std::numeric_limits<std::int32_t>::min() &&
                          offset <= std::numeric_limits<std::int32_t>::max();
        if (fits) {
            m_offsets.push_back(static_cast<std::int32_t>(offset));
            return;
        }
        m_wide.reserve(m_offsets.capacity() + 1);
        for (const std::int32_t o : m_offsets)
            m_wide.push_back(m_base + o);
        m_wide.push_back(value);
        std::vector<std::int32_t>().swap(m_offsets);
    }
    void shrinkToFit() {
        m_offsets.shrink_to_fit();
        m_wide.shrink_to_fit();
    }

  private:
    std::int64_t m_base = 0;
    std::vector<std::int32_t> m_offsets;
    std::vector<std::int64_t> m_wide; // in use once any value did not fit an offset
};

// A run of consecutive entries in list order, column by column. Note i of `text` spans
// [noteStarts[i], noteStarts[i + 1] - 1), followed by kNoteEnd. Categories are indices into the
// segment's own list of category identities: a segment holds at most kSegmentSize entries, so
// 16 bits always suffice.
struct SearchIndex::Segment {
    CompactInts ids;
    std::vector<Date> dates;
    CompactInts cents;
    std::vector<PersistentID> categories; // the distinct category identities of the entries
    std::vector<std::uint16_t> categoryOf; // per entry, an index into `categories`
    std::vector<std::uint32_t> noteStarts{0};
    std::string text;
    std::size_t longestNote = 0;

    [[nodiscard]] std::size_t size() const { return dates.size(); }
    [[nodiscard]] PersistentID id(std::size_t i) const { return ids[i]; }
    [[nodiscard]] std::int64_t centsOf(std::size_t i) const { return cents[i]; }
    [[nodiscard]] PersistentID categoryID(std::size_t i) const { return categories[categoryOf[i]]; }
    [[nodiscard]] std::string_view note(std::size_t i) const {
        return std::string_view(text).substr(noteStarts[i], noteStarts[i + 1] - 1 - noteStarts[i]);
    }
    // Whether the next note still fits the 32-bit offsets (with room for any one note).
    [[nodiscard]] bool full() const { return size() >= kSegmentSize || text.size() >= kSegmentTextLimit; }

    void reserve(std::size_t n) {
        ids.reserve(n);
        dates.reserve(n);
        cents.reserve(n);
        categoryOf.reserve(n);
        noteStarts.reserve(n + 1);
    }
    // Gives back what reserve() and growth left unused: the segment is kept as it is from here.
    void shrinkToFit() {
        ids.shrinkToFit();
        dates.shrink_to_fit();
        cents.shrinkToFit();
        categories.shrink_to_fit();
        categoryOf.shrink_to_fit();
        noteStarts.shrink_to_fit();
        text.shrink_to_fit();
    }

    void appendFields(PersistentID id, Date date, std::int64_t amount, PersistentID category) {
        ids.push_back(id);
        dates.push_back(date);
        cents.push_back(amount);
        // A segment holds a few categories at most: a linear look beats a map.
        auto known = std::find(categories.begin(), categories.end(), category);
        if (known == categories.end()) {
            categories.push_back(category);
            known = categories.end() - 1;
        }
        categoryOf.push_back(static_cast<std::uint16_t>(known - categories.begin()));
    }
    void endNote() {
        longestNote = std::max<std::size_t>(longestNote, text.size() - noteStarts.back());
        text += kNoteEnd;
        noteStarts.push_back(static_cast<std::uint32_t>(text.size()));
    }

    void append(PersistentID id, Date date, std::int64_t amount, PersistentID category, std::string_view note,
                std::string_view languageCode) {
        appendFields(id, date, amount, category);
        appendFoldedForSearch(text, note, languageCode);
        endNote();
    }
    void append(const ExpenseCopy& record, std::string_view languageCode) {
        append(record.id, record.date, record.cents, record.categoryID, record.note, languageCode);
    }
    void append(const Segment& from, std::size_t i) {
        appendFields(from.id(i), from.dates[i], from.centsOf(i), from.categoryID(i));
        text += from.note(i);
        endNote();
    }
};

SearchIndex::~SearchIndex() = default;

// ---- Snapshots and deltas (interface thread) ----

void SearchSnapshot::append(const ExpenseCopy& record) {
    notes += record.note;
    entries.push_back(Entry{record.id, record.date, record.cents, record.categoryID, notes.size()});
}

SearchSnapshot SearchSnapshot::capture(const ModelContext& context) {
    SearchSnapshotCapture capture(std::numeric_limits<std::size_t>::max());
    while (!capture.step(context)) {
    }
    return capture.take();
}

SearchSnapshotCapture::SearchSnapshotCapture(std::size_t recordsPerStep)
    : m_recordsPerStep(std::max<std::size_t>(recordsPerStep, 1)) {}

bool SearchSnapshotCapture::step(const ModelContext& context) {
    if (m_complete)
        return true;
    const auto& expenses = context.expenses();
    auto it = expenses.begin();
    if (m_started) {
        it = std::partition_point(expenses.begin(), expenses.end(), [&](const ExpenseRef& e) {
            return !comesBefore(m_lastDate, m_lastID, e->date(), e->persistentModelID());
        });
    } else {
        m_started = true;
        m_languageCode = L10n::effectiveCode();
    }
    const std::size_t left = static_cast<std::size_t>(expenses.end() - it);
    const std::size_t taking = std::min(left, m_recordsPerStep);
    const auto end = it + static_cast<std::ptrdiff_t>(taking);
    // Room for this step's records, grown by at least half so that many small steps into one
    // snapshot do not copy it again each time; most notes are short, one guess spares most of
    // the note buffer's regrowth.
    const std::size_t needed = m_snapshot.entries.size() + taking;
    if (m_snapshot.entries.capacity() < needed) {
        m_snapshot.entries.reserve(std::max(needed, m_snapshot.entries.capacity() * 3 / 2));
        m_snapshot.notes.reserve(std::max(m_snapshot.notes.size() + taking * 16, m_snapshot.notes.capacity() * 3 / 2));
    }
    for (; it != end; ++it) {
        const Expense& expense = **it;
        const CategoryRef& category = expense.category();
        m_snapshot.notes += expense.note();
        m_snapshot.entries.push_back(
            SearchSnapshot::Entry{expense.persistentModelID(), expense.date(), expense.cents(),
                                  category ? category->persistentModelID() : 0, m_snapshot.notes.size()});
    }
    if (!m_snapshot.entries.empty()) {
        m_lastDate = m_snapshot.entries.back().date;
        m_lastID = m_snapshot.entries.back().id;
    }
    if (end == expenses.end()) {
        m_snapshot.categories = SearchSnapshot::captureCategories(context);
        m_complete = true;
    }
    return m_complete;
}

SearchSnapshot SearchSnapshotCapture::take() {
    return takeSlice();
}

SearchSnapshot SearchSnapshotCapture::takeSlice() {
    SearchSnapshot slice;
    // A swap leaves the capture's buffers empty, not merely cleared with their room still held.
    std::swap(slice, m_snapshot);
    slice.languageCode = m_languageCode;
    slice.complete = m_complete;
    return slice;
}

std::vector<SearchCategory> SearchSnapshot::captureCategories(const ModelContext& context) {
    std::vector<SearchCategory> categories;
    categories.reserve(context.categories().size());
    for (const CategoryRef& category : context.categories())
        categories.push_back(SearchCategory{category->persistentModelID(), category->displayName()});
    return categories;
}

SearchDelta SearchDelta::from(const ChangeSet& changes, const ModelContext& context) {
    SearchDelta delta;
    if (changes.reset) {
        delta.needsSnapshot = true;
        return delta;
    }
    // Whatever list a record arrives in, the index ends up holding its current values if it is
    // live and nothing if it is not.
    for (const auto* list : {&changes.insertedExpenses, &changes.deletedExpenses, &changes.updatedExpenses}) {
        for (const ExpenseRef& expense : *list) {
            if (!expense)
                continue;
            if (expense->isLive())
                delta.addedExpenses.push_back(ExpenseCopy::of(*expense));
            else
                delta.removedExpenses.push_back(expense->persistentModelID());
        }
    }
    if (changes.touchesCategories())
        delta.categories = SearchSnapshot::captureCategories(context);
    return delta;
}

ExpenseRef expenseOf(const ModelContext& context, const SearchHit& hit) {
    const auto& expenses = context.expenses();
    const auto it = std::partition_point(expenses.begin(), expenses.end(), [&](const ExpenseRef& e) {
        return comesBefore(e->date(), e->persistentModelID(), hit.date, hit.id);
    });
    if (it != expenses.end() && (*it)->persistentModelID() == hit.id)
        return *it;
    const auto moved = std::find_if(expenses.begin(), expenses.end(),
                                    [&](const ExpenseRef& e) { return e->persistentModelID() == hit.id; });
    return moved != expenses.end() ? *moved : nullptr;
}

// ---- Queries ----

SearchQuery SearchQuery::parse(std::string_view query, std::string_view languageCode) {
    SearchQuery parsed;
    const std::string trimmed = trimmedWhitespaceAndNewlines(query);
    parsed.foldedText = foldedForSearch(trimmed, languageCode);
    if ((parsed.exactCents = parseAmount(trimmed))) {
        if (allDigits(trimmed))
            parsed.wholeEuros = *parsed.exactCents / 100;
    }
    return parsed;
}

bool SearchQuery::matchesAmount(std::int64_t cents) const {
    if (exactCents && cents == *exactCents)
        return true;
    // Whole euros are at most 1,000,000 here, so the bounds cannot overflow.
    return wholeEuros && cents >= *wholeEuros * 100 && cents <= *wholeEuros * 100 + 99;
}

// ---- The index ----

void SearchIndex::setCategories(const std::vector<SearchCategory>& categories) {
    m_categories.clear();
    m_categories.reserve(categories.size());
    for (const SearchCategory& category : categories)
        m_categories.push_back(
            FoldedCategory{category.id, foldedForSearch(category.displayName, m_languageCode)});
    std::sort(m_categories.begin(), m_categories.end(),
              [](const FoldedCategory& a, const FoldedCategory& b) { return a.id < b.id; });
}

std::shared_ptr<const SearchIndex> SearchIndex::build(const SearchSnapshot& snapshot, std::stop_token stop) {
    SearchIndexBuilder builder(snapshot.languageCode);
    if (!builder.add(snapshot, stop))
        return nullptr;
    return builder.finish(snapshot.categories);
}

SearchIndexBuilder::SearchIndexBuilder(std::string languageCode) : m_index(new SearchIndex) {
    m_index->m_languageCode = std::move(languageCode);
}

SearchIndexBuilder::~SearchIndexBuilder() = default;

bool SearchIndexBuilder::add(const SearchSnapshot& slice, std::stop_token stop) {
    const std::size_t count = slice.size();
    m_index->m_segments.reserve(m_index->m_segments.size() + count / kSegmentSize + 1);
    std::size_t i = 0;
    while (i < count) {
        if (stop.stop_requested())
            return false;
        if (!m_current) {
            m_current = std::make_shared<SearchIndex::Segment>();
            m_current->reserve(kSegmentSize);
        }
        for (; i < count && !m_current->full(); ++i) {
            const SearchSnapshot::Entry& entry = slice.entries[i];
            m_current->append(entry.id, entry.date, entry.cents, entry.categoryID, slice.note(i),
                              m_index->m_languageCode);
        }
        if (m_current->full()) {
            m_current->shrinkToFit();
            m_index->m_segments.push_back(std::move(m_current));
            m_current.reset();
        }
    }
    m_index->m_size += count;
    return !stop.stop_requested();
}

std::shared_ptr<const SearchIndex> SearchIndexBuilder::finish(const std::vector<SearchCategory>& categories) {
    if (m_current && m_current->size() > 0) {
        m_current->shrinkToFit();
        m_index->m_segments.push_back(std::move(m_current));
    }
    m_current.reset();
    m_index->m_segments.shrink_to_fit();
    m_index->setCategories(categories);
    return std::move(m_index);
}

std::shared_ptr<const SearchIndex> SearchIndex::applying(const SearchDelta& delta) const {
    if (delta.needsSnapshot)
        return nullptr;
    std::shared_ptr<SearchIndex> index(new SearchIndex);
    index->m_languageCode = m_languageCode;
    index->m_categories = m_categories;
    if (delta.categories)
        index->setCategories(*delta.categories);

    // An added record replaces any entry of the same identity (a changed expense moves).
    std::vector<PersistentID> dropped = delta.removedExpenses;
    for (const ExpenseCopy& record : delta.addedExpenses)
        dropped.push_back(record.id);
    std::sort(dropped.begin(), dropped.end());
    dropped.erase(std::unique(dropped.begin(), dropped.end()), dropped.end());
    const std::unordered_set<PersistentID> droppedSet =
        dropped.size() > 16 ? std::unordered_set<PersistentID>(dropped.begin(), dropped.end())
                            : std::unordered_set<PersistentID>();
    const auto isDropped = [&](PersistentID id) {
        if (dropped.size() > 16)
            return droppedSet.contains(id);
        return std::find(dropped.begin(), dropped.end(), id) != dropped.end();
    };

    // Of two additions of one identity the later one counts.
    std::vector<ExpenseCopy> added;
    {
        std::unordered_set<PersistentID> seen;
        for (auto it = delta.addedExpenses.rbegin(); it != delta.addedExpenses.rend(); ++it)
            if (seen.insert(it->id).second)
                added.push_back(*it);
    }
    std::stable_sort(added.begin(), added.end(), [](const ExpenseCopy& a, const ExpenseCopy& b) {
        return comesBefore(a.date, a.id, b.date, b.id);
    });

    std::size_t nextAdded = 0;
    index->m_segments.reserve(m_segments.size() + 1);
    for (std::size_t s = 0; s < m_segments.size(); ++s) {
        const Segment& segment = *m_segments[s];
        // The additions that come before the next segment's first entry belong in this one.
        std::size_t addedEnd = added.size();
        if (s + 1 < m_segments.size() && m_segments[s + 1]->size() > 0) {
            const Segment& next = *m_segments[s + 1];
            addedEnd = nextAdded;
            while (addedEnd < added.size() &&
                   comesBefore(added[addedEnd].date, added[addedEnd].id, next.dates[0], next.id(0)))
                ++addedEnd;
        }
        bool touched = addedEnd > nextAdded;
        if (!touched && !dropped.empty())
            for (std::size_t i = 0; i < segment.size() && !touched; ++i)
                touched = isDropped(segment.id(i));
        if (!touched) {
            index->m_segments.push_back(m_segments[s]);
            continue;
        }
        // Merge the kept entries and the additions in list order, splitting what grows too big.
        auto current = std::make_shared<Segment>();
        const auto flush = [&](bool force) {
            if (current->full() || (force && current->size() > 0)) {
                current->shrinkToFit();
                index->m_segments.push_back(std::move(current));
                current = std::make_shared<Segment>();
            }
        };
        std::size_t i = 0;
        while (i < segment.size() || nextAdded < addedEnd) {
            const bool takeAdded =
                nextAdded < addedEnd &&
                (i >= segment.size() ||
                 comesBefore(added[nextAdded].date, added[nextAdded].id, segment.dates[i], segment.id(i)));
            if (takeAdded) {
                current->append(added[nextAdded++], m_languageCode);
            } else {
                if (!isDropped(segment.id(i)))
                    current->append(segment, i);
                ++i;
            }
            flush(false);
        }
        flush(true);
    }
    if (nextAdded < added.size()) {
        // The index was empty: the additions make its segments.
        auto current = std::make_shared<Segment>();
        for (; nextAdded < added.size(); ++nextAdded) {
            current->append(added[nextAdded], m_languageCode);
            if (current->full()) {
                current->shrinkToFit();
                index->m_segments.push_back(std::move(current));
                current = std::make_shared<Segment>();
            }
        }
        if (current->size() > 0) {
            current->shrinkToFit();
            index->m_segments.push_back(std::move(current));
        }
    }
    for (const auto& segment : index->m_segments)
        index->m_size += segment->size();
    return index;
}

std::optional<SearchResults> SearchIndex::search(std::string_view query, std::stop_token stop) const {
    return search(SearchQuery::parse(query, m_languageCode), stop);
}

std::optional<SearchResults> SearchIndex::search(const SearchQuery& query, std::stop_token stop) const {
    SearchResults results;
    if (query.matchesNothing())
        return stop.stop_requested() ? std::nullopt : std::optional<SearchResults>(std::move(results));

    const std::string& needle = query.foldedText;
    std::vector<PersistentID> matchingCategories;
    if (!needle.empty()) {
        for (const FoldedCategory& category : m_categories)
            if (category.folded.find(needle) != std::string::npos)
                matchingCategories.push_back(category.id);
    }
    const bool byAmount = query.exactCents.has_value();
    const bool byCategory = !matchingCategories.empty();
    const auto categoryMatches = [&](PersistentID id) {
        return id != 0 && std::binary_search(matchingCategories.begin(), matchingCategories.end(), id);
    };

    std::vector<std::uint32_t> noteHits;
    std::vector<char> categoryHit;
    for (const auto& segmentRef : m_segments) {
        if (stop.stop_requested())
            return std::nullopt;
        const Segment& segment = *segmentRef;
        // Entries whose note holds the text, ascending: after a hit the scan resumes at the next
        // note, so each entry is found at most once.
        noteHits.clear();
        if (!needle.empty() && needle.size() <= segment.longestNote) {
            const char* base = segment.text.data();
            std::size_t pos = 0;
            while (pos < segment.text.size()) {
                const void* found =
                    ::memmem(base + pos, segment.text.size() - pos, needle.data(), needle.size());
                if (!found)
                    break;
                const auto offset = static_cast<std::size_t>(static_cast<const char*>(found) - base);
                const auto entry = static_cast<std::size_t>(
                    std::upper_bound(segment.noteStarts.begin(), segment.noteStarts.end(), offset) -
                    segment.noteStarts.begin() - 1);
                noteHits.push_back(static_cast<std::uint32_t>(entry));
                pos = segment.noteStarts[entry + 1];
            }
        }
        const auto addHit = [&](std::size_t i) {
            const std::int64_t cents = segment.centsOf(i);
            results.hits.push_back(SearchHit{segment.id(i), segment.dates[i], cents});
            results.totalCents = Money::addCents(results.totalCents, cents);
        };
        if (!byAmount && !byCategory) {
            for (const std::uint32_t i : noteHits)
                addHit(i);
            continue;
        }
        // Which of the segment's few categories match, looked up once rather than per entry.
        categoryHit.clear();
        if (byCategory)
            for (const PersistentID category : segment.categories)
                categoryHit.push_back(categoryMatches(category) ? 1 : 0);
        std::size_t nextNoteHit = 0;
        for (std::size_t i = 0; i < segment.size(); ++i) {
            bool hit = nextNoteHit < noteHits.size() && noteHits[nextNoteHit] == i;
            if (hit)
                ++nextNoteHit;
            else
                hit = (byAmount && query.matchesAmount(segment.centsOf(i))) ||
                      (byCategory && categoryHit[segment.categoryOf[i]] != 0);
            if (hit)
                addHit(i);
        }
    }

    // Month groups: the hits are newest first, so each month is one run.
    bool inMonth = false; // the last group is a placed month, [monthStart, monthEnd)
    Date monthStart;
    Date monthEnd;
    for (std::size_t i = 0; i < results.hits.size(); ++i) {
        if ((i & 0xFFFF) == 0 && stop.stop_requested())
            return std::nullopt;
        const Date date = results.hits[i].date;
        if (inMonth && date >= monthStart && date < monthEnd) {
            ++results.months.back().count;
            continue;
        }
        const auto month = monthOf(date);
        inMonth = month.has_value();
        if (month) {
            monthStart = month->first;
            monthEnd = month->second;
        }
        // A date the calendar cannot place is a month of its own, titled by itself.
        results.months.push_back(SearchMonth{month ? month->first : date, i, 1});
    }
    if (stop.stop_requested())
        return std::nullopt;
    return results;
}

// ---- Cancellation ----

std::stop_token SearchQueue::begin() {
    std::lock_guard lock(m_mutex);
    m_current.request_stop();
    m_current = std::stop_source();
    return m_current.get_token();
}

void SearchQueue::cancel() {
    std::lock_guard lock(m_mutex);
    m_current.request_stop();
}

} // namespace purslet
