#include "Store/ModelContext.h"

#include "Store/BackgroundLoad.h"
#include "Store/ListOrder.h"
#include "Store/StoreDatabase.h"
#include "Store/StoreError.h"

#include <SQLiteCpp/Exception.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

// How the context keeps its records
//
// Every record the context knows carries a few flags:
//   m_live      part of the context now (inserted and not removed);
//   m_stored    in the database as of the last successful save;
//   m_touched   listed in Bookkeeping::touched*, i.e. it may differ from its stored state;
//   m_inList    physically held by the sorted list (maybe dead, until the list is next read);
//   m_inPending inserted, waiting to be merged into the sorted list;
//   m_notice    what the next notification says about it (see Notice).
// A save writes each touched record by comparing m_live with m_stored (and, for stored live
// records, whether saved values were recorded); a rollback sets m_live back to m_stored.
//
// A record stays attached to the context (m_context == this) while the context holds it in a
// list or among its changes; once gone from all of them it is detached, so a handle kept by a
// screen never points at a context that may be destroyed first. Inserting a detached record
// again starts a new life with a new identity.

namespace purslet {
namespace {

enum Notice : std::uint8_t { kNone = 0, kInserted = 1, kDeleted = 2, kUpdated = 3 };

// A new handle to a record known to be held by handles already.
CategoryRef handleOf(Category& category) {
    return category.shared_from_this();
}
ExpenseRef handleOf(Expense& expense) {
    return ExpenseRef(expense);
}

// Below this many changes a list is edited in place (binary search, one move of the tail);
// above it, one pass rebuilds it.
constexpr std::size_t kInPlaceLimit = 16;

} // namespace

struct ModelContext::Bookkeeping {
    PersistentID lastCategoryId = 0;
    PersistentID lastExpenseId = 0;
    std::vector<CategoryRef> touchedCategories;
    std::vector<ExpenseRef> touchedExpenses;
    // Last saved values of stored records changed since; pointers stay valid because every
    // such record is also in touched*.
    std::unordered_map<const Category*, Category::Saved> savedCategories;
    std::unordered_map<const Expense*, Expense::Saved> savedExpenses;
    // Inserted since the list was last read, and removed while held by the list.
    std::vector<CategoryRef> pendingCategories;
    std::vector<ExpenseRef> pendingExpenses;
    std::vector<CategoryRef> departedCategories;
    std::vector<ExpenseRef> departedExpenses;
    int batchDepth = 0; // open Batch objects (a rollback opens one too)
    bool delivering = false;

