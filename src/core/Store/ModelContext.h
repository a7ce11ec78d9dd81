#pragma once

#include "Models/Category.h"
#include "Models/Expense.h"
#include "Store/ContextSubscription.h"
#include "Store/ExpenseList.h"
#include "Store/LoadMerge.h"
#include "Store/StoreError.h"
#include "Store/StoreWriteLease.h"
#include "Support/Date.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <unordered_set>
#include <vector>

namespace SQLite {
class Database;
}

namespace purslet {

class StoreDatabase;

// Writes of another record type's tables (recurring rules, budgets, imports) made inside a save's
// transaction, so they commit or roll back with the expenses and categories of the same save.
// It runs on the store's own connection on this thread; whatever it throws rolls back the save.
using StoreWrite = std::function<void(SQLite::Database&)>;

// What changed since observers were last told. `reset` means "re-read everything"; the record
// lists are then empty. A reset alone follows a rollback: the store holds what it held.
struct ChangeSet {
    std::vector<ExpenseRef> insertedExpenses;
    std::vector<ExpenseRef> deletedExpenses;
    std::vector<ExpenseRef> updatedExpenses; // a field changed (an edit, a migration, a cleared category)
    std::vector<CategoryRef> insertedCategories;
    std::vector<CategoryRef> deletedCategories;
    std::vector<CategoryRef> updatedCategories; // name, emoji, colour or key changed
    bool reset = false;
    // Comes with a reset: the store's records were replaced by a write on another connection
    // (a restore, deleting every expense), so unlike after a rollback the store's content changed.
    bool replaced = false;
    // Stored expenses not read at open came into the lists (the background load); none of
    // them is listed above. Lists over dates the first read did not cover may now be complete.
    bool loaded = false;

    // Nothing to tell (no records, no reset, nothing loaded).
    [[nodiscard]] bool empty() const;
    // Nothing but stored expenses coming in from the background load: lists over dates that
    // were loaded already are unchanged.
    [[nodiscard]] bool onlyLoaded() const { return loaded && !reset && ChangeSet{}.sameRecords(*this); }
    // Categories were inserted, deleted or changed, or everything is to be re-read. Expense
    // counts of categories change with inserted and deleted expenses, which this does not include.
    [[nodiscard]] bool touchesCategories() const;

  private:
    [[nodiscard]] bool sameRecords(const ChangeSet& other) const;
};

class ContextObserver {
  public:
    virtual ~ContextObserver() = default;
    virtual void contextDidChange(const ChangeSet& changes) = 0;
};

// The one main context: every record lives here in memory, loaded when the store opens, or,
// for a store opened with a LoadWindow, the expenses of that window at open and the rest
// merged later (see "Loading" below).
//
// Threads: the context and every record it holds belong to the thread that created the
// context (the interface thread). Records keep a plain pointer to their context for their
// setters; touching a record or the context from another thread is a fault (checked by
// assertions in debug builds). Work elsewhere gets a value snapshot instead.
//
// Notifications are batched: changes accumulate and observers are told once, at the end of
// save() (whether it succeeded or not), rollback(), or processPendingChanges().
class ModelContext {
  public:
    ModelContext(const ModelContext&) = delete;
    ModelContext& operator=(const ModelContext&) = delete;
    ~ModelContext();

    // Makes a new record part of the store and gives it its identity (the next unused row id;
    // once the largest possible id is taken, the smallest free one). Inserting a record that is
    // already live does nothing. An expense whose category is not live is inserted without one.
    void insert(const CategoryRef& category);
    void insert(const ExpenseRef& expense);

    // Removes a record. Deleting a category clears `category` on its expenses.
    void remove(const CategoryRef& category);
    void remove(const ExpenseRef& expense);

    // Writes every pending change in one transaction. On failure the transaction is rolled back,
    // the pending changes stay in the context, and StoreError is thrown.
    void save();
    // save() with `alsoWrite` run in the same transaction, after the pending changes are written
    // (so the ids of inserted records exist in the file). It runs even without pending changes.
    // Refused exactly when save() with changes would be (part of the store unreadable, the
    // store being replaced). In memory it runs on the in-memory database, like any save.
    void save(const StoreWrite& alsoWrite);
    // The one way the interface saves: save(), with a failure returned instead of thrown, so
    // every caller decides in one place what the user is told.
    [[nodiscard]] std::optional<StoreError> trySave();
    [[nodiscard]] std::optional<StoreError> trySave(const StoreWrite& alsoWrite);

    // Reads another record type's tables on the store's connection (at open, on this thread).
    // The callback must not write: writes go through save(alsoWrite).
    void read(const std::function<void(SQLite::Database&)>& query);

    // Returns every record to its last saved state: inserted records vanish, deleted ones come
    // back (with their links), changed fields revert.
    void rollback();

