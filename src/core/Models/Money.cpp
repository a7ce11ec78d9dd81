#include "Models/Money.h"

#include "Localization/L10n.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <cstdio>
#include <limits>
#include <map>
#include <optional>

namespace purslet::Money {

namespace {

namespace number = icu::number;

// Decimal style, the language's separators and minus sign, exactly two decimals, no grouping;
// the number given is in cents, scaled by 10^-2 in ICU's decimal arithmetic (exact).
std::optional<number::LocalizedNumberFormatter> makeFormatter(const std::string& code) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(code.c_str());
    if (locale.isBogus()) {
        return std::nullopt;
    }
    auto formatter = number::NumberFormatter::withLocale(locale)
                         .grouping(UNUM_GROUPING_OFF)
                         .scale(number::Scale::powerOfTen(-2))
                         .precision(number::Precision::fixedFraction(2))
                         .roundingMode(UNUM_ROUND_HALFEVEN);
    if (formatter.copyErrorTo(status); U_FAILURE(status)) {
        return std::nullopt;
    }
    return formatter;
}

// Formatters are immutable once built, so one per language code is kept; the code is read on
// every call, so a change of language shows in the very next text.
const number::LocalizedNumberFormatter* formatterFor(const std::string& code) {
    // One cache per thread: a formatter is not shared between threads while it formats.
    thread_local std::map<std::string, std::optional<number::LocalizedNumberFormatter>, std::less<>> cache;
    auto it = cache.find(code);
    if (it == cache.end()) {
        // The code comes from a setting anyone can edit; keep the cache small whatever it holds.
        if (cache.size() >= 16) {
            cache.clear();
        }
        it = cache.emplace(code, makeFormatter(code)).first;
    }
    return it->second ? &*it->second : nullptr;
}

std::optional<std::string> formatted(std::int64_t cents) {
    const number::LocalizedNumberFormatter* formatter = formatterFor(L10n::effectiveCode());
    if (formatter == nullptr) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const number::FormattedNumber result = formatter->formatInt(cents, status);
    const icu::UnicodeString unicode = result.toString(status);
    std::string text;
    unicode.toUTF8String(text);
    if (U_FAILURE(status) || text.empty()) {
        return std::nullopt;
    }
    return text;
}

// The C library's digits, for a locale ICU cannot format: "-12.50".
std::string plainText(std::int64_t cents) {
    // The magnitude as unsigned, so the lowest int64 has one too.
    const std::uint64_t magnitude =
        cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%llu.%02llu", cents < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100),
                  static_cast<unsigned long long>(magnitude % 100));
    return buffer;
}

} // namespace

std::string display(std::int64_t cents) {
    auto number = formatted(cents);
    std::string text = number ? std::move(*number) : plainText(cents);
    text += " \u20AC";
    return text;
}

std::int64_t addCents(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

} // namespace purslet::Money