    std::vector<CategoryRef>& touched(Category*) { return touchedCategories; }
    std::vector<ExpenseRef>& touched(Expense*) { return touchedExpenses; }
    std::vector<CategoryRef>& pending(Category*) { return pendingCategories; }
    std::vector<ExpenseRef>& pending(Expense*) { return pendingExpenses; }
    std::vector<CategoryRef>& departed(Category*) { return departedCategories; }
    std::vector<ExpenseRef>& departed(Expense*) { return departedExpenses; }
};

bool ChangeSet::empty() const {
    return !reset && !loaded && insertedExpenses.empty() && deletedExpenses.empty() &&
           updatedExpenses.empty() && insertedCategories.empty() && deletedCategories.empty() &&
           updatedCategories.empty();
}

bool ChangeSet::sameRecords(const ChangeSet& other) const {
    return insertedExpenses.size() == other.insertedExpenses.size() &&
           deletedExpenses.size() == other.deletedExpenses.size() &&
           updatedExpenses.size() == other.updatedExpenses.size() &&
           insertedCategories.size() == other.insertedCategories.size() &&
           deletedCategories.size() == other.deletedCategories.size() &&
           updatedCategories.size() == other.updatedCategories.size();
}

bool ChangeSet::touchesCategories() const {
    return reset || !insertedCategories.empty() || !deletedCategories.empty() || !updatedCategories.empty();
}

ModelContext::ModelContext(StoreDatabase& database)
    : m_database(database), m_book(std::make_unique<Bookkeeping>()) {}

ModelContext::~ModelContext() {
    // Handles may outlive the store: leave none pointing here.
    auto detach = [this](const auto& records) {
        for (const auto& record : records) {
            if (record->m_context == this)
                startOver(*record);
        }
    };
    detach(m_categories);
    detach(m_expenses);
    detach(m_book->pendingCategories);
    detach(m_book->pendingExpenses);
    detach(m_book->touchedCategories);
    detach(m_book->touchedExpenses);
    detach(m_pending.insertedCategories);
    detach(m_pending.updatedCategories);
    detach(m_pending.deletedCategories);
    detach(m_pending.insertedExpenses);
    detach(m_pending.updatedExpenses);
    detach(m_pending.deletedExpenses);
}

// ---- generic bookkeeping

// Leaves a record as if it had never been inserted, apart from its identity.
template <class Record> void ModelContext::startOver(Record& record) {
    record.m_context = nullptr;
    record.m_live = record.m_stored = record.m_touched = record.m_inList = record.m_inPending = false;
    record.m_notice = kNone;
}

template <class Record> void ModelContext::touch(Record& record) {
    if (record.m_touched)
        return;
    record.m_touched = true;
    m_book->touched(&record).push_back(handleOf(record));
}

template <class Record> void ModelContext::noteInserted(Record& record) {
    if constexpr (std::is_same_v<Record, Category>) {
        if (record.m_notice == kNone) {
            record.m_notice = kInserted;
            m_pending.insertedCategories.push_back(handleOf(record));
        } else if (record.m_notice == kDeleted) {
            record.m_notice = kUpdated;
            m_pending.updatedCategories.push_back(handleOf(record));
        }
    } else {
        if (record.m_notice == kNone) {
            record.m_notice = kInserted;
            m_pending.insertedExpenses.push_back(handleOf(record));
        } else if (record.m_notice == kDeleted) {
            record.m_notice = kUpdated;
            m_pending.updatedExpenses.push_back(handleOf(record));
        }
    }
}

template <class Record> void ModelContext::noteDeleted(Record& record) {
    if (record.m_notice == kInserted) {
        record.m_notice = kNone; // observers never heard of it
        return;
    }
    if (record.m_notice == kDeleted)
        return;
    record.m_notice = kDeleted;
    if constexpr (std::is_same_v<Record, Category>)
        m_pending.deletedCategories.push_back(handleOf(record));
    else
        m_pending.deletedExpenses.push_back(handleOf(record));
}

template <class Record> void ModelContext::noteUpdated(Record& record) {
    if (record.m_notice != kNone)
        return; // an inserted record is reported as inserted, with its current values
    record.m_notice = kUpdated;
    if constexpr (std::is_same_v<Record, Category>)
        m_pending.updatedCategories.push_back(handleOf(record));
    else
        m_pending.updatedExpenses.push_back(handleOf(record));
}

// The record has become live: the list shows it now, or at the end of the batch.
template <class Record> void ModelContext::enterList(Record& record) {
    if constexpr (std::is_same_v<Record, Category>)
        m_categoriesUnsettled = true;
    else
        m_expensesUnsettled = true;
    if (record.m_inList || record.m_inPending)
        return; // still in place (removed and revived within a batch)
    record.m_inPending = true;
    m_book->pending(&record).push_back(handleOf(record));
    settleUnlessBatched();
}

// The record is no longer live: the list drops it now, or at the end of the batch.
template <class Record> void ModelContext::leaveList(Record& record) {
    if constexpr (std::is_same_v<Record, Category>)
        m_categoriesUnsettled = true;
    else
        m_expensesUnsettled = true;
    if (record.m_inList)
        m_book->departed(&record).push_back(handleOf(record));
    settleUnlessBatched();
}

template <class Record> void ModelContext::detachIfGone(Record& record) const {
    if (!record.m_live && !record.m_touched && !record.m_inList && !record.m_inPending)
        record.m_context = nullptr;
}

template <class List, class Handle, class Before>
void ModelContext::settle(List& list, std::vector<Handle>& pending, std::vector<Handle>& departed,
                          Before before) {
    // Drop removed records. The list is always in order (a date change moves its record at once),
    // so a few are found by binary search.
    bool dropped = false;
    if (departed.size() <= kInPlaceLimit) {
        for (const auto& record : departed) {
            if (record->m_live || !record->m_inList)
                continue;
            auto at = std::lower_bound(list.begin(), list.end(), record, before);
            if (at != list.end() && *at == record) {
                record->m_inList = false;
                list.erase(at);
            }
        }
    } else {
        dropped = true;
    }
    std::vector<Handle> gone = std::move(departed);
    departed.clear();
    if (dropped) {
        erase_if(list, [](const Handle& record) { // std::erase_if, or the expense list's own
            if (record->m_live)
                return false;
            record->m_inList = false;
            return true;
        });
    }

    // Merge inserted records.
    std::vector<Handle> incoming;
    incoming.reserve(pending.size());
    for (auto& record : pending) {
        record->m_inPending = false;
        if (record->m_live) {
            record->m_inList = true;
            incoming.push_back(std::move(record));
        } else {
            gone.push_back(std::move(record));
        }
    }
    pending.clear();
    if (incoming.size() <= kInPlaceLimit) {
        for (auto& record : incoming)
            list.insert(std::upper_bound(list.begin(), list.end(), record, before), std::move(record));
    } else {
        // Inserted in list order already (a restored backup is written newest first): no sort.
        if (!std::is_sorted(incoming.begin(), incoming.end(), before))
            std::sort(incoming.begin(), incoming.end(), before);
        if (list.empty()) {
            list.swap(incoming); // everything was replaced (a restore)
        } else {
            std::vector<Handle> merged;
            merged.reserve(list.size() + incoming.size());
            std::merge(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()),
                       std::make_move_iterator(incoming.begin()), std::make_move_iterator(incoming.end()),
                       std::back_inserter(merged), before);
            list.swap(merged);
        }
    }

    for (const auto& record : gone)
        detachIfGone(*record);
}

void ModelContext::settleLists() {
    if (m_categoriesUnsettled) {
        m_categoriesUnsettled = false;
        settle(m_categories, m_book->pendingCategories, m_book->departedCategories, CategoryBefore{});
    }
    if (m_expensesUnsettled) {
        m_expensesUnsettled = false;
        // A large removal leaves detached records behind in the list; drop them all at once.
        settle(m_expenses, m_book->pendingExpenses, m_book->departedExpenses, ExpenseBefore{});
    }
}

void ModelContext::settleUnlessBatched() {
    if (m_book->batchDepth == 0)
        settleLists();
}

ModelContext::Batch::Batch(ModelContext& context) : m_context(context) {
    m_context.checkThread();
    ++m_context.m_book->batchDepth;
}

ModelContext::Batch::~Batch() {
    if (--m_context.m_book->batchDepth == 0)
        m_context.settleLists();
}