    [[nodiscard]] bool hasChanges() const;
    // The store's file when a connection of another thread may read it while this one writes
    // (a WAL store); empty otherwise (kept in memory, a rollback journal).
    [[nodiscard]] std::filesystem::path fileForReaders() const;

    // Live lists, with every unsaved change. Categories ascending by sortOrder (equal values:
    // insertion order); expenses by date, newest first (equal dates: insertion order, by
    // identity). Reading never changes the context.
    //
    // Each insert and removal updates the lists at once (a binary search and one move of the
    // tail), and an expense whose date changes moves at once. Inside a Batch, inserts and
    // removals are merged in one pass at its end instead (see Batch). Do not walk a list while
    // inserting or removing outside a batch: walk a copy, or open a batch.
    //
    // A reference or span into a list stays valid, and keeps its contents, until the context
    // next changes: an insert or removal outside a batch, the end of a batch, save(), rollback(),
    // processPendingChanges(), finishLoading(), a merge of loaded rows (mergeLoaded), or a
    // change of an expense's date.
    //
    // While the store is still loading (see Loading), expenses() lists the expenses loaded so
    // far: a caller that needs every one calls finishLoading() first (a change like any other),
    // or waits for the `loaded` notice that leaves isFullyLoaded() true.
    [[nodiscard]] const std::vector<CategoryRef>& categories() const { return m_categories; }
    [[nodiscard]] std::span<const ExpenseRef> expenses() const { return m_expenses.view(); }

    // The expenses with from <= date < to, newest first: a binary-searched range of expenses(),
    // valid as long as a reference into that list is (see above). Complete when isLoaded(from,
    // to); before that, only the ones loaded so far.
    [[nodiscard]] std::span<const ExpenseRef> expenses(Date from, Date to) const;

    // The number of live expenses, the ones still to be loaded included. O(1).
    [[nodiscard]] std::size_t expenseCount() const;

    // ---- Loading
    // A store opened with a LoadWindow lists the window's expenses at once; the others are read
    // on worker connections (startBackgroundLoad, see BackgroundLoad) and merged on this thread
    // by mergeLoaded(), a part at a time (see LoadMerge). Meanwhile the store keeps its whole contract: ids continue after the
    // highest stored one, saves, deletes, edits and rollback end exactly as in a fully loaded
    // store, and category counts and expenseCount() include the rows not yet merged. Reading
    // never merges anything: a merge is a change (mergeLoaded, finishLoading, or an insert once
    // ids have run out), told to observers as `loaded`.

    // True once every stored expense is in the lists (always, for a store loaded whole).
    [[nodiscard]] bool isFullyLoaded() const { return m_load.isFullyLoaded(); }
    // True when every expense with from <= date < to is in the lists already.
    [[nodiscard]] bool isLoaded(Date from, Date to) const { return m_load.isLoaded(from, to); }
    // Starts reading the rest on the worker thread. `ready` is called on that thread once the
    // rows are ready to be merged (post it to this thread; mergeLoaded() does the merging).
    // Calling it again replaces `ready`; once it returns the previous one is not called again.
    void startBackgroundLoad(std::function<void()> ready = {});
    // Merges read rows for about `budget` (at least one part); returns true once fully loaded.
    // Returns false at once while the worker is still reading.
    bool mergeLoaded(std::chrono::microseconds budget);
    // True while read rows wait to be merged (mergeLoaded has work to do now).
    [[nodiscard]] bool hasRowsToMerge() const { return m_load.hasRowsToMerge(); }
    // Waits for the rest and merges all of it now (tests, benchmarks, and callers that need
    // every expense). A change: references and spans into the expense list taken before it are
    // invalid after it.
    void finishLoading();
    // The live expenses read from the store without amountCents that have none yet (rows written
    // before it existed that the background load did not give theirs, and damaged ones): what
    // the start-up migration of amounts has left, found without a walk of every expense.
    [[nodiscard]] std::vector<ExpenseRef> expensesWithoutCents() const;
    // Set when the rest of the store turned out unreadable: the store is then never written
    // again (every save fails with this error) and the records read before stay as they were.
    [[nodiscard]] const std::optional<StoreError>& loadError() const { return m_load.error(); }

    // Many inserts and removals in one pass: while a Batch lives, they are recorded but the lists
    // keep showing the state before it (a removed record is still listed, with isLive() false;
    // an inserted one is not yet), so a caller may also walk a list while changing it. The
    // outermost batch's end, or a save(), rollback() or processPendingChanges() inside it,
    // merges them all at once: restoring a backup or deleting every expense costs one pass over
    // the list instead of one per record.
    class Batch {
      public:
        explicit Batch(ModelContext& context);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        ModelContext& m_context;
    };

    // True while a write of the store on another connection (StoreReplacement, StoreAppend)
    // holds saves back: a save with changes then fails with a StoreError.
    [[nodiscard]] bool writesLeased() const { return m_writesLeased->load(std::memory_order_acquire); }

