#pragma once

#include "Models/Category.h"
#include "Models/Expense.h"
#include "Store/ContextSubscription.h"
#include "Store/StoreError.h"
#include "Support/Date.h"

#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

namespace purslet {

class StoreDatabase;

// What changed since observers were last told. `reset` means "re-read everything"
// (after a rollback); the record lists are then empty.
struct ChangeSet {
    std::vector<ExpenseRef> insertedExpenses;
    std::vector<ExpenseRef> deletedExpenses;
    std::vector<ExpenseRef> updatedExpenses; // amountCents filled, or category cleared
    std::vector<CategoryRef> insertedCategories;
    std::vector<CategoryRef> deletedCategories;
    std::vector<CategoryRef> updatedCategories; // name, emoji, colour or key changed
    bool reset = false;

    // Nothing to tell (no records and no reset).
    [[nodiscard]] bool empty() const;
    // Categories were inserted, deleted or changed, or everything is to be re-read. Expense
    // counts of categories change with inserted and deleted expenses, which this does not include.
    [[nodiscard]] bool touchesCategories() const;
};

class ContextObserver {
  public:
    virtual ~ContextObserver() = default;
    virtual void contextDidChange(const ChangeSet& changes) = 0;
};

// The one main context: every record lives here in memory, loaded when the store opens.
// Lists read from the context include unsaved changes. All calls on the main thread.
//
// Notifications are batched: changes accumulate and observers are told once, at the end of
// save() (whether it succeeded or not), rollback(), or processPendingChanges().
class ModelContext {
  public:
    ModelContext(const ModelContext&) = delete;
    ModelContext& operator=(const ModelContext&) = delete;
    ~ModelContext();

    // Makes a new record part of the store and gives it its identity. Inserting a record that is
    // already live does nothing. An expense whose category is not live is inserted without one.
    void insert(const CategoryRef& category);
    void insert(const ExpenseRef& expense);

    // Removes a record. Deleting a category clears `category` on its expenses.
    void remove(const CategoryRef& category);
    void remove(const ExpenseRef& expense);

    // Writes every pending change in one transaction. On failure the transaction is rolled back,
    // the pending changes stay in the context, and StoreError is thrown.
    void save();
    // The one way the interface saves: save(), with a failure returned instead of thrown, so
    // every caller decides in one place what the user is told.
    [[nodiscard]] std::optional<StoreError> trySave();

    // Returns every record to its last saved state: inserted records vanish, deleted ones come
    // back (with their links), changed fields revert.
    void rollback();

    [[nodiscard]] bool hasChanges() const;

    // Live lists. Categories ascending by sortOrder (equal values: insertion order); expenses
    // by date, newest first (equal dates: insertion order, by identity).
    // Inserts and removals are merged into the lists when a list is next read, so deleting or
    // inserting many records costs one pass, and a list being iterated stays untouched until
    // it is read again.
    [[nodiscard]] const std::vector<CategoryRef>& categories() const {
        if (m_categoriesUnsettled)
            settleCategories();
        return m_categories;
    }
    [[nodiscard]] const std::vector<ExpenseRef>& expenses() const {
        if (m_expensesUnsettled)
            settleExpenses();
        return m_expenses;
    }

    // The expenses with from <= date < to, newest first: a binary-searched range of expenses().
    [[nodiscard]] std::span<const ExpenseRef> expenses(Date from, Date to) const;

    // Registers an observer until the returned handle is destroyed or reset.
    [[nodiscard]] ContextSubscription subscribe(ContextObserver& observer) { return {*this, observer}; }
    // Delivers the pending change notification now, if any.
    void processPendingChanges();

  private:
    friend class ModelContainer;
    friend class ContextSubscription;
    friend class Category;
    friend class Expense;
    explicit ModelContext(StoreDatabase& database);

    void addObserver(ContextObserver* observer);
    void removeObserver(ContextObserver* observer);
    void load();
    void categoryWillChange(Category& category);
    void expenseWillChange(Expense& expense);

    void settleCategories() const;
    void settleExpenses() const;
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
    template <class Record, class Before>
    void settle(std::vector<std::shared_ptr<Record>>& list, std::vector<std::shared_ptr<Record>>& pending,
                std::vector<std::shared_ptr<Record>>& departed, Before before) const;

    StoreDatabase& m_database;
    mutable std::vector<CategoryRef> m_categories;
    mutable std::vector<ExpenseRef> m_expenses;
    mutable bool m_categoriesUnsettled = false;
    mutable bool m_expensesUnsettled = false;
    std::vector<ContextObserver*> m_observers;
    // Subscriptions watch this to know whether the context still exists.
    std::shared_ptr<ModelContext*> m_lifetime = std::make_shared<ModelContext*>(this);
    ChangeSet m_pending; // candidates; each record's notice says which entry is current
    // Further bookkeeping (unsaved changes, saved values, next ids) is private to the store.
    struct Bookkeeping;
    std::unique_ptr<Bookkeeping> m_book;
};

} // namespace purslet