void ModelContext::checkThread() const {
    assert(std::this_thread::get_id() == m_thread &&
           "the store and its records are used on the thread that opened it only");
}

// The next row id after `last`. Past the largest possible id there is no next one: take the
// smallest id no record of this type holds (the stored ones are all held, live or removed).
template <class Record> PersistentID ModelContext::newIdentity(PersistentID& last) {
    if (last < std::numeric_limits<PersistentID>::max()) {
        last = std::max<PersistentID>(last, 0) + 1; // ids start at 1; 0 means "not inserted"
        return last;
    }
    if constexpr (std::is_same_v<Record, Expense>)
        completeLoad(); // a free id must be free among the rows not loaded yet too
    std::vector<PersistentID> taken;
    auto collect = [&](const auto& records) {
        for (const auto& record : records)
            taken.push_back(record->m_id);
    };
    if constexpr (std::is_same_v<Record, Category>) {
        collect(m_categories);
        collect(m_book->pendingCategories);
        collect(m_book->touchedCategories);
    } else {
        collect(m_expenses);
        collect(m_book->pendingExpenses);
        collect(m_book->touchedExpenses);
    }
    std::sort(taken.begin(), taken.end());
    PersistentID candidate = 1;
    for (const PersistentID id : taken) {
        if (id > candidate)
            break;
        if (id == candidate)
            ++candidate;
    }
    if (candidate == std::numeric_limits<PersistentID>::max() &&
        std::binary_search(taken.begin(), taken.end(), candidate))
        throw std::overflow_error("every record identity is taken");
    return candidate;
}

// ---- loading

void ModelContext::load(const std::optional<LoadWindow>& window) {
    auto rows = m_database.readCategories();
    std::vector<std::pair<PersistentID, CategoryRef>> byId;
    byId.reserve(rows.size());
    m_categories.reserve(rows.size());
    for (auto& row : rows) {
        auto category =
            std::make_shared<Category>(std::move(row.name), std::move(row.emoji), std::move(row.colorHex),
                                       row.sortOrder, Date(row.createdAt), std::move(row.localizationKey));
        category->m_id = row.id;
        category->m_context = this;
        category->m_live = category->m_stored = category->m_inList = true;
        m_book->lastCategoryId = std::max(m_book->lastCategoryId, row.id);
        byId.emplace_back(row.id, category);
        m_categories.push_back(std::move(category));
    }
    std::sort(m_categories.begin(), m_categories.end(), CategoryBefore{});
    std::sort(byId.begin(), byId.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    struct Key {
        double date;
        std::size_t index;
    };
    // The records go straight into the list in row order and are put in list order in place
    // at the end: at a million records every extra list-sized buffer is memory touched for the
    // first time, which costs more than the work done in it.
    std::vector<Key> keys;
    // A window is read first only where a second connection may read while this one writes.
    std::size_t total = 0;
    PersistentID highest = 0;
    if (window && m_database.allowsConcurrentReaders()) {
        highest = m_database.highestExpenseId();
        total = m_database.expenseCount();
        try {
            m_loader = std::make_unique<BackgroundLoad>(m_database.path(), window->nearFrom, window->from,
                                                        window->to, highest);
        } catch (const SQLite::Exception&) {
            m_loader.reset(); // read it all now instead
        }
    }
    if (m_loader) {
        // Room for the rest, so merging it never moves the list to a larger buffer. Pages are
        // touched only as the rest comes in.
        m_expenses.reserve(std::min<std::size_t>(total, std::size_t{1} << 24));
    } else {
        const std::size_t expected = m_database.expenseCountEstimate();
        m_expenses.reserve(expected);
        keys.reserve(expected);
    }
    const std::pair<PersistentID, CategoryRef>* lastHit = nullptr;
    PersistentID lastId = 0;
    auto visit = [&](PersistentID id, double amount, std::optional<std::int64_t> cents, double date,
                     const char* note, std::size_t noteLength, double createdAt, PersistentID categoryId) {
        auto expense =
            makeExpense(Expense::LegacyTag{}, amount, cents, Date(date),
                        note ? std::string_view(note, noteLength) : std::string_view(), Date(createdAt));
        expense->m_id = id;
        expense->m_context = this;
        expense->m_live = expense->m_stored = expense->m_inList = true;
        if (categoryId != 0) {
            if (!lastHit || lastHit->first != categoryId) {
                auto found =
                    std::lower_bound(byId.begin(), byId.end(), categoryId,
                                     [](const auto& entry, PersistentID key) { return entry.first < key; });
                lastHit = (found != byId.end() && found->first == categoryId) ? &*found : nullptr;
            }
            if (lastHit) { // a dangling reference (foreign keys were off) reads as uncategorised
                expense->m_category = lastHit->second;
                ++lastHit->second->m_expenseCount;
            }
        }
        lastId = id;
        keys.push_back({dateKey(Date(date)), m_expenses.size()});
        m_expenses.push_back(std::move(expense));
    };
    if (m_loader) {
        m_database.readExpenses(window->from, window->to, visit);
        m_book->lastExpenseId = highest;
        m_window = window;
        m_unloaded = total > m_expenses.size() ? total - m_expenses.size() : 0;
        for (const auto& [id, category] : byId)
            m_windowCounts.emplace_back(id, category->m_expenseCount);
        if (m_unloaded == 0) {
            m_loader.reset();
            m_window.reset();
        }
    } else {
        m_database.readExpenses(visit);
        m_book->lastExpenseId = lastId; // rows arrive in id order
    }

    // List order: newest first, equal dates by id. Rows come in id order, and since expenses are
    // mostly entered when they happen their dates mostly rise (or, after a restore from a list
    // written newest first, fall): that run is already in list order, or reversed. Only the
    // records that break it (booked on another day) are sorted, then merged.
    const auto before = [](const Key& a, const Key& b) {
        if (a.date != b.date)
            return a.date > b.date;
        return a.index < b.index;
    };
    const bool rising = keys.empty() || !(keys.front().date > keys.back().date);
    const auto follows = [&](const Key& previous, const Key& key) {
        return rising ? before(key, previous) : before(previous, key);
    };
    // The run is kept in place at the front of `keys`: it never grows faster than the reading.
    std::vector<Key> others;
    std::size_t runEnd = 0;
    constexpr std::size_t kAhead = 4; // entries dated ahead, in a row, that may not block the run
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Key key = keys[i];
        std::size_t blocking = 0;
        while (blocking < runEnd && blocking <= kAhead && !follows(keys[runEnd - 1 - blocking], key))
            ++blocking;
        if (blocking == 0) {
            keys[runEnd++] = key;
        } else if (blocking <= kAhead) {
            // The last few were out of place (dated ahead), not this one.
            const auto last = keys.begin() + static_cast<std::ptrdiff_t>(runEnd);
            others.insert(others.end(), last - static_cast<std::ptrdiff_t>(blocking), last);
            runEnd -= blocking;
            keys[runEnd++] = key;
        } else {
            others.push_back(key);
        }
    }
    const auto runLast = keys.begin() + static_cast<std::ptrdiff_t>(runEnd);
    if (others.size() > keys.size() / 4) {
        // Not entered in date order (an entry dated far ahead blocks the run, or an import):
        // sort them all.
        std::copy(others.begin(), others.end(), runLast);
        std::sort(keys.begin(), keys.end(), before);
    } else {
        if (rising)
            std::reverse(keys.begin(), runLast);
        std::sort(others.begin(), others.end(), before);
        std::copy(others.begin(), others.end(), runLast);
        std::inplace_merge(keys.begin(), runLast, keys.end(), before);
    }

    // Position p takes the record read at keys[p].index: follow each cycle of that permutation,
    // marking the positions done.
    constexpr std::size_t kPlaced = std::numeric_limits<std::size_t>::max();
    for (std::size_t start = 0; start < keys.size(); ++start) {
        if (keys[start].index == kPlaced)
            continue;
        if (keys[start].index == start) {
            keys[start].index = kPlaced;
            continue;
        }
        ExpenseRef held = std::move(m_expenses[start]);
        std::size_t at = start;
        while (true) {
            const std::size_t from = keys[at].index;
            keys[at].index = kPlaced;
            if (from == start) {
                m_expenses[at] = std::move(held);
                break;
            }
            m_expenses[at] = std::move(m_expenses[from]);
            at = from;
        }
    }
}

