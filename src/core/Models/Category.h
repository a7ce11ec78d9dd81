#pragma once

#include "Support/Date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace purslet {

class ModelContext;
class Expense;

// Identity of a stored record: its row id, given when the record is inserted into the context
// and never changed afterwards. 0 means "not inserted yet". Categories and expenses number
// independently; compare identities of one record type only.
using PersistentID = std::int64_t;

// A named, coloured bucket with an emoji. Owned by the store and handed out as shared handles
// (CategoryRef); there is exactly one object per stored record, so handles compare by identity.
class Category : public std::enable_shared_from_this<Category> {
  public:
    Category(std::string name, std::string emoji, std::string colorHex, std::int64_t sortOrder,
             Date createdAt, std::optional<std::string> localizationKey);
    ~Category();
    Category(const Category&) = delete;
    Category& operator=(const Category&) = delete;

    [[nodiscard]] const std::string& name() const { return m_name; }
    [[nodiscard]] const std::string& emoji() const { return m_emoji; }
    [[nodiscard]] const std::string& colorHex() const { return m_colorHex; }
    [[nodiscard]] std::int64_t sortOrder() const { return m_sortOrder; }
    [[nodiscard]] Date createdAt() const { return m_createdAt; }
    [[nodiscard]] const std::optional<std::string>& localizationKey() const { return m_localizationKey; }

    // Setters record the change in the owning context (for save and rollback) and mark it changed.
    void setName(std::string name);
    void setEmoji(std::string emoji);
    void setColorHex(std::string colorHex);
    void setLocalizationKey(std::optional<std::string> key);

    // The looked-up localizationKey when present (even if empty), else name.
    [[nodiscard]] std::string displayName() const;

    // Number of expenses in the context that point at this category (the to-many side), O(1).
    // Stored expenses still being loaded count too.
    [[nodiscard]] std::size_t expenseCount() const { return m_expenseCount + m_unloadedCount; }

    [[nodiscard]] PersistentID persistentModelID() const { return m_id; }
    // The context the record was inserted into, or null.
    [[nodiscard]] ModelContext* context() const { return m_context; }
    // True while the record is part of its context (inserted and not deleted).
    [[nodiscard]] bool isLive() const { return m_live; }

  private:
    friend class ModelContext;
    friend class StoreReplacement;
    friend class StoreAppend;
    friend class ExpenseClearing;
    // The fields a rollback restores (sortOrder and createdAt never change).
    struct Saved {
        std::string name;
        std::string emoji;
        std::string colorHex;
        std::optional<std::string> localizationKey;
    };

    std::string m_name;
    std::string m_emoji;
    std::string m_colorHex;
    std::int64_t m_sortOrder;
    Date m_createdAt;
    std::optional<std::string> m_localizationKey;

    PersistentID m_id = 0;
    ModelContext* m_context = nullptr;
    std::size_t m_expenseCount = 0;  // live expenses in the context's lists pointing here
    std::size_t m_unloadedCount = 0; // stored expenses pointing here, not loaded yet
    // Bookkeeping of the owning context (see ModelContext.cpp).
    bool m_live = false;       // part of the context
    bool m_stored = false;     // in the database as of the last save
    bool m_touched = false;    // listed among the context's unsaved changes
    bool m_inList = false;     // held by the context's sorted list
    bool m_inPending = false;  // waiting to be merged into the sorted list
    std::uint8_t m_notice = 0; // what observers will be told about it
};

using CategoryRef = std::shared_ptr<Category>;

} // namespace purslet
