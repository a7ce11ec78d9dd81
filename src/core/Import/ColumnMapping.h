#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace purslet {

// Which file layout the import recognised.
enum class ImportLayout : std::uint8_t {
    purslet,  // this app's own CSV export: imported as written
    homeBank, // HomeBank's CSV and its export variants
    other,    // any other file: columns mapped by the user (a proposal first)
};

// How the columns of a file become expenses. Column numbers count from 0.
struct ColumnMapping {
    enum class AmountKind : std::uint8_t {
        single,        // one signed Amount column
        debitCredit,   // a Debit column (spending) and a Credit column (incoming)
        withIndicator, // an Amount column and a column saying debit or credit
    };
    std::optional<int> date;
    AmountKind amountKind = AmountKind::single;
    std::optional<int> amount;    // single, withIndicator
    std::optional<int> debit;     // debitCredit
    std::optional<int> credit;    // debitCredit
    std::optional<int> indicator; // withIndicator
    std::optional<int> category;
    std::vector<int> note; // joined with " — ", blank ones left out
    std::optional<int> currency;
    // HomeBank writes "category:subcategory": the part after the last colon is the name.
    bool subcategoryAfterColon = false;

    bool operator==(const ColumnMapping&) const = default;
    // Every column named exists in a row of `columns` fields, and a date and an amount are set.
    [[nodiscard]] bool complete(int columns) const;
};

// The layout a header names, with its mapping: this app's export ("Date,Amount,Currency,Category,
// Note"), HomeBank (date;payment;info;payee;memo;amount;category;tags, with a status column
// before the category and a leading account column in its variants), else a mapping proposed
// from the column names (English, Russian, German), possibly incomplete.
struct LayoutGuess {
    ImportLayout layout = ImportLayout::other;
    ColumnMapping mapping;
};
[[nodiscard]] LayoutGuess guessLayout(std::span<const std::string_view> header);

// The header exactly as this app's export writes it.
inline constexpr std::string_view pursletExportHeader = "Date,Amount,Currency,Category,Note";

// Whether a debit/credit indicator cell says "debit" (spending): "D", "DR", "Debit", "S" (Soll),
// "Расход", "Списание", "-"...; none when it names neither.
[[nodiscard]] std::optional<bool> indicatorIsDebit(std::string_view cell);

// A text that identifies the header for remembering a mapping: the column names joined.
[[nodiscard]] std::string headerKey(std::span<const std::string_view> header);

} // namespace purslet
