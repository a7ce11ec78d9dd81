#pragma once

#include "Models/Category.h"
#include "Support/Date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace purslet {

// Whole cents of a euro amount: amount x 100 in double precision, rounded to the nearest
// integer with halves away from zero (0.125 -> 13, -0.125 -> -13). Absent when the result is
// not finite or does not fit a signed 64-bit integer.
[[nodiscard]] std::optional<std::int64_t> centsFromAmount(double amount);

// One spending entry. Its identity and createdAt never change; its amount, date, note and
// category may be edited. A record in a store tells its context of every change before it is
// made (saved values for rollback, the change for save and for observers); like its context, it
// is used on the thread that opened the store only.
class Expense : public std::enable_shared_from_this<Expense> {
  private:
    // Only the store makes records from stored rows (which may lack amountCents).
    struct LegacyTag {
      private:
        friend class ModelContext;
        LegacyTag() = default;
    };

  public:
    // Stores amount and its cents (centsFromAmount). Throws std::domain_error when the amount
    // has no cents value (callers validate amounts long before this).
    Expense(double amount, Date date, std::string note, CategoryRef category, Date createdAt);
    // A record read from the store, as stored.
    Expense(LegacyTag, double amount, std::optional<std::int64_t> amountCents, Date date, std::string note,
            Date createdAt);
    ~Expense();
    Expense(const Expense&) = delete;
    Expense& operator=(const Expense&) = delete;

    [[nodiscard]] double amount() const { return m_amount; }
    [[nodiscard]] std::optional<std::int64_t> amountCents() const {
        return m_hasAmountCents ? std::optional<std::int64_t>(m_amountCents) : std::nullopt;
    }
    [[nodiscard]] Date date() const { return m_date; }
    [[nodiscard]] const std::string& note() const { return m_note; }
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
    // The fields a rollback restores; the note only once it was edited.
    struct Saved {
        double amount;
        std::optional<std::int64_t> amountCents;
        Date date;
        std::optional<std::string> note;
        CategoryRef category;
    };

    // Laid out to keep a loaded record small (it is the bulk of the store's memory).
    double m_amount;
    std::int64_t m_amountCents = 0;
    Date m_date;
    std::string m_note;
    CategoryRef m_category;
    Date m_createdAt;

    PersistentID m_id = 0;
    ModelContext* m_context = nullptr;
    bool m_hasAmountCents = false;
    // Bookkeeping of the owning context (see ModelContext.cpp).
    bool m_live = false;
    bool m_stored = false;
    bool m_touched = false;
    bool m_inList = false;
    bool m_inPending = false;
    std::uint8_t m_notice = 0;
};

using ExpenseRef = std::shared_ptr<Expense>;

} // namespace purslet
