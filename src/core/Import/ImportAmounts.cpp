/*
 * Reads amount cells written in many national styles into signed whole cents, and gathers hints on
 * which character a column uses as its decimal mark. parseAmountCell first tries a short path for
 * bare numbers; what that refuses goes through a peeling stage for signs, parentheses and currency
 * tokens, then a digit loop that checks the grouping. The mark is the caller's choice, and
 * DecimalEvidence can suggest it once cells have been added. The arithmetic stays in integers, so
 * no cents are lost to rounding.
 */
#include "Import/ImportAmounts.h"

#include <algorithm>
#include <array>
#include <limits>

namespace purslet {

namespace {

// The spaces are matched as whole UTF-8 sequences, so trimming cannot cut one of them in half.
constexpr std::string_view kNbsp = "\xC2\xA0";
constexpr std::string_view kNarrowNbsp = "\xE2\x80\xAF";
constexpr std::string_view kThinSpace = "\xE2\x80\x89";
constexpr std::string_view kFigureSpace = "\xE2\x80\x87";
constexpr std::string_view kMinusSign = "\xE2\x88\x92";

// Length of a space-like sequence at the start of s (0 when none).
std::size_t spaceAt(std::string_view s) {
    if (s.empty())
        return 0;
    if (s[0] == ' ' || s[0] == '\t')
        return 1;
    for (const auto sp : {kNbsp, kNarrowNbsp, kThinSpace, kFigureSpace})
        if (s.starts_with(sp))
            return sp.size();
    return 0;
}

std::size_t spaceAtEnd(std::string_view s) {
    if (s.empty())
        return 0;
    if (s.back() == ' ' || s.back() == '\t')
        return 1;
    for (const auto sp : {kNbsp, kNarrowNbsp, kThinSpace, kFigureSpace})
        if (s.ends_with(sp))
            return sp.size();
    return 0;
}

std::string_view trim(std::string_view s) {
    while (std::size_t n = spaceAt(s))
        s.remove_prefix(n);
    while (std::size_t n = spaceAtEnd(s))
        s.remove_suffix(n);
    return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Currency signs and the words taken for currencies, with the code they stand for.
struct CurrencyEntry {
    std::string_view text;
    std::string_view code;
};
// Letters in the first column must be lower case, because currencyNamed lowers the cell's text
// before comparing for equality.
constexpr std::array<CurrencyEntry, 24> kCurrencies{{
    {"\xE2\x82\xAC", "EUR"}, {"eur", "EUR"}, {"euro", "EUR"}, {"euros", "EUR"}, {"евро", "EUR"},
    {"$", "USD"}, {"us$", "USD"}, {"usd", "USD"}, {"\xC2\xA3", "GBP"}, {"gbp", "GBP"},
    {"\xE2\x82\xBD", "RUB"}, {"руб", "RUB"}, {"руб.", "RUB"}, {"р.", "RUB"}, {"rub", "RUB"},
    {"rur", "RUB"}, {"\xC2\xA5", "JPY"}, {"chf", "CHF"}, {"\xE2\x82\xB4", "UAH"}, {"грн", "UAH"},
    {"zł", "PLN"}, {"kč", "CZK"}, {"\xE2\x82\xB9", "INR"}, {"\xE2\x82\xBA", "TRY"},
}};

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    // The Cyrillic capitals of "РУБ", "Р", "ЕВРО", "ГРН" (D0 A0..D0 AF -> D1 80..D1 8F, D0 90..9F -> D0 B0..BF).
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        // Unsigned bytes are needed because plain char may be signed, and 0xD0 would then compare
        // as negative. The extra step after a match keeps the second byte from being read as the
        // start of another letter.
        const auto c = static_cast<unsigned char>(out[i]);
        const auto d = static_cast<unsigned char>(out[i + 1]);
        if (c == 0xD0 && d >= 0x90 && d <= 0x9F) {
            out[i + 1] = static_cast<char>(d + 0x20);
            ++i;
        } else if (c == 0xD0 && d >= 0xA0 && d <= 0xAF) {
            out[i] = '\xD1';
            out[i + 1] = static_cast<char>(d - 0x20);
            ++i;
        }
    }
    return out;
}

// The length of the currency token at the start (or, with `atEnd`, the end) of s, and its code.
std::size_t currencyToken(std::string_view s, bool atEnd, std::string& code) {
    // Longest match first: a run of letters (ASCII, Cyrillic), '.', '$' or a sign.
    std::size_t best = 0;
    // Longest first matters for "руб." and "US$": taking only "руб" or "$" would leave a stray "."
    // or "US" that makes the cell invalid. The limit is in bytes, and a Cyrillic letter takes two.
    // As currencyNamed trims, spaces next to the token go with it.
    for (std::size_t len = std::min<std::size_t>(s.size(), 12); len > 0; --len) {
        const std::string_view part = atEnd ? s.substr(s.size() - len) : s.substr(0, len);
        if (const auto named = currencyNamed(part)) {
            code = *named;
            best = len;
            break;
        }
    }
    return best;
}

} // namespace

