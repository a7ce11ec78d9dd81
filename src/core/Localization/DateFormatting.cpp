#include "Localization/DateFormatting.h"

#include "Localization/L10n.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <map>
#include <memory>

namespace purslet {

namespace {

// The formatters of one language code. Built on first use.
struct Texts {
    std::unique_ptr<icu::SimpleDateFormat> monthTitle;
    std::unique_ptr<icu::SimpleDateFormat> shortMonthTitle;
    std::unique_ptr<icu::SimpleDateFormat> dayMonth;
    std::unique_ptr<icu::DateFormat> mediumDate;
    bool dayMonthFailed = false;
};

// One thread's formatters, for one time zone (each formatter keeps the zone that was the default
// when it was built, which is why all of them are dropped when the zone changes). ICU formatters
// are not safe to share while they format, so each thread has its own.
struct Formatters {
    unsigned generation = 0;
    std::map<std::string, Texts, std::less<>> texts;
    std::unique_ptr<icu::SimpleDateFormat> iso;
};

Formatters& formatters() {
    thread_local Formatters slot;
    const unsigned generation = timeZoneGeneration();
    if (slot.generation != generation) {
        slot = Formatters{generation, {}, {}};
    }
    return slot;
}

Texts& textsFor(const std::string& code) {
    auto& all = formatters().texts;
    auto it = all.find(code);
    if (it == all.end()) {
        // The code comes from a setting anyone can edit; keep the cache small whatever it holds.
        if (all.size() >= 16) {
            all.clear();
        }
        it = all.try_emplace(code).first;
    }
    return it->second;
}

// A formatter for a fixed pattern in the locale, always in the Gregorian calendar the month
// arithmetic uses (a locale whose default calendar differs would otherwise title other months).
std::unique_ptr<icu::SimpleDateFormat> makePattern(const icu::UnicodeString& pattern,
                                                   const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return format;
}

icu::Locale localeFor(const std::string& code) {
    icu::Locale locale(code.c_str());
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", "gregorian", status);
    return locale;
}

// The formatter's text for the calendar as it is set.
std::string format(icu::DateFormat* formatter, icu::Calendar* calendar) {
    if (formatter == nullptr || calendar == nullptr) {
        return {};
    }
    icu::UnicodeString text;
    icu::FieldPosition position;
    formatter->format(*calendar, text, position);
    std::string result;
    text.toUTF8String(result);
    return result;
}

std::string format(icu::DateFormat* formatter, Date date) {
    return formatter != nullptr ? format(formatter, calendarAt(date)) : std::string();
}

icu::SimpleDateFormat* monthFormatter(bool abbreviated) {
    const std::string code = L10n::effectiveCode();
    Texts& texts = textsFor(code);
    auto& slot = abbreviated ? texts.shortMonthTitle : texts.monthTitle;
    if (!slot) {
        slot = makePattern(abbreviated ? u"LLL" : u"LLLL yyyy", localeFor(code));
    }
    return slot.get();
}

icu::SimpleDateFormat* dayMonthFormatter() {
    const std::string code = L10n::effectiveCode();
    Texts& texts = textsFor(code);
    if (!texts.dayMonth && !texts.dayMonthFailed) {
        const icu::Locale locale = localeFor(code);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_SUCCESS(status) && generator) {
            const icu::UnicodeString pattern = generator->getBestPattern(u"dMMMM", status);
            if (U_SUCCESS(status)) {
                texts.dayMonth = makePattern(pattern, locale);
            }
        }
        texts.dayMonthFailed = !texts.dayMonth;
    }
    return texts.dayMonth.get();
}

} // namespace

std::string monthTitle(Date date) {
    return format(monthFormatter(false), date);
}

std::string shortMonthTitle(Date date) {
    return format(monthFormatter(true), date);
}

std::string dayTitle(Date date) {
    // Asked first: finding today's bounds moves this thread's calendar.
    const NearDay near = nearDay(date);
    if (near == NearDay::today) {
        return L10n::t("Today");
    }
    if (near == NearDay::yesterday) {
        return L10n::t("Yesterday");
    }
    icu::DateFormat* formatter = dayMonthFormatter();
    icu::Calendar* calendar = calendarAt(date);
    std::string text = format(formatter, calendar);
    if (near != NearDay::thisYear && !text.empty()) {
        // The calendar is still at this date with its fields computed.
        UErrorCode status = U_ZERO_ERROR;
        const int year = calendar->get(UCAL_EXTENDED_YEAR, status);
        if (U_SUCCESS(status)) {
            text += ' ';
            text += std::to_string(year);
        }
    }
    return text;
}

std::string mediumDateText(Date date) {
    const std::string code = L10n::effectiveCode();
    Texts& texts = textsFor(code);
    if (!texts.mediumDate) {
        texts.mediumDate.reset(
            icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, localeFor(code)));
    }
    return format(texts.mediumDate.get(), date);
}

std::string isoDay(Date date) {
    auto& iso = formatters().iso;
    if (!iso) {
        iso = makePattern(u"yyyy-MM-dd", icu::Locale("en_US_POSIX"));
    }
    return format(iso.get(), date);
}

} // namespace purslet