// ---- the background load

std::size_t ModelContext::expenseCount() const {
    const auto live = [](const ExpenseRef& e) { return e->m_live; };
    if (m_book->batchDepth == 0 && !m_expensesUnsettled)
        return m_expenses.size() + m_unloaded; // settled: the list holds the live ones only
    return static_cast<std::size_t>(std::count_if(m_expenses.begin(), m_expenses.end(), live)) +
           static_cast<std::size_t>(
               std::count_if(m_book->pendingExpenses.begin(), m_book->pendingExpenses.end(), live)) +
           m_unloaded;
}

bool ModelContext::hasRowsToMerge() const {
    return !m_rest.empty() || (m_loader && m_loader->isReady());
}

bool ModelContext::isFullyLoaded() const {
    return !m_loader && m_rest.empty();
}

bool ModelContext::isLoaded(Date from, Date to) const {
    if (isFullyLoaded())
        return true;
    return m_window && dateKey(m_window->from) <= dateKey(from) && dateKey(to) <= dateKey(m_window->to);
}

void ModelContext::startBackgroundLoad(std::function<void()> ready) {
    checkThread();
    if (!m_loader) {
        if (ready && !isFullyLoaded())
            ready(); // the rows are here already: merge them
        return;
    }
    m_loader->setWakeup(std::move(ready));
    if (m_loader)
        m_loader->start();
}

void ModelContext::failLoad(const StoreError& error) {
    m_loadError = error;
    m_loader.reset();
    std::vector<ExpenseRow>().swap(m_rest);
    m_restMerged = 0;
    // Nothing more comes: the counts say what the lists hold.
    m_unloaded = 0;
    for (const auto& category : m_categories)
        category->m_unloadedCount = 0;
    for (const auto& category : m_book->touchedCategories)
        category->m_unloadedCount = 0;
    m_window.reset();
    // Nothing more is to come: lists waiting for the rest are as complete as they will be.
    m_pending.loaded = true;
}

