/*
 * Puts a recurrence rule into a phrase in the interface language. The frequency selects the
 * phrase, with one wording for an interval of 1 and a plural form for other intervals. Weekly and
 * yearly rules first have their weekdays or their date written out through ICU. Both helpers read
 * the language code on every call and build a plainer text when ICU reports an error.
 */
#include "Recurrence/FrequencyText.h"

#include "Localization/L10n.h"
#include "Localization/PluralText.h"
#include "Recurrence/DayNumber.h"

#include <unicode/dtptngen.h>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <vector>

namespace purslet {

namespace {

// The weekdays as the object of "on ..." ("Mondays", "понедельникам"), Monday first.
constexpr const char* kWeekdayKeys[7] = {"Mondays", "Tuesdays", "Wednesdays", "Thursdays",
                                         "Fridays", "Saturdays", "Sundays"};

// Bit 0 of the mask is Monday and bit 6 Sunday, so a mask of 5 lists Mondays and Wednesdays.
std::string weekdayList(std::uint8_t mask) {
    std::vector<icu::UnicodeString> items;
    for (int weekday = 0; weekday < 7; ++weekday) {
        if ((mask & (1U << weekday)) != 0) {
            items.push_back(icu::UnicodeString::fromUTF8(L10n::t(kWeekdayKeys[weekday])));
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::ListFormatter> list(
        icu::ListFormatter::createInstance(icu::Locale(L10n::effectiveCode().c_str()), status));
    icu::UnicodeString joined;
    if (U_SUCCESS(status) && list) {
        list->format(items.data(), static_cast<int32_t>(items.size()), joined, status);
    }
    // Tested again because format() can fail after the formatter was created. The text is cleared
    // first, so nothing half-written stays in front of the comma-separated list.
    if (U_FAILURE(status) || !list) {
        joined.remove();
        for (std::size_t i = 0; i < items.size(); ++i) {
            joined += (i == 0 ? icu::UnicodeString() : icu::UnicodeString(", ")) + items[i];
        }
    }
    std::string text;
    joined.toUTF8String(text);
    return text;
}

// "February 29", "29 февраля": the day and month in the interface language, no year.
std::string dayAndMonth(int month, int day) {
    const icu::Locale locale(L10n::effectiveCode().c_str());
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) {
        // Digits only, day first: 29 February becomes "29.2".
        return std::to_string(day) + "." + std::to_string(month);
    }
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("dMMMM"), status);
    // ICU calls do nothing once status holds an error, so the single check below covers the
    // pattern and the formatter.
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status)) {
        return std::to_string(day) + "." + std::to_string(month);
    }
    // The time formatted below is midnight GMT; in a zone west of it the text would name the day
    // before.
    format.adoptTimeZone(icu::TimeZone::createTimeZone("Etc/GMT"));
    // A leap year, so that 29 February has a day to be shown on.
    const double millis = static_cast<double>(civil::number(CalendarDay{2000, month, day})) * 86400000.0;
    icu::UnicodeString result;
    format.format(millis, result);
    std::string text;
    result.toUTF8String(text);
    return text;
}

} // namespace

std::string frequencyText(const RecurrenceRule& rule) {
    const int n = rule.interval;
    switch (rule.frequency) {
    case RecurrenceFrequency::daily:
        return n == 1 ? L10n::t("Daily") : L10n::formatPlural("Every %lld days", n);
    case RecurrenceFrequency::weekly: {
        std::uint8_t mask = rule.weekdays & kAllWeekdays;
        // A weekly rule without weekdays takes the one it starts on: a Wednesday start is weekday
        // 2, giving mask 4. Bits beyond the seven days were dropped above, so they cannot prevent
        // this.
        if (mask == 0) {
            mask = static_cast<std::uint8_t>(1U << civil::weekday(rule.start));
        }
        const std::string list = weekdayList(mask);
        return n == 1 ? L10n::format("Weekly on %@", list) : L10n::formatPlural("Every %lld weeks on %@", n, list);
    }
    case RecurrenceFrequency::monthly:
        // Tested before dayOfMonth, which has no effect on the text when this flag is set.
        if (rule.lastDayOfMonth) {
            return n == 1 ? L10n::t("Monthly on the last day")
                          : L10n::formatPlural("Every %lld months on the last day", n);
        }
        // The plural phrase has %@ for the day, so it is passed as text there and as a number to
        // the %lld of the other.
        return n == 1 ? L10n::format("Monthly on day %lld", rule.dayOfMonth)
                      : L10n::formatPlural("Every %lld months on day %@", n, std::to_string(rule.dayOfMonth));
    case RecurrenceFrequency::yearly: {
        const std::string day = dayAndMonth(rule.start.month, rule.start.day);
        return n == 1 ? L10n::format("Yearly on %@", day) : L10n::formatPlural("Every %lld years on %@", n, day);
    }
    }
    // Reached only by a frequency value that matches no case; the text is then empty.
    return {};
}

} // namespace purslet
