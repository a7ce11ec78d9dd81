#pragma once

#include "Models/Category.h"
#include "Support/Cents.h"
#include "Support/CompactString.h"
#include "Support/Date.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace purslet {

// A shared handle to an expense, like std::shared_ptr but with the count kept in the record: a
// loaded store holds a million records, and a separate control block plus a two-pointer handle
// would cost a third of each. A handle is one pointer and can be made from the record itself.
// Counting is atomic, so handles may be copied and dropped on any thread (the record itself is
// used on one thread at a time; see Expense). Made by makeExpense().
class ExpenseRef {
  public:
    constexpr ExpenseRef() noexcept = default;
    constexpr ExpenseRef(std::nullptr_t) noexcept {}
    // One more handle to a record held by handles already (or just made by makeExpense).
    explicit ExpenseRef(Expense& expense) noexcept;
    ExpenseRef(const ExpenseRef& other) noexcept;
    ExpenseRef(ExpenseRef&& other) noexcept : m_expense(std::exchange(other.m_expense, nullptr)) {}
    ExpenseRef& operator=(const ExpenseRef& other) noexcept {
        ExpenseRef(other).swap(*this);
        return *this;
    }
    ExpenseRef& operator=(ExpenseRef&& other) noexcept {
        ExpenseRef(std::move(other)).swap(*this);
        return *this;
    }
    ~ExpenseRef();

    void reset() noexcept { ExpenseRef().swap(*this); }
    void swap(ExpenseRef& other) noexcept { std::swap(m_expense, other.m_expense); }

    [[nodiscard]] Expense* get() const noexcept { return m_expense; }
    Expense& operator*() const noexcept { return *m_expense; }
    Expense* operator->() const noexcept { return m_expense; }
    explicit operator bool() const noexcept { return m_expense != nullptr; }

    friend bool operator==(const ExpenseRef& a, const ExpenseRef& b) noexcept {
        return a.m_expense == b.m_expense;
    }
    friend bool operator==(const ExpenseRef& a, std::nullptr_t) noexcept { return a.m_expense == nullptr; }

  private:
    Expense* m_expense = nullptr;
};

// One spending entry. Its identity and createdAt never change; its amount, date, note and
// category may be edited. A record in a store tells its context of every change before it is
// made (saved values for rollback, the change for save and for observers); like its context, it
// is used on the thread that opened the store only.
class Expense {
  private:
    // Only the store makes records from stored rows (which may lack amountCents).
    struct LegacyTag {
      private:
        friend class ModelContext;
        friend struct StoredExpense;
        LegacyTag() = default;
    };

  public:
    // Stores amount and its cents (centsFromAmount). Throws std::domain_error when the amount
    // has no cents value (callers validate amounts long before this).
    Expense(double amount, Date date, std::string_view note, CategoryRef category, Date createdAt);
    // A record read from the store, as stored.
    Expense(LegacyTag, double amount, std::optional<std::int64_t> amountCents, Date date,
            std::string_view note, Date createdAt);
    ~Expense();
    Expense(const Expense&) = delete;
    Expense& operator=(const Expense&) = delete;

    [[nodiscard]] double amount() const { return m_amount; }
    [[nodiscard]] std::optional<std::int64_t> amountCents() const {
        return m_hasAmountCents ? std::optional<std::int64_t>(m_amountCents) : std::nullopt;
    }
    [[nodiscard]] Date date() const { return m_date; }
    [[nodiscard]] std::string_view note() const { return m_note.view(); }
    // The note's heap bytes (0 for a note short enough to be kept in the record).
    [[nodiscard]] std::size_t noteHeapBytes() const { return m_note.heapBytes(); }
    [[nodiscard]] const CategoryRef& category() const { return m_category; }
    [[nodiscard]] Date createdAt() const { return m_createdAt; }

    // amountCents when present, else centsFromAmount(amount); an amount without a cents value
    // (only possible in a damaged legacy row) reads as 0.
    [[nodiscard]] std::int64_t cents() const;

    // The start-up migration's fill of amountCents. Recorded in the context like every change.
    void setAmountCents(std::optional<std::int64_t> cents);

    // Edits. Each records the saved values once for rollback, marks the record changed and
    // tells observers it was updated; setting the value it already has does nothing.
    // Sets amount and its cents exactly as the initialiser does; throws std::domain_error (and
    // changes nothing) when the amount has no cents value.
    void setAmount(double amount);
    // Moves the record in its context's date-ordered list at once.
    void setDate(Date date);
    void setNote(std::string note);
    // Null clears it. Throws std::invalid_argument for a category that is not live in the
    // record's store (a record outside any store takes any category).
    void setCategory(CategoryRef category);

    [[nodiscard]] PersistentID persistentModelID() const { return m_id; }
    [[nodiscard]] ModelContext* context() const { return m_context; }
    [[nodiscard]] bool isLive() const { return m_live; }

  private:
    friend class ModelContext;
    friend class StoreReplacement;
    friend class StoreAppend;
    friend class ExpenseRef;
    friend struct StoredExpense; // a record made from a stored row takes the row's identity
    // The fields a rollback restores; the note only once it was edited.
    struct Saved {
        double amount;
        std::optional<std::int64_t> amountCents;
        Date date;
        std::optional<std::string> note;
        CategoryRef category;
    };

    // Laid out to keep a loaded record small (it is the bulk of the store's memory): 88 bytes,
    // one 96-byte heap block on 64-bit targets.
    double m_amount;
    std::int64_t m_amountCents = 0;
    Date m_date;
    CompactString m_note;
    CategoryRef m_category;
    Date m_createdAt;

    PersistentID m_id = 0;
    ModelContext* m_context = nullptr;
    // Handles to this record (see ExpenseRef); 2^32 of them would take 32 GB.
    std::atomic<std::uint32_t> m_handles{0};
    bool m_hasAmountCents : 1 = false;
    // Bookkeeping of the owning context (see ModelContext.cpp).
    bool m_live : 1 = false;
    bool m_stored : 1 = false;
    bool m_touched : 1 = false;
    bool m_inList : 1 = false;
    bool m_inPending : 1 = false;
    std::uint8_t m_notice : 2 = 0;
};

inline ExpenseRef::ExpenseRef(Expense& expense) noexcept : m_expense(&expense) {
    expense.m_handles.fetch_add(1, std::memory_order_relaxed);
}

inline ExpenseRef::ExpenseRef(const ExpenseRef& other) noexcept : m_expense(other.m_expense) {
    if (m_expense)
        m_expense->m_handles.fetch_add(1, std::memory_order_relaxed);
}

inline ExpenseRef::~ExpenseRef() {
    // The last handle's release must see every write made through the others before it deletes.
    if (m_expense && m_expense->m_handles.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete m_expense;
}

// A new record held by the returned handle (the counterpart of std::make_shared).
template <class... Arguments> [[nodiscard]] ExpenseRef makeExpense(Arguments&&... arguments) {
    return ExpenseRef(*new Expense(std::forward<Arguments>(arguments)...));
}

} // namespace purslet

template <> struct std::hash<purslet::ExpenseRef> {
    std::size_t operator()(const purslet::ExpenseRef& expense) const noexcept {
        return std::hash<const purslet::Expense*>{}(expense.get());
    }
};
