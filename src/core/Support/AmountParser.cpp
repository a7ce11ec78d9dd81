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

std::variant<double, AmountRefusal> readAmount(std::string_view text) {
    std::string normalized(text);
    for (char& ch : normalized)
        if (ch == ',')
            ch = '.';
    const std::string number = trimmedWhitespaceAndNewlines(normalized);
    if (number.empty())
        return AmountRefusal::empty;

    const locale_t locale = cLocale();
    if (locale == locale_t(nullptr))
        return AmountRefusal::notANumber;
    char* end = nullptr;
    const double value = strtod_l(number.c_str(), &end, locale);
    // The whole text must be the number (a NUL inside stops strtod early and so fails here too).
    if (end != number.c_str() + number.size() || std::isnan(value))
        return AmountRefusal::notANumber;
    if (value == 0.0) // an underflow too
        return AmountRefusal::zero;
    if (value < 0.0)
        return AmountRefusal::negative;
    if (value > maximumAmount) // infinity too
        return AmountRefusal::tooLarge;
    return value;
}

std::optional<double> parseEuroAmount(std::string_view text) {
    const auto read = readAmount(text);
    if (const double* value = std::get_if<double>(&read))
        return *value;
    return std::nullopt;
}

std::optional<std::int64_t> parseAmount(std::string_view text) {
    const auto euros = parseEuroAmount(text);
    return euros ? centsFromAmount(*euros) : std::nullopt;
}

} // namespace purslet
