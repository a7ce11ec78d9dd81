#include "Support/AmountParser.h"

#include "Support/Cents.h"
#include "Support/TextTrimming.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace purslet {

namespace {

// The C locale, made once: the decimal point is "." whatever the process's locale says.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

std::optional<double> parseEuroAmount(std::string_view text) {
    std::string normalized(text);
    for (char& ch : normalized)
        if (ch == ',')
            ch = '.';
    const std::string number = trimmedWhitespaceAndNewlines(normalized);
    if (number.empty())
        return std::nullopt;

    const locale_t locale = cLocale();
    if (locale == locale_t(nullptr))
        return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(number.c_str(), &end, locale);
    // The whole text must be the number (a NUL inside stops strtod early and so fails here too).
    if (end != number.c_str() + number.size())
        return std::nullopt;
    if (!std::isfinite(value) || !(value > 0.0) || value > maximumAmount)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseAmount(std::string_view text) {
    const auto euros = parseEuroAmount(text);
    return euros ? centsFromAmount(*euros) : std::nullopt;
}

} // namespace purslet
