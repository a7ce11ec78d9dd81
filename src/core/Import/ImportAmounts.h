#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace purslet {

enum class DecimalMark : char { point = '.', comma = ',' };

// An amount cell as read with a column's decimal mark.
struct AmountCell {
    enum class Status : std::uint8_t {
        ok,
        empty,          // nothing but white space (or a currency sign alone)
        invalid,        // not a number in this column's form
        tooManyDigits,  // more than two fraction digits: never rounded
        tooLarge,       // does not fit the store's cents
    };
    Status status = Status::empty;
    std::int64_t cents = 0; // signed: negative for "-12.50", "12.50-", "(12.50)", "−12.50"
    // The currency the cell names when it is not the euro ("USD", "RUB", "$"); empty for the
    // euro or no sign at all.
    std::string currency;
};

// Reads one cell: white space around; a minus before or after (also U+2212), or parentheses;
// a currency sign or code before or after; digits grouped by spaces, no-break spaces (U+00A0,
// U+202F), apostrophes or the other mark; `mark` once before at most two fraction digits.
[[nodiscard]] AmountCell parseAmountCell(std::string_view cell, DecimalMark mark);

// What a column's cells tell about its decimal mark.
struct DecimalEvidence {
    std::size_t point = 0;     // cells that can only be read with a point as the decimal mark
    std::size_t comma = 0;
    std::size_t undecided = 0; // cells such as "1.000" or "1,000", read either way
    void add(std::string_view cell);
    // The mark the evidence settles (the one with more cells when they disagree); none when only
    // undecided cells were seen (the screen asks); a point when no cell had a mark at all.
    [[nodiscard]] std::optional<DecimalMark> decided() const;
    [[nodiscard]] bool open() const { return !decided(); }
};

// The currency a text names: "EUR" for the euro ("€", "EUR", "Euro", any case), the code or sign
// of another ("USD", "$", "руб" gives "RUB"), or none when it is not a currency.
[[nodiscard]] std::optional<std::string> currencyNamed(std::string_view text);

// Whether a column's text names the euro or nothing (empty cells belong to no currency).
[[nodiscard]] inline bool isEuroOrEmpty(const std::optional<std::string>& currency) {
    return !currency || *currency == "EUR";
}

} // namespace purslet