void ModelContext::takeLoadedPart() {
    BackgroundLoad::Part part;
    try {
        part = m_loader->take();
    } catch (const StoreError& error) {
        failLoad(error);
        return;
    }
    if (part.last)
        m_loader.reset();
    if (!part.counts.empty()) {
        // Stored rows per category at open, less those read then; the rest arrive with the rows.
        auto categories = m_categories;
        categories.insert(categories.end(), m_book->touchedCategories.begin(),
                          m_book->touchedCategories.end());
        for (const auto& category : categories) {
            auto byId = [](const auto& entry, PersistentID key) { return entry.first < key; };
            auto stored = std::lower_bound(part.counts.begin(), part.counts.end(), category->m_id, byId);
            if (stored == part.counts.end() || stored->first != category->m_id)
                continue;
            std::size_t read = 0;
            auto early = std::lower_bound(m_windowCounts.begin(), m_windowCounts.end(), category->m_id, byId);
            if (early != m_windowCounts.end() && early->first == category->m_id)
                read = early->second;
            category->m_unloadedCount = stored->second > read ? stored->second - read : 0;
        }
        std::vector<std::pair<PersistentID, std::size_t>>().swap(m_windowCounts);
        m_pending.loaded = true;
    }
    m_rest = std::move(part.rows);
    m_restMerged = 0;
    // The first part brings the counts alone: the earlier months are in once the next part (their
    // rows) is merged. Counts are empty only when no expense is stored, with nothing to wait for.
    m_restIsNear = !part.last && part.counts.empty();
    if (m_rest.empty())
        finishPart();
}

// Makes records of the next `count` read rows and merges them into the list: the rows come in
// list order, so one merge from the back moves only the records listed after the first of them
// (the records of the first read window, for rows dated before it).
void ModelContext::mergeRows(std::size_t count) {
    count = std::min(count, m_rest.size() - m_restMerged);
    if (count == 0)
        return;
    // Categories by id: the live ones, and those deleted but not saved yet (a rollback revives
    // them, and their expenses must point at them again).
    std::vector<std::pair<PersistentID, Category*>> byId;
    auto add = [&](const std::vector<CategoryRef>& categories) {
        for (const auto& category : categories) {
            if (category->m_live || category->m_stored)
                byId.emplace_back(category->m_id, category.get());
        }
    };
    add(m_categories);
    add(m_book->touchedCategories);
    std::sort(byId.begin(), byId.end());
    byId.erase(std::unique(byId.begin(), byId.end()), byId.end());

    std::vector<ExpenseRef> incoming;
    incoming.reserve(count);
    const auto first = m_rest.begin() + static_cast<std::ptrdiff_t>(m_restMerged);
    for (auto row = first; row != first + static_cast<std::ptrdiff_t>(count); ++row) {
        auto expense =
            makeExpense(Expense::LegacyTag{}, row->amount,
                        row->hasAmountCents ? std::optional<std::int64_t>(row->amountCents) : std::nullopt,
                        Date(row->date), std::move(row->note), Date(row->createdAt));
        expense->m_id = row->id;
        expense->m_context = this;
        expense->m_live = expense->m_stored = expense->m_inList = true;
        if (row->category != 0) {
            auto found =
                std::lower_bound(byId.begin(), byId.end(), row->category,
                                 [](const auto& entry, PersistentID key) { return entry.first < key; });
            if (found != byId.end() && found->first == row->category) {
                Category& category = *found->second;
                if (category.m_unloadedCount > 0)
                    --category.m_unloadedCount;
                CategoryRef held = category.shared_from_this();
                if (category.m_live) {
                    expense->m_category = std::move(held);
                    ++category.m_expenseCount;
                } else {
                    // Deleted since the launch, unsaved: cleared as the delete cleared the others.
                    m_book->savedExpenses.emplace(
                        expense.get(), Expense::Saved{expense->m_amount, expense->amountCents(),
                                                      expense->m_date, std::nullopt, std::move(held)});
                    touch(*expense);
                }
            }
        }
        incoming.push_back(std::move(expense));
    }
    m_restMerged += count;
    m_unloaded = m_unloaded > count ? m_unloaded - count : 0;

    const ExpenseBefore before;
    std::size_t listed = m_expenses.size();
    std::size_t taken = incoming.size();
    m_expenses.resize(listed + taken);
    std::size_t write = listed + taken;
    while (taken > 0) {
        if (listed > 0 && before(incoming[taken - 1], m_expenses[listed - 1]))
            m_expenses[--write] = std::move(m_expenses[--listed]);
        else
            m_expenses[--write] = std::move(incoming[--taken]);
    }

    m_pending.loaded = true;
    if (m_restMerged == m_rest.size())
        finishPart();
}

void ModelContext::finishPart() {
    std::vector<ExpenseRow>().swap(m_rest); // its capacity too: the rows of a whole store
    m_restMerged = 0;
    if (m_window && m_restIsNear)
        m_window->from = m_window->nearFrom;
    m_restIsNear = false;
    if (!m_loader) {
        m_unloaded = 0;
        m_window.reset();
    }
    m_pending.loaded = true;
}

void ModelContext::completeLoad() {
    checkThread();
    while (true) {
        mergeRows(m_rest.size());
        if (!m_loader)
            break;
        takeLoadedPart();
    }
}

bool ModelContext::mergeLoaded(std::chrono::microseconds budget) {
    checkThread();
    constexpr std::size_t kSlice = 2048;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    do {
        if (m_rest.empty()) {
            if (!m_loader || !m_loader->isReady())
                break;
            takeLoadedPart();
        }
        mergeRows(kSlice);
    } while (std::chrono::steady_clock::now() < deadline);
    processPendingChanges();
    return isFullyLoaded();
}

void ModelContext::finishLoading() {
    completeLoad();
    processPendingChanges();
}

// ---- changes

void ModelContext::insert(const CategoryRef& listed) {
    checkThread();
    // The caller's handle may be an entry of a list this edits.
    const CategoryRef category = listed;
    if (!category)
        return;
    if (category->m_context && category->m_context != this)
        throw std::invalid_argument("the category belongs to another store");
    if (category->m_live)
        return;
    if (!category->m_context) { // a new life, with a new identity
        const PersistentID id = newIdentity<Category>(m_book->lastCategoryId);
        startOver(*category);
        category->m_context = this;
        category->m_id = id;
    }
    category->m_live = true;
    touch(*category);
    enterList(*category);
    noteInserted(*category);
}

