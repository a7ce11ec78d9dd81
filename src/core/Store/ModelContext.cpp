#include "Store/ModelContext.h"

#include "Store/BackgroundLoad.h"
#include "Store/ListOrder.h"
#include "Store/StoreDatabase.h"
#include "Store/StoreError.h"
#include "Store/StoredExpense.h"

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
        if (list.empty() && list.capacity() < incoming.size()) {
            list.swap(incoming); // everything was replaced (a restore), or room made is too small
        } else if constexpr (std::is_same_v<List, ExpenseList>) {
            // Into the room on the side that moves fewer listed records: a sliced adoption
            // merges a slice per turn into a list of a million.
            list.merge(incoming);
        } else {
            // Merged from the back in place: only the listed records after the first incoming
            // one move, as blocks found by binary search, and no second list is allocated.
            std::size_t listed = list.size();
            std::size_t taken = incoming.size();
            list.resize(listed + taken);
            std::size_t write = listed + taken;
            const auto first = list.begin();
            while (taken > 0) {
                const Handle& next = incoming[taken - 1];
                if (listed > 0 && before(next, list[listed - 1])) {
                    // Equal records keep the listed one first, as a merge does.
                    const auto after =
                        static_cast<std::size_t>(std::upper_bound(first, first + listed, next, before) - first);
                    std::move_backward(first + after, first + listed, first + write);
                    write -= listed - after;
                    listed = after;
                }
                list[--write] = std::move(incoming[--taken]);
            }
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
        m_load.complete(); // a free id must be free among the rows not loaded yet too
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
    m_categories.reserve(rows.size());
    for (auto& row : rows) {
        auto category =
            std::make_shared<Category>(std::move(row.name), std::move(row.emoji), std::move(row.colorHex),
                                       row.sortOrder, Date(row.createdAt), std::move(row.localizationKey));
        category->m_id = row.id;
        category->m_context = this;
        category->m_live = category->m_stored = category->m_inList = true;
        m_book->lastCategoryId = std::max(m_book->lastCategoryId, row.id);
        m_categories.push_back(std::move(category));
    }
    std::sort(m_categories.begin(), m_categories.end(), CategoryBefore{});
    const CategoriesById byId = storedCategoriesById();

    // A window is read first only where a second connection may read while this one writes.
    std::unique_ptr<BackgroundLoad> loader;
    std::size_t total = 0;
    PersistentID highest = 0;
    if (window && m_database.allowsConcurrentReaders()) {
        highest = m_database.highestExpenseId();
        total = m_database.expenseCount();
        loader = std::make_unique<BackgroundLoad>(m_database.path(), window->nearFrom, window->from, window->to,
                                                  highest);
    }
    // Room for the whole store, so merging the rest never moves the list to a larger buffer, and
    // a little more, so neither do the first expenses added after it. Pages are touched only as
    // the records come in.
    m_expenses.reserveWithRoom(loader ? std::min<std::size_t>(total, std::size_t{1} << 24)
                                      : m_database.expenseCountEstimate());
    PersistentID lastId = 0;
    auto visit = [&](const StoredExpense& row) {
        ExpenseRef expense = row.record();
        adoptStored(*expense, row.category, byId);
        if (!row.amountCents)
            m_withoutCents.push_back(expense);
        lastId = row.id;
        m_expenses.push_back(std::move(expense));
    };
    if (loader) {
        m_database.readExpenses(window->from, window->to, visit);
        m_book->lastExpenseId = highest;
        const std::size_t unloaded = total > m_expenses.size() ? total - m_expenses.size() : 0;
        if (unloaded > 0) {
            std::vector<std::pair<PersistentID, std::size_t>> counts;
            for (const auto& [id, category] : byId)
                counts.emplace_back(id, category->m_expenseCount);
            m_load.begin(std::move(loader), *window, unloaded, std::move(counts));
        }
    } else {
        m_database.readExpenses(visit);
        m_book->lastExpenseId = lastId; // rows arrive in id order
    }
    putInListOrder(std::span<ExpenseRef>(m_expenses.begin(), m_expenses.size()));
}

ModelContext::CategoriesById ModelContext::storedCategoriesById() const {
    // The live ones, and those deleted but not saved yet (a rollback revives them, and their
    // expenses must point at them again).
    CategoriesById byId;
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
    return byId;
}

void ModelContext::adoptStored(Expense& expense, PersistentID categoryId, const CategoriesById& categories) {
    expense.m_context = this;
    expense.m_live = expense.m_stored = expense.m_inList = true;
    if (categoryId == 0)
        return;
    auto found = std::lower_bound(categories.begin(), categories.end(), categoryId,
                                  [](const auto& entry, PersistentID key) { return entry.first < key; });
    if (found == categories.end() || found->first != categoryId)
        return; // a dangling reference (foreign keys were off) reads as uncategorised
    Category& category = *found->second;
    if (category.m_unloadedCount > 0)
        --category.m_unloadedCount;
    CategoryRef held = category.shared_from_this();
    if (category.m_live) {
        expense.m_category = std::move(held);
        ++category.m_expenseCount;
    } else {
        // Deleted since the launch, unsaved: cleared as the delete cleared the others.
        m_book->savedExpenses.emplace(&expense, Expense::Saved{expense.m_amount, expense.amountCents(),
                                                               expense.m_date, std::nullopt, std::move(held)});
        touch(expense);
    }
}