// A code outside the table is tested on the text before lowering, so "SEK" is accepted and "sek"
// is not. Its three letters are not checked against a list.
std::optional<std::string> currencyNamed(std::string_view text) {
    const std::string_view t = trim(text);
    if (t.empty())
        return std::nullopt;
    const std::string lower = lowerAscii(t);
    for (const auto& entry : kCurrencies)
        if (entry.text == lower)
            return std::string(entry.code);
    // Any other three-letter ISO code in capitals.
    if (t.size() == 3 && std::all_of(t.begin(), t.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return std::string(t);
    return std::nullopt;
}

namespace {

// The cell most files write: an optional leading minus, at most 15 digits, then perhaps the
// decimal mark and one or two digits, with nothing around. Read here without the general
// reading's rounds of signs, currencies and groups, to the same cents; anything else is left to it.
bool plainAmount(std::string_view cell, char decimal, AmountCell& result) {
    // result is written only on success, so after a false return the general reading starts from
    // an untouched value.
    std::size_t i = 0;
    const std::size_t n = cell.size();
    const bool negative = n > 0 && cell[0] == '-';
    i += negative;
    const std::size_t wholeBegin = i;
    std::int64_t whole = 0;
    while (i < n && isDigit(cell[i]) && i - wholeBegin < 15)
        whole = whole * 10 + (cell[i++] - '0');
    if (i == wholeBegin)
        return false;
    std::int64_t fraction = 0;
    if (i < n) {
        // n - i counts the mark together with its digits, so 2 or 3 means one or two decimals. A
        // sixteenth digit also stops here, as it is not the mark, and the general reading then
        // reports tooLarge.
        if (cell[i] != decimal || n - i < 2 || n - i > 3)
            return false;
        for (std::size_t k = i + 1; k < n; ++k) {
            if (!isDigit(cell[k]))
                return false;
            fraction = fraction * 10 + (cell[k] - '0');
        }
        // A single decimal means tenths: "12.5" has fraction 5, which becomes 50 and gives 1250
        // cents.
        if (n - i == 2)
            fraction *= 10;
    }
    const std::int64_t cents = whole * 100 + fraction;
    result.cents = negative ? -cents : cents;
    result.status = AmountCell::Status::ok;
    return true;
}

} // namespace

AmountCell parseAmountCell(std::string_view cell, DecimalMark mark) {
    AmountCell result;
    // The enumerators' values must be the mark characters themselves, as the cast uses them
    // directly.
    if (plainAmount(cell, static_cast<char>(mark), result))
        return result;
    std::string_view s = trim(cell);
    if (s.empty())
        return result;
    bool negative = false;
    std::string code;
    bool parenthesised = false;
    // Signs, parentheses and currency tokens around the number, in any order, each once.
    for (int round = 0; round < 4; ++round) {
        // Each round removes one item and starts again, so at most four are peeled. A sign or
        // token left over after that fails in the digit loop.
        s = trim(s);
        if (!parenthesised && s.size() >= 2 && s.front() == '(' && s.back() == ')') {
            parenthesised = true;
            // Parentheses flip the sign just as a minus does, so "(12.50)" gives -1250 cents.
            negative = !negative;
            s = s.substr(1, s.size() - 2);
            continue;
        }
        if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
            negative = negative != (s.front() == '-');
            s.remove_prefix(1);
            continue;
        }
        if (s.starts_with(kMinusSign)) {
            negative = !negative;
            s.remove_prefix(kMinusSign.size());
            continue;
        }
        if (!s.empty() && s.back() == '-') {
            negative = !negative;
            s.remove_suffix(1);
            continue;
        }
        if (s.ends_with(kMinusSign)) {
            negative = !negative;
            s.remove_suffix(kMinusSign.size());
            continue;
        }
        // Once a code is found no further token is looked for, so a cell with two currencies keeps
        // the second one and ends up invalid.
        if (code.empty() && !s.empty() && !isDigit(s.front())) {
            if (const std::size_t n = currencyToken(s, false, code)) {
                s.remove_prefix(n);
                continue;
            }
        }
        if (code.empty() && !s.empty() && !isDigit(s.back())) {
            if (const std::size_t n = currencyToken(s, true, code)) {
                s.remove_suffix(n);
                continue;
            }
        }
        break;
    }
    s = trim(s);
    // A cell marked EUR leaves currency untouched, whereas "$5" sets it to "USD".
    if (code != "EUR")
        result.currency = code;
    if (s.empty()) {
        // A currency token with no number, as in "€", counts as an empty cell; a lone "-" is
        // invalid.
        result.status = code.empty() ? AmountCell::Status::invalid : AmountCell::Status::empty;
        return result;
    }

    const char decimal = static_cast<char>(mark);
    const char otherMark = mark == DecimalMark::point ? ',' : '.';
    std::int64_t whole = 0;
    int wholeDigits = 0;
    int groupDigits = 0;     // digits since the last group separator
    bool grouped = false;
    bool sawDecimal = false;
    std::int64_t fraction = 0;
    int fractionDigits = 0;
    std::size_t pos = 0;
    bool lastWasSeparator = false;
    while (pos < s.size()) {
        const char c = s[pos];
        if (isDigit(c)) {
            if (sawDecimal) {
                // Further decimals are counted but not added up; the count alone later yields
                // tooManyDigits.
                if (++fractionDigits <= 2)
                    fraction = fraction * 10 + (c - '0');
            } else {
                // Fifteen digits, leading zeros included, keep whole * 100 + 99 well inside 64
                // bits.
                if (wholeDigits >= 15) {
                    result.status = AmountCell::Status::tooLarge;
                    return result;
                }
                whole = whole * 10 + (c - '0');
                ++wholeDigits;
                ++groupDigits;
                if (grouped && groupDigits > 3) {
                    result.status = AmountCell::Status::invalid;
                    return result;
                }
            }
            lastWasSeparator = false;
            ++pos;
            continue;
        }
        if (c == decimal) {
            // The group before the decimal mark must be full: with a comma mark "1.234,56" passes
            // and "1.23,45" does not.
            if (sawDecimal || (grouped && groupDigits != 3)) {
                result.status = AmountCell::Status::invalid;
                return result;
            }
            sawDecimal = true;
            lastWasSeparator = false;
            ++pos;
            continue;
        }
        std::size_t groupLength = 0;
        if (c == otherMark || c == '\'')
            groupLength = 1;
        else if (s.substr(pos).starts_with("\xE2\x80\x99")) // a typographic apostrophe
            groupLength = 3;
        else
            groupLength = spaceAt(s.substr(pos));
        // One to three digits must stand before the first separator and exactly three between
        // later ones, and none may follow the decimal mark. With a point mark "1,234,567" passes
        // and "1234,567" fails.
        if (groupLength == 0 || sawDecimal || lastWasSeparator || wholeDigits == 0 ||
            (grouped && groupDigits != 3) || (!grouped && groupDigits > 3)) {
            result.status = AmountCell::Status::invalid;
            return result;
        }
        grouped = true;
        groupDigits = 0;
        lastWasSeparator = true;
        pos += groupLength;
    }
    // The last group must be full too, which keeps "12,50" read with a point mark from turning
    // into 1250 units. "12." and ".5" pass with a point mark, as 1200 and 50 cents, but a mark
    // without digits does not.
    if (lastWasSeparator || (grouped && groupDigits != 3) || (wholeDigits == 0 && fractionDigits == 0) ||
        (sawDecimal && fractionDigits == 0 && wholeDigits == 0)) {
        result.status = AmountCell::Status::invalid;
        return result;
    }
    // A third decimal is reported rather than rounded, even when it is a zero as in "1.500".
    if (fractionDigits > 2) {
        result.status = AmountCell::Status::tooManyDigits;
        return result;
    }
    if (fractionDigits == 1)
        fraction *= 10;
    const std::int64_t cents = whole * 100 + fraction;
    result.cents = negative ? -cents : cents;
    result.status = AmountCell::Status::ok;
    return result;
}

// Adds at most one vote per cell, and none for a cell without a digit or without a mark.
void DecimalEvidence::add(std::string_view cell) {
    std::size_t points = 0, commas = 0;
    std::size_t lastPoint = 0, lastComma = 0;
    std::size_t firstDigit = std::string_view::npos;
    std::size_t lastDigit = 0;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        const char c = cell[i];
        if (c == '.') {
            ++points;
            lastPoint = i;
        } else if (c == ',') {
            ++commas;
            lastComma = i;
        } else if (isDigit(c)) {
            if (firstDigit == std::string_view::npos)
                firstDigit = i;
            lastDigit = i;
        }
    }
    if (firstDigit == std::string_view::npos || points + commas == 0)
        return;
    // With both marks present the later one is the decimal mark: "1.234,56" votes for the comma.
    if (points && commas) {
        (lastPoint > lastComma ? point : comma) += 1;
        return;
    }
    const bool isPoint = points > 0;
    const std::size_t count = isPoint ? points : commas;
    const std::size_t at = isPoint ? lastPoint : lastComma;
    if (count > 1) { // repeated: a group separator, so the other mark is the decimal one
        (isPoint ? comma : point) += 1;
        return;
    }
    if (at < firstDigit || at > lastDigit) { // ".50" or "12." : only a decimal mark does that
        (isPoint ? point : comma) += 1;
        return;
    }
    // A single mark is ambiguous when exactly three digits follow and at most three precede it:
    // "1.234" may be a thousand or a fraction. "12.50" and "1234.567" cannot be grouped numbers,
    // so they vote for the mark they use.
    std::size_t after = 0;
    for (std::size_t i = at + 1; i < cell.size() && isDigit(cell[i]); ++i)
        ++after;
    std::size_t before = 0;
    for (std::size_t i = at; i > 0 && isDigit(cell[i - 1]); --i)
        ++before;
    // The test of before comes first because it guarantees that cell[at - 1] exists. A lone zero
    // does not start a grouped number, so "0.125" votes for the point.
    const bool leadingZero = before == 1 && cell[at - 1] == '0';
    if (after != 3 || before > 3 || leadingZero)
        (isPoint ? point : comma) += 1;
    else
        ++undecided;
}

std::optional<DecimalMark> DecimalEvidence::decided() const {
    // No answer is given only when each cell that could count was ambiguous, and the caller must
    // then choose. Without marks both readings agree, so point will do; a tie of votes also gives
    // point.
    if (point == 0 && comma == 0)
        return undecided ? std::nullopt : std::optional<DecimalMark>(DecimalMark::point);
    return comma > point ? DecimalMark::comma : DecimalMark::point;
}

} // namespace purslet