void ModelContext::insert(const ExpenseRef& listed) {
    checkThread();
    // The caller's handle may be an entry of a list this edits.
    const ExpenseRef expense = listed;
    if (!expense)
        return;
    if (expense->m_context && expense->m_context != this)
        throw std::invalid_argument("the expense belongs to another store");
    if (expense->m_live)
        return;
    if (!expense->m_context) { // a new life, with a new identity
        const PersistentID id = newIdentity<Expense>(m_book->lastExpenseId);
        startOver(*expense);
        expense->m_context = this;
        expense->m_id = id;
    }
    const auto& category = expense->m_category;
    if (category && !(category->m_live && category->m_context == this)) {
        expenseWillChange(*expense); // a revived stored expense remembers its old link
        expense->m_category.reset();
    }
    expense->m_live = true;
    if (expense->m_category)
        ++expense->m_category->m_expenseCount;
    touch(*expense);
    enterList(*expense);
    noteInserted(*expense);
}

void ModelContext::clearCategory(Expense& expense) {
    expenseWillChange(expense);
    if (expense.m_live)
        --expense.m_category->m_expenseCount;
    expense.m_category.reset();
}

void ModelContext::remove(const CategoryRef& listed) {
    checkThread();
    // The caller's handle may be an entry of the very list this edits.
    const CategoryRef category = listed;
    if (!category || category->m_context != this || !category->m_live)
        return;
    // The nullify rule. The count says how many live expenses still point here, so the scan
    // stops early and is skipped when there are none (e.g. after deleting all expenses).
    auto clearIn = [&](const auto& expenses) {
        for (const auto& expense : expenses) {
            if (category->m_expenseCount == 0)
                return;
            if (expense->m_live && expense->m_category == category)
                clearCategory(*expense);
        }
    };
    clearIn(m_expenses);
    clearIn(m_book->pendingExpenses);
    category->m_live = false;
    touch(*category);
    leaveList(*category);
    noteDeleted(*category);
}

void ModelContext::remove(const ExpenseRef& listed) {
    checkThread();
    // The caller's handle may be an entry of the very list this edits.
    const ExpenseRef expense = listed;
    if (!expense || expense->m_context != this || !expense->m_live)
        return;
    expense->m_live = false;
    if (expense->m_category)
        --expense->m_category->m_expenseCount;
    touch(*expense);
    leaveList(*expense);
    noteDeleted(*expense);
}

void ModelContext::categoryWillChange(Category& category) {
    checkThread();
    if (!category.m_live && !category.m_stored)
        return; // not part of the store (an inserted record that was removed again)
    if (category.m_stored && !m_book->savedCategories.contains(&category)) {
        m_book->savedCategories.emplace(&category,
                                        Category::Saved{category.m_name, category.m_emoji,
                                                        category.m_colorHex, category.m_localizationKey});
    }
    touch(category);
    if (category.m_live)
        noteUpdated(category);
}

void ModelContext::expenseWillChange(Expense& expense) {
    checkThread();
    if (!expense.m_live && !expense.m_stored)
        return;
    if (expense.m_stored && !m_book->savedExpenses.contains(&expense)) {
        m_book->savedExpenses.emplace(&expense,
                                      Expense::Saved{expense.m_amount, expense.amountCents(), expense.m_date,
                                                     std::nullopt, expense.m_category});
    }
    touch(expense);
    if (expense.m_live)
        noteUpdated(expense);
}

// The note is kept apart from the other saved values: only an edit of the note pays for a copy
// of it (clearing a deleted category on many expenses does not).
void ModelContext::noteWillChange(Expense& expense) {
    expenseWillChange(expense);
    if (auto saved = m_book->savedExpenses.find(&expense); saved != m_book->savedExpenses.end()) {
        if (!saved->second.note)
            saved->second.note = std::string(expense.m_note.view());
    }
}

void ModelContext::changeCategory(Expense& expense, CategoryRef category) {
    checkThread();
    if (category && !(category->m_live && category->m_context == this))
        throw std::invalid_argument("the category is not part of this store");
    expenseWillChange(expense);
    if (expense.m_live) {
        if (expense.m_category)
            --expense.m_category->m_expenseCount;
        if (category)
            ++category->m_expenseCount;
    }
    expense.m_category = std::move(category);
}

// Gives the expense its new date and keeps the list in order: the record moves from its place
// to the new one, and only the records between shift by one.
void ModelContext::moveExpense(Expense& expense, Date date) {
    checkThread();
    if (!expense.m_inList) {
        expense.m_date = date; // merged into the list at its new place when the batch ends
        return;
    }
    const ExpenseRef record(expense);
    const ExpenseBefore before;
    auto at = std::lower_bound(m_expenses.begin(), m_expenses.end(), record, before);
    assert(at != m_expenses.end() && *at == record);
    expense.m_date = date;
    if (at != m_expenses.begin() && before(record, *(at - 1))) {
        auto to = std::partition_point(m_expenses.begin(), at,
                                       [&](const ExpenseRef& e) { return before(e, record); });
        std::rotate(to, at, at + 1);
    } else if (at + 1 != m_expenses.end() && before(*(at + 1), record)) {
        auto to = std::partition_point(at + 1, m_expenses.end(),
                                       [&](const ExpenseRef& e) { return before(e, record); });
        std::rotate(at, at + 1, to);
    }
}

