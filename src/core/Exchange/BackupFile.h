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
        bool operator==(const ExpenseDTO&) const = default;
    };

    using BudgetDTO = BudgetEntry;

    std::int64_t version = 2;
    Date exportedAt;
    std::vector<CategoryDTO> categories;
    std::vector<ExpenseDTO> expenses;
    std::vector<BudgetDTO> budgets; // absent in older files: none
    bool operator==(const BackupFile&) const = default;
};

} // namespace purslet
