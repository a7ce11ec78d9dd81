#pragma once

#include "Support/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace purslet {

// One budget version as a backup carries it: plain values, the category by its name.
struct BudgetEntry {
    std::optional<std::int64_t> amountCents; // none: the budget ends from firstMonth
    std::string carryOver = "none";          // "none", "left" or "leftAndOverspent"
    std::optional<std::string> category;     // a category's name; none: the whole month
    std::string firstMonth;                  // "yyyy-mm"
    bool operator==(const BudgetEntry&) const = default;
};

// One recurring rule as a backup carries it: plain values, days as "yyyy-mm-dd", the category
// by its name. `id` is the file's own number of the rule, which the expenses that came from it
// name (ExpenseDTO::recurringRule).
struct RecurringRuleEntry {
    // One occurrence changed or skipped on its own.
    struct Exception {
        std::string day;
        bool skipped = false;
        std::optional<std::int64_t> amountCents;
        std::optional<std::string> note;
        // Absent: the rule's category; present and empty: no category; else a category's name.
        std::optional<std::optional<std::string>> category;
        bool operator==(const Exception&) const = default;
    };

    std::int64_t id = 0;
    std::int64_t amountCents = 0;
    std::optional<std::string> category;
    std::string note;
    std::string start;
    std::string frequency = "monthly"; // "daily", "weekly", "monthly" or "yearly"
    std::int64_t interval = 1;
    std::int64_t weekdays = 0;   // weekly: bit 0 Monday ... bit 6 Sunday
    std::int64_t dayOfMonth = 1; // monthly, unless lastDayOfMonth
    bool lastDayOfMonth = false;
    std::string end = "never"; // "never", "onDay" or "afterCount"
    std::optional<std::string> endDay;
    std::optional<std::int64_t> endCount;
    std::string arrival = "automatic"; // or "asked"
    bool paused = false;
    std::optional<std::string> handledThrough;
    std::vector<Exception> exceptions;
    // Occurrences that must not arrive again: skipped, or arrived as an expense that was deleted.
    std::vector<std::string> skipped;
    bool operator==(const RecurringRuleEntry&) const = default;
};

// The restorable backup document (format version 2): the file format, member for member.
struct BackupFile {
    struct CategoryDTO {
        std::string name;
        std::string emoji;
        std::string colorHex;
        std::int64_t sortOrder = 0;
        std::optional<std::string> localizationKey;
        std::optional<Date> createdAt;
        bool operator==(const CategoryDTO&) const = default;
    };
    struct ExpenseDTO {
        double amount = 0;
        Date date;
        std::string note;
        std::optional<std::string> category;
        std::optional<Date> createdAt;
        // The rule (its RecurringRuleEntry::id) and the occurrence day an expense came from.
        std::optional<std::int64_t> recurringRule = std::nullopt;
        std::optional<std::string> recurringDay = std::nullopt;
        bool operator==(const ExpenseDTO&) const = default;
    };

    using BudgetDTO = BudgetEntry;

    std::int64_t version = 2;
    Date exportedAt;
    std::vector<CategoryDTO> categories;
    std::vector<ExpenseDTO> expenses;
    std::vector<BudgetDTO> budgets; // absent in older files: none
    std::vector<RecurringRuleEntry> recurringRules = {}; // absent in older files: none
    bool operator==(const BackupFile&) const = default;
};

} // namespace purslet
