#pragma once

#include "Models/Category.h"
#include "Models/Expense.h"
#include "Support/Date.h"

#include <memory>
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

    [[nodiscard]] bool empty() const;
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

    // Returns every record to its last saved state: inserted records vanish, deleted ones come
    // back (with their links), changed fields revert.
    void rollback();

    [[nodiscard]] bool hasChanges() const;

    // Live lists. Categories ascending by sortOrder (equal values: insertion order); expenses
    // by date, newest first (equal dates: insertion order, by identity).
    [[nodiscard]] const std::vector<CategoryRef>& categories() const { return m_categories; }
    [[nodiscard]] const std::vector<ExpenseRef>& expenses() const { return m_expenses; }

    // The expenses with from <= date < to, newest first: a binary-searched range of expenses().
    [[nodiscard]] std::span<const ExpenseRef> expenses(Date from, Date to) const;

    void addObserver(ContextObserver* observer);
    void removeObserver(ContextObserver* observer);
    // Delivers the pending change notification now, if any.
    void processPendingChanges();

private:
    friend class ModelContainer;
    friend class Category;
    friend class Expense;
    explicit ModelContext(StoreDatabase& database);

    void load();
    void categoryWillChange(Category& category);
    void expenseWillChange(Expense& expense);

    StoreDatabase& m_database;
    std::vector<CategoryRef> m_categories;
    std::vector<ExpenseRef> m_expenses;
    std::vector<ContextObserver*> m_observers;
    ChangeSet m_pending;
    // Further bookkeeping (pending inserts, deletes, updates; next ids) is private to the store.
    struct Bookkeeping;
    std::unique_ptr<Bookkeeping> m_book;
};

} // namespace purslet
