/*
 * Works out what each column of an imported table holds from its header names, and tells whether a
 * mapping is usable. A header is first compared with HomeBank's fixed column order; if that fails,
 * each name is looked up in lists of English, German and Russian headings. Header names, list
 * names and indicator cells all pass through categoryFold before they are compared. The guess may
 * lack columns, so ColumnMapping::complete has to be asked before rows are read with it.
 */
#include "Import/ColumnMapping.h"

#include "Import/ImportCategories.h"

#include <algorithm>
#include <array>

namespace purslet {

namespace {

// An unset column passes, so complete tests the required ones for presence separately.
bool inRange(const std::optional<int>& column, int columns) {
    return !column || (*column >= 0 && *column < columns);
}

// `fold` must already be folded by the caller; only the list's names are folded here. The whole
// text has to match, so "value date" is never taken for the amount heading "value".
template <std::size_t N>
bool oneOf(const std::string& fold, const std::array<std::string_view, N>& names) {
    // The names fold like the header, so "Комментарий" meets the fold of "комментарий".
    return std::any_of(names.begin(), names.end(), [&fold](std::string_view n) { return categoryFold(n) == fold; });
}

constexpr std::array<std::string_view, 14> kDateNames{
    "date", "datum", "дата", "booking date", "transaction date", "posting date", "buchungstag",
    "buchungsdatum", "дата операции", "дата платежа", "value date", "valuta", "day", "день"};
constexpr std::array<std::string_view, 12> kAmountNames{
    "amount", "betrag", "сумма", "sum", "value", "сумма операции", "сумма платежа", "total",
    "amount (eur)", "betrag (eur)", "сумма в валюте счета", "umsatz"};
constexpr std::array<std::string_view, 10> kDebitNames{
    "debit", "debits", "withdrawal", "withdrawals", "paid out", "money out", "расход", "списание",
    "soll", "outflow"};
constexpr std::array<std::string_view, 10> kCreditNames{
    "credit", "credits", "deposit", "deposits", "paid in", "money in", "приход", "зачисление",
    "haben", "inflow"};
constexpr std::array<std::string_view, 6> kIndicatorNames{
    "debit/credit", "dr/cr", "credit/debit", "soll/haben", "s/h", "type"};
constexpr std::array<std::string_view, 4> kCategoryNames{"category", "категория", "kategorie", "categorie"};
constexpr std::array<std::string_view, 16> kNoteNames{
    "note", "notes", "description", "memo", "payee", "details", "комментарий", "описание",
    "назначение", "назначение платежа", "verwendungszweck", "beschreibung", "text", "reference",
    "merchant", "получатель"};
constexpr std::array<std::string_view, 4> kCurrencyNames{"currency", "валюта", "wahrung", "ccy"};

} // namespace

// Only the columns that amountKind uses are examined: a stale debit index out of range does no
// harm to a single amount. Category and currency may be unset, and the note list may be empty.
bool ColumnMapping::complete(int columns) const {
    if (!date || !inRange(date, columns) || !inRange(category, columns) || !inRange(currency, columns))
        return false;
    for (const int n : note)
        if (n < 0 || n >= columns)
            return false;
    switch (amountKind) {
    case AmountKind::single:
        return amount && inRange(amount, columns);
    case AmountKind::debitCredit:
        return debit && credit && inRange(debit, columns) && inRange(credit, columns);
    case AmountKind::withIndicator:
        return amount && indicator && inRange(amount, columns) && inRange(indicator, columns);
    }
    // Reached only if amountKind holds a value outside the enumerators.
    return false;
}

LayoutGuess guessLayout(std::span<const std::string_view> header) {
    LayoutGuess guess;
    std::vector<std::string> folds;
    folds.reserve(header.size());
    for (const auto name : header)
        folds.push_back(categoryFold(name));

    // HomeBank: its columns in order, an optional leading "account" and "status" after "amount".
    {
        std::size_t i = 0;
        // Moves `i` on only when the name matches, so an optional column that is absent leaves the
        // position for the next test.
        const auto is = [&](std::initializer_list<std::string_view> names) {
            if (i >= folds.size())
                return false;
            for (const auto n : names)
                if (folds[i] == n) {
                    ++i;
                    return true;
                }
            return false;
        };
        const bool account = is({"account"});
        const std::size_t base = i;
        if (is({"date"}) && is({"payment", "paymode"}) && is({"info"}) && is({"payee"}) && is({"memo"}) &&
            is({"amount"})) {
            const bool status = is({"status"});
            // Requiring the header to end here keeps a table with further columns out of this
            // layout. Nothing in `guess` has been set before this point, so a failed match leaves
            // it clean for the search by name.
            if (is({"category"}) && is({"tags", "tag"}) && i == folds.size()) {
                (void)account;
                const int b = static_cast<int>(base);
                guess.layout = ImportLayout::homeBank;
                // With both optional columns the order is account, date, payment, info, payee,
                // memo, amount, status, category, tags. Then b is 1, the date 1, the amount 6, the
                // category 1 + 7 = 8 and the notes 4 and 5.
                guess.mapping.date = b;
                guess.mapping.amount = b + 5;
                guess.mapping.category = b + (status ? 7 : 6);
                guess.mapping.note = {b + 3, b + 4};
                guess.mapping.subcategoryAfterColon = true;
                return guess;
            }
        }
    }

    ColumnMapping& m = guess.mapping;
    // Held apart from the mapping until an amount column is known, because an indicator is of use
    // only beside one.
    std::optional<int> indicator;
    for (std::size_t i = 0; i < folds.size(); ++i) {
        const std::string& f = folds[i];
        const int c = static_cast<int>(i);
        // Each column gets one role at most, and the first column to match a role keeps it: of
        // "date" and "booking date" the second is left unused. Notes are the exception, and every
        // matching column is collected in header order.
        if (!m.date && oneOf(f, kDateNames))
            m.date = c;
        else if (!m.amount && oneOf(f, kAmountNames))
            m.amount = c;
        else if (!m.debit && oneOf(f, kDebitNames))
            m.debit = c;
        else if (!m.credit && oneOf(f, kCreditNames))
            m.credit = c;
        else if (!indicator && oneOf(f, kIndicatorNames))
            indicator = c;
        else if (!m.category && oneOf(f, kCategoryNames))
            m.category = c;
        else if (!m.currency && oneOf(f, kCurrencyNames))
            m.currency = c;
        else if (oneOf(f, kNoteNames))
            m.note.push_back(c);
    }
    // An amount column outranks a debit and credit pair when a header has all three. A credit
    // column alone leaves the amount unset, and complete then reports the mapping as unusable.
    if (!m.amount && m.debit && m.credit) {
        m.amountKind = ColumnMapping::AmountKind::debitCredit;
    } else if (m.amount && indicator) {
        m.amountKind = ColumnMapping::AmountKind::withIndicator;
        m.indicator = indicator;
    } else if (!m.amount && m.debit) {
        m.amount = m.debit; // a Debit column alone holds the spending
    }
    return guess;
}

// True for a debit, false for a credit, none for a cell in neither list. Test for a value before
// reading it: the optional used as a condition is true for a credit as well.
std::optional<bool> indicatorIsDebit(std::string_view cell) {
    const std::string f = categoryFold(cell);
    static constexpr std::array<std::string_view, 14> debit{
        "d", "dr", "db", "debit", "debet", "s", "soll", "-", "расход", "списание", "дебет", "out", "withdrawal", "payment"};
    static constexpr std::array<std::string_view, 12> credit{
        "c", "cr", "credit", "h", "haben", "+", "приход", "зачисление", "кредит", "in", "deposit", "income"};
    if (oneOf(f, debit))
        return true;
    if (oneOf(f, credit))
        return false;
    return std::nullopt;
}

// Joins the names as they stand, without folding, so headers that differ only in case get
// different keys.
std::string headerKey(std::span<const std::string_view> header) {
    std::string key;
    for (std::size_t i = 0; i < header.size(); ++i) {
        // The separator keeps column borders in the key: "ab", "c" and "a", "bc" would otherwise
        // both give "abc".
        if (i)
            key += '\x1F';
        key.append(header[i]);
    }
    return key;
}

} // namespace purslet