bool ModelContext::hasChanges() const {
    auto differs = [](const auto& record, bool hasSaved) {
        return record->m_live != record->m_stored || (record->m_live && hasSaved);
    };
    for (const auto& category : m_book->touchedCategories) {
        if (differs(category, m_book->savedCategories.contains(category.get())))
            return true;
    }
    for (const auto& expense : m_book->touchedExpenses) {
        if (differs(expense, m_book->savedExpenses.contains(expense.get())))
            return true;
    }
    return false;
}

void ModelContext::save() { save(StoreWrite{}); }

void ModelContext::save(const StoreWrite& alsoWrite) {
    checkThread();
    if (m_loadError) {
        // Part of the store is unreadable: it is not written again.
        settleLists();
        processPendingChanges();
        throw StoreError(StoreError::Kind::saveFailed, StoreError::Cause::damaged, m_loadError->detail());
    }
    if (writesLeased() && (hasChanges() || alsoWrite)) {
        // The file is being written on another connection; whatever is written here now
        // would be lost or would mix with what that connection writes.
        settleLists();
        processPendingChanges();
        throw StoreError(StoreError::Kind::saveFailed, StoreError::Cause::inUse,
                         "the store is being written elsewhere");
    }
    try {
        if (hasChanges() || alsoWrite) {
            auto& book = *m_book;
            StoreDatabase::WriteTransaction transaction(m_database);
            std::vector<PersistentID> deletedExpenses;
            for (const auto& expense : book.touchedExpenses) {
                if (expense->m_stored && !expense->m_live)
                    deletedExpenses.push_back(expense->m_id);
            }
            m_database.deleteExpenses(deletedExpenses);
            for (const auto& category : book.touchedCategories) {
                if (category->m_stored && !category->m_live)
                    m_database.deleteCategory(category->m_id);
            }
            for (const auto& category : book.touchedCategories) {
                if (!category->m_stored && category->m_live)
                    m_database.insertCategory(*category);
                else if (category->m_stored && category->m_live &&
                         book.savedCategories.contains(category.get()))
                    m_database.updateCategory(*category);
            }
            for (const auto& expense : book.touchedExpenses) {
                if (!expense->m_stored && expense->m_live)
                    m_database.insertExpense(*expense);
                else if (expense->m_stored && expense->m_live && book.savedExpenses.contains(expense.get()))
                    m_database.updateExpense(*expense);
            }
            if (alsoWrite)
                alsoWrite(m_database.connection());
            transaction.commit();
        }
    } catch (const SQLite::Exception& error) {
        StoreError failure = m_database.saveError(error);
        settleLists();
        processPendingChanges();
        throw failure;
    } catch (...) {
        settleLists();
        processPendingChanges();
        throw;
    }
    commitSaved();
    settleLists();
    processPendingChanges();
}

std::optional<StoreError> ModelContext::trySave() { return trySave(StoreWrite{}); }

std::optional<StoreError> ModelContext::trySave(const StoreWrite& alsoWrite) {
    try {
        save(alsoWrite);
    } catch (const StoreError& error) {
        return error;
    }
    return std::nullopt;
}

void ModelContext::read(const std::function<void(SQLite::Database&)>& query) {
    checkThread();
    try {
        query(m_database.connection());
    } catch (const SQLite::Exception& error) {
        throw m_database.saveError(error);
    }
}

void ModelContext::commitSaved() {
    auto& book = *m_book;
    auto commit = [this](const auto& records) {
        for (const auto& record : records) {
            record->m_stored = record->m_live;
            record->m_touched = false;
            detachIfGone(*record);
        }
    };
    commit(book.touchedCategories);
    commit(book.touchedExpenses);
    book.touchedCategories.clear();
    book.touchedExpenses.clear();
    book.savedCategories.clear();
    book.savedExpenses.clear();
}

void ModelContext::rollback() {
    checkThread();
    auto& book = *m_book;
    // Every record whose membership changes back is merged into the lists in one pass.
    std::optional<Batch> batch(std::in_place, *this);
    for (const auto& category : book.touchedCategories) {
        if (auto saved = book.savedCategories.find(category.get()); saved != book.savedCategories.end()) {
            category->m_name = std::move(saved->second.name);
            category->m_emoji = std::move(saved->second.emoji);
            category->m_colorHex = std::move(saved->second.colorHex);
            category->m_localizationKey = std::move(saved->second.localizationKey);
        }
        const bool wasLive = category->m_live;
        category->m_live = category->m_stored;
        if (category->m_live && !wasLive)
            enterList(*category);
        else if (!category->m_live && wasLive)
            leaveList(*category);
    }
    for (const auto& expense : book.touchedExpenses) {
        if (expense->m_live && expense->m_category)
            --expense->m_category->m_expenseCount;
        if (auto saved = book.savedExpenses.find(expense.get()); saved != book.savedExpenses.end()) {
            Expense::Saved& values = saved->second;
            expense->m_amount = values.amount;
            expense->m_amountCents = values.amountCents.value_or(0);
            expense->m_hasAmountCents = values.amountCents.has_value();
            if (values.note)
                expense->m_note = CompactString(*values.note);
            expense->m_category = std::move(values.category);
            if (expense->m_date != values.date)
                moveExpense(*expense, values.date);
        }
        const bool wasLive = expense->m_live;
        expense->m_live = expense->m_stored;
        if (expense->m_live && expense->m_category)
            ++expense->m_category->m_expenseCount;
        if (expense->m_live && !wasLive)
            enterList(*expense);
        else if (!expense->m_live && wasLive)
            leaveList(*expense);
    }
    auto finish = [this](const auto& records) {
        for (const auto& record : records) {
            record->m_touched = false;
            detachIfGone(*record);
        }
    };
    finish(book.touchedCategories);
    finish(book.touchedExpenses);
    book.touchedCategories.clear();
    book.touchedExpenses.clear();
    book.savedCategories.clear();
    book.savedExpenses.clear();
    batch.reset();

    auto forget = [](auto& candidates) {
        for (const auto& record : candidates)
            record->m_notice = kNone;
        candidates.clear();
    };
    forget(m_pending.insertedExpenses);
    forget(m_pending.deletedExpenses);
    forget(m_pending.updatedExpenses);
    forget(m_pending.insertedCategories);
    forget(m_pending.deletedCategories);
    forget(m_pending.updatedCategories);
    m_pending.reset = true;
    settleLists();
    processPendingChanges();
}