void ModelContext::noteStoredCounts(const std::vector<std::pair<PersistentID, std::size_t>>& stored,
                                    const std::vector<std::pair<PersistentID, std::size_t>>& read) {
    auto byId = [](const auto& entry, PersistentID key) { return entry.first < key; };
    auto note = [&](const std::vector<CategoryRef>& categories) {
        for (const auto& category : categories) {
            auto count = std::lower_bound(stored.begin(), stored.end(), category->m_id, byId);
            if (count == stored.end() || count->first != category->m_id)
                continue;
            std::size_t early = 0;
            if (auto at = std::lower_bound(read.begin(), read.end(), category->m_id, byId);
                at != read.end() && at->first == category->m_id)
                early = at->second;
            category->m_unloadedCount = count->second > early ? count->second - early : 0;
        }
    };
    note(m_categories);
    note(m_book->touchedCategories);
}

void ModelContext::clearUnloadedCounts() {
    for (const auto& category : m_categories)
        category->m_unloadedCount = 0;
    for (const auto& category : m_book->touchedCategories)
        category->m_unloadedCount = 0;
}

void ModelContext::fillStoredCents(const std::vector<BackgroundLoad::FilledCents>& filled) {
    // The file holds them now: the records say so too, unless changed since (a save writes
    // their own cents then).
    for (const auto& row : filled) {
        auto at = std::partition_point(m_expenses.begin(), m_expenses.end(), [&](const ExpenseRef& e) {
            const double date = dateKey(e->date());
            const double wanted = dateKey(row.date);
            return date != wanted ? date > wanted : e->persistentModelID() < row.id;
        });
        if (at == m_expenses.end() || (*at)->persistentModelID() != row.id)
            continue;
        Expense& expense = **at;
        if (expense.m_stored && !expense.m_touched && !expense.m_hasAmountCents) {
            expense.m_amountCents = row.cents;
            expense.m_hasAmountCents = true;
        }
    }
    if (!filled.empty()) {
        std::erase_if(m_withoutCents, [](const ExpenseRef& expense) { return expense->m_hasAmountCents; });
        if (m_withoutCents.empty())
            std::vector<ExpenseRef>().swap(m_withoutCents);
    }
}

void ModelContext::noteWithoutCents(Expense& expense) {
    // Noted again after each loss of its cents: expensesWithoutCents() lists it once.
    m_withoutCents.push_back(ExpenseRef(expense));
}

std::vector<ExpenseRef> ModelContext::expensesWithoutCents() const {
    checkThread();
    std::vector<ExpenseRef> found;
    for (const ExpenseRef& expense : m_withoutCents) {
        if (expense->m_live && expense->m_context == this && !expense->m_hasAmountCents)
            found.push_back(expense);
    }
    const auto byAddress = [](const ExpenseRef& a, const ExpenseRef& b) { return a.get() < b.get(); };
    std::sort(found.begin(), found.end(), byAddress);
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// ---- the background load

std::size_t ModelContext::expenseCount() const {
    const auto live = [](const ExpenseRef& e) { return e->m_live; };
    if (m_book->batchDepth == 0 && !m_expensesUnsettled)
        return m_expenses.size() + m_load.unloaded(); // settled: the list holds the live ones only
    return static_cast<std::size_t>(std::count_if(m_expenses.begin(), m_expenses.end(), live)) +
           static_cast<std::size_t>(
               std::count_if(m_book->pendingExpenses.begin(), m_book->pendingExpenses.end(), live)) +
           m_load.unloaded();
}

void ModelContext::startBackgroundLoad(std::function<void()> ready) {
    checkThread();
    m_load.start(std::move(ready));
}

bool ModelContext::mergeLoaded(std::chrono::microseconds budget) {
    checkThread();
    m_load.mergeFor(budget);
    processPendingChanges();
    return isFullyLoaded();
}

void ModelContext::finishLoading() {
    checkThread();
    m_load.complete();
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
    if (!expense->m_hasAmountCents)
        noteWithoutCents(*expense);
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

std::filesystem::path ModelContext::fileForReaders() const {
    return m_database.allowsConcurrentReaders() ? m_database.path() : std::filesystem::path();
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
    if (loadError()) {
        // Part of the store is unreadable: it is not written again.
        settleLists();
        processPendingChanges();
        throw StoreError(StoreError::Kind::saveFailed, StoreError::Cause::damaged, loadError()->detail());
    }
    if (writesLeased() && (hasChanges() || alsoWrite)) {
        // The file is being written on another connection; whatever is written here now
        // would be lost or would mix with what that connection writes.
        settleLists();
        processPendingChanges();
        throw StoreError(StoreError::Kind::saveFailed, StoreError::Cause::busy,
                         "the store is being written elsewhere");
    }
    try {
        if (hasChanges() || alsoWrite) {
            auto& book = *m_book;
            m_load.awaitSnapshots(); // the rows still to come are read as they were at open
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
            if (!expense->m_hasAmountCents)
                noteWithoutCents(*expense);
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
    if (m_database.isInMemory() || loadError() || writesLeased())
        return std::nullopt;
    m_load.awaitSnapshots(); // the rows still to come are read as they were at open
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
    if (!expense->m_hasAmountCents)
        noteWithoutCents(*expense);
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
        changes.replaced = m_pending.replaced;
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
        m_pending.reset = m_pending.replaced = false;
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