    // Registers an observer until the returned handle is destroyed or reset.
    [[nodiscard]] ContextSubscription subscribe(ContextObserver& observer) { return {*this, observer}; }
    // Merges pending inserts and removals into the lists and delivers the pending change
    // notification now, if any.
    void processPendingChanges();

  private:
    friend class ModelContainer;
    friend class ContextSubscription;
    friend class LoadMerge;
    friend class Category;
    friend class Expense;
    friend class StoreReplacement;
    friend class StoreAppend;
    friend class ExpenseClearing;
    explicit ModelContext(StoreDatabase& database);

    // For the writers on another connection (StoreReplacement, StoreAppend).
    // Holds saves back until the lease ends; nothing while one is held, in memory, or after a
    // load error.
    [[nodiscard]] std::optional<StoreWriteLease> leaseWrites();
    [[nodiscard]] PersistentID& lastIdentity(const Category*);
    [[nodiscard]] PersistentID& lastIdentity(const Expense*);
    // Drops every unsaved change and pending notice (the store's content is being replaced).
    void forgetUnsaved();
    // A record written elsewhere, with its identity, becomes a stored live record here.
    void adoptStored(const CategoryRef& category);
    void adoptStored(const ExpenseRef& expense);
    static void detach(Category& category);
    static void detach(Expense& expense);

    void addObserver(ContextObserver* observer);
    void removeObserver(ContextObserver* observer);
    void load(const std::optional<LoadWindow>& window);
    // A stored record joining the lists (read at open or merged later): attached, linked to its
    // category when that is live (or remembered for a rollback when it was deleted unsaved),
    // counted. `categories` are storedCategoriesById().
    using CategoriesById = std::vector<std::pair<PersistentID, Category*>>;
    void adoptStored(Expense& expense, PersistentID category, const CategoriesById& categories);
    [[nodiscard]] CategoriesById storedCategoriesById() const;
    // Stored expenses per category (by id) at open, less `read` of them in the lists already.
    void noteStoredCounts(const std::vector<std::pair<PersistentID, std::size_t>>& stored,
                          const std::vector<std::pair<PersistentID, std::size_t>>& read);
    void clearUnloadedCounts();
    // Records read before the first frame given their cents in the file by the background load.
    void fillStoredCents(const std::vector<BackgroundLoad::FilledCents>& filled);
    void categoryWillChange(Category& category);
    void expenseWillChange(Expense& expense);
    void noteWillChange(Expense& expense);
    // The expense has no amountCents now (see expensesWithoutCents).
    void noteWithoutCents(Expense& expense);
    void changeCategory(Expense& expense, CategoryRef category);
    void moveExpense(Expense& expense, Date date);
    void checkThread() const;

    void settleLists();
    void settleUnlessBatched();
    void clearCategory(Expense& expense);
    void commitSaved();

    // The same bookkeeping for both record types (defined and used in ModelContext.cpp only).
    template <class Record> static void startOver(Record& record);
    template <class Record> void touch(Record& record);
    template <class Record> void noteInserted(Record& record);
    template <class Record> void noteDeleted(Record& record);
    template <class Record> void noteUpdated(Record& record);
    template <class Record> void enterList(Record& record);
    template <class Record> void leaveList(Record& record);
    template <class Record> void detachIfGone(Record& record) const;
    template <class Record> [[nodiscard]] PersistentID newIdentity(PersistentID& last);
    template <class List, class Handle, class Before>
    void settle(List& list, std::vector<Handle>& pending, std::vector<Handle>& departed, Before before);

    StoreDatabase& m_database;
    LoadMerge m_load{*this}; // what the background load has still to bring
    std::vector<CategoryRef> m_categories;
    ExpenseList m_expenses;
    bool m_categoriesUnsettled = false;
    bool m_expensesUnsettled = false;
    // Set while a StoreWriteLease is held (see leaseWrites); the lease may end on any thread.
    std::shared_ptr<std::atomic<bool>> m_writesLeased = std::make_shared<std::atomic<bool>>(false);
    std::thread::id m_thread = std::this_thread::get_id(); // the one thread it belongs to
    std::vector<ContextObserver*> m_observers;
    // Subscriptions watch this to know whether the context still exists.
    std::shared_ptr<ModelContext*> m_lifetime = std::make_shared<ModelContext*>(this);
    ChangeSet m_pending; // candidates; each record's notice says which entry is current
    // Stored expenses that came in without amountCents (see expensesWithoutCents).
    std::vector<ExpenseRef> m_withoutCents;
    // Further bookkeeping (unsaved changes, saved values, next ids) is private to the store.
    struct Bookkeeping;
    std::unique_ptr<Bookkeeping> m_book;
};

} // namespace purslet
