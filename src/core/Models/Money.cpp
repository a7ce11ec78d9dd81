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

// Decimal style, the language's separators and minus sign, exactly two decimals, no grouping.
std::optional<number::LocalizedNumberFormatter> makeFormatter(const std::string& code) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(code.c_str());
    if (locale.isBogus()) {
        return std::nullopt;
    }
    auto formatter = number::NumberFormatter::withLocale(locale)
                         .grouping(UNUM_GROUPING_OFF)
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

std::optional<std::string> formatted(double value) {
    const number::LocalizedNumberFormatter* formatter = formatterFor(L10n::effectiveCode());
    if (formatter == nullptr) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const number::FormattedNumber result = formatter->formatDouble(value, status);
    const icu::UnicodeString unicode = result.toString(status);
    std::string text;
    unicode.toUTF8String(text);
    if (U_FAILURE(status) || text.empty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::string display(double value) {
    std::string text;
    if (auto number = formatted(value)) {
        text = std::move(*number);
    } else {
        // Large values need more than a small buffer: ask for the length first.
        const int length = std::snprintf(nullptr, 0, "%.2f", value);
        if (length > 0) {
            text.resize(static_cast<std::size_t>(length) + 1);
            std::snprintf(text.data(), text.size(), "%.2f", value);
            text.resize(static_cast<std::size_t>(length));
        }
    }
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