// ---- for the writers on another connection

std::optional<StoreWriteLease> ModelContext::leaseWrites() {
    checkThread();
    if (m_database.isInMemory() || m_loadError || writesLeased())
        return std::nullopt;
    m_writesLeased->store(true, std::memory_order_release);
    return StoreWriteLease(m_writesLeased);
}

PersistentID& ModelContext::lastIdentity(const Category*) {
    return m_book->lastCategoryId;
}

PersistentID& ModelContext::lastIdentity(const Expense*) {
    return m_book->lastExpenseId;
}

void ModelContext::forgetUnsaved() {
    auto& book = *m_book;
    settleLists();
    auto forget = [](auto& records) {
        for (const auto& record : records)
            record->m_touched = false;
        records.clear();
    };
    forget(book.touchedCategories);
    forget(book.touchedExpenses);
    book.savedCategories.clear();
    book.savedExpenses.clear();
    auto forgetNotices = [](auto& candidates) {
        for (const auto& record : candidates)
            record->m_notice = kNone;
        candidates.clear();
    };
    forgetNotices(m_pending.insertedExpenses);
    forgetNotices(m_pending.deletedExpenses);
    forgetNotices(m_pending.updatedExpenses);
    forgetNotices(m_pending.insertedCategories);
    forgetNotices(m_pending.deletedCategories);
    forgetNotices(m_pending.updatedCategories);
}

void ModelContext::adoptStored(const CategoryRef& category) {
    checkThread();
    category->m_context = this;
    category->m_live = category->m_stored = true;
    category->m_expenseCount = 0;
    enterList(*category);
    noteInserted(*category);
}

void ModelContext::adoptStored(const ExpenseRef& expense) {
    checkThread();
    expense->m_context = this;
    expense->m_live = expense->m_stored = true;
    const auto& category = expense->m_category;
    if (category && !(category->m_live && category->m_context == this)) {
        // Its category was removed meanwhile: the link goes, and the next save writes that.
        expenseWillChange(*expense);
        expense->m_category.reset();
    }
    if (expense->m_category)
        ++expense->m_category->m_expenseCount;
    enterList(*expense);
    noteInserted(*expense);
}

void ModelContext::detach(Category& category) {
    startOver(category);
}

void ModelContext::detach(Expense& expense) {
    startOver(expense);
}

// ---- lists and notifications

std::span<const ExpenseRef> ModelContext::expenses(Date from, Date to) const {
    const auto& list = m_expenses;
    const double lower = dateKey(from);
    const double upper = dateKey(to);
    auto first = std::partition_point(list.begin(), list.end(),
                                      [&](const ExpenseRef& e) { return dateKey(e->date()) >= upper; });
    auto last = std::partition_point(first, list.end(),
                                     [&](const ExpenseRef& e) { return dateKey(e->date()) >= lower; });
    return {first, last};
}

void ModelContext::addObserver(ContextObserver* observer) {
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void ModelContext::removeObserver(ContextObserver* observer) {
    std::erase(m_observers, observer);
}

void ModelContext::processPendingChanges() {
    checkThread();
    settleLists();
    if (m_book->delivering)
        return; // the delivery under way picks up changes made by its observers
    m_book->delivering = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_book->delivering};

    while (true) {
        settleLists(); // observers may have changed the store while they were told
        ChangeSet changes;
        changes.reset = m_pending.reset;
        changes.loaded = m_pending.loaded;
        m_pending.loaded = false;
        auto take = [](auto& candidates, auto& into, std::uint8_t notice) {
            for (auto& record : candidates) {
                if (record->m_notice == notice) {
                    record->m_notice = kNone;
                    into.push_back(std::move(record));
                }
            }
            candidates.clear();
        };
        take(m_pending.insertedExpenses, changes.insertedExpenses, kInserted);
        take(m_pending.deletedExpenses, changes.deletedExpenses, kDeleted);
        take(m_pending.updatedExpenses, changes.updatedExpenses, kUpdated);
        take(m_pending.insertedCategories, changes.insertedCategories, kInserted);
        take(m_pending.deletedCategories, changes.deletedCategories, kDeleted);
        take(m_pending.updatedCategories, changes.updatedCategories, kUpdated);
        m_pending.reset = false;
        if (changes.empty())
            return;
        // Observers may add or remove observers while being told; tell those still registered.
        const auto observers = m_observers;
        for (ContextObserver* observer : observers) {
            if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
                observer->contextDidChange(changes);
        }
    }
}

} // namespace purslet
