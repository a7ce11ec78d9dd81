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

// One spending entry. Never edited after creation, except the one-time fill of amountCents
// and the store clearing the category when that category is deleted.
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

    // Used by the start-up migration only. Recorded in the context like every other change.
    void setAmountCents(std::optional<std::int64_t> cents);

    [[nodiscard]] PersistentID persistentModelID() const { return m_id; }
    [[nodiscard]] ModelContext* context() const { return m_context; }
    [[nodiscard]] bool isLive() const { return m_live; }

  private:
    friend class ModelContext;
    // The fields a rollback restores.
    struct Saved {
        std::optional<std::int64_t> amountCents;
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
