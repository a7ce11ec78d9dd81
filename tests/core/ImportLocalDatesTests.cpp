// The import's day and instant arithmetic against ICU's own calendar, in zones whose history has
// the transitions that are easy to get wrong: summer time at midnight, half-hour and 45-minute
// offsets, a skipped day, a zone that moved its standard offset.
#include "Import/ImportDates.h"
#include "Import/ImportDuplicates.h"
#include "Support/Calendar.h"

#include <gtest/gtest.h>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace purslet {
namespace {

constexpr const char* kZones[] = {"Europe/Berlin", "America/Sao_Paulo", "Pacific/Apia", "Australia/Lord_Howe",
                                  "Asia/Kathmandu", "Europe/Moscow", "UTC"};

struct ZoneCalendar {
    std::unique_ptr<icu::Calendar> calendar;
    ZoneCalendar() {
        UErrorCode status = U_ZERO_ERROR;
        calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createDefault(), status);
    }
    // The instant ICU gives a local wall time (lenient, as the calendar reads skipped times).
    double instant(int y, int m, int d, int hour, int minute) {
        UErrorCode status = U_ZERO_ERROR;
        calendar->clear();
        calendar->set(y, m - 1, d, hour, minute, 0);
        return calendar->getTime(status) / 1000.0;
    }
    std::int64_t localDay(double seconds) {
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(seconds * 1000.0, status);
        return daysFromCivil(calendar->get(UCAL_EXTENDED_YEAR, status), calendar->get(UCAL_MONTH, status) + 1,
                             calendar->get(UCAL_DATE, status));
    }
};

// Every noon from 1500 to 2100, and times of day around midnight (where most zones change their
// clocks) for the last decades, read in a scattered order so spans are found out of order.
TEST(ImportLocalDates, WallTimesAndLocalDaysAreWhatTheCalendarSays) {
    const std::int64_t first = daysFromCivil(1500, 1, 1);
    const std::int64_t last = daysFromCivil(2100, 12, 31);
    const std::int64_t gregorian = daysFromCivil(1583, 1, 1);
    const std::int64_t recent = daysFromCivil(1995, 1, 1);
    const std::int64_t end = daysFromCivil(2035, 1, 1);
    const std::int64_t count = last - first + 1;
    for (const char* zone : kZones) {
        SCOPED_TRACE(zone);
        setTimeZoneForTesting(zone);
        ZoneCalendar reference;
        LocalDates dates;
        int mismatches = 0;
        for (std::int64_t k = 0; k < count && mismatches < 5; ++k) {
            const std::int64_t day = first + (k * 7919) % count; // 7919 is prime to the count
            ParsedDate date = civilFromDays(day);
            const double noon = reference.instant(date.year, date.month, date.day, 12, 0);
            const auto read = dates.instant(date);
            ASSERT_TRUE(read);
            if (read->seconds != noon) {
                ++mismatches;
                ADD_FAILURE() << date.year << "-" << date.month << "-" << date.day << " noon " << read->seconds
                              << " != " << noon;
            }
            // Before 1583 the calendar counts Julian days; local days are Gregorian throughout.
            if (day >= gregorian && reference.localDay(noon) != dates.localDayNumber(Date(noon))) {
                ++mismatches;
                ADD_FAILURE() << "local day of " << noon;
            }
            if (day < recent || day >= end)
                continue;
            for (const int hour : {0, 1, 2, 3, 23}) {
                for (const int minute : {0, 30}) {
                    date.hasTime = true;
                    date.hour = hour;
                    date.minute = minute;
                    const double expected = reference.instant(date.year, date.month, date.day, hour, minute);
                    const auto got = dates.instant(date);
                    ASSERT_TRUE(got);
                    if (got->seconds != expected) {
                        ++mismatches;
                        ADD_FAILURE() << date.year << "-" << date.month << "-" << date.day << " " << hour << ":"
                                      << minute << " " << got->seconds << " != " << expected;
                    }
                    // Just before and at the instant: the local day changes where the calendar's does.
                    for (const double at : {expected - 1, expected}) {
                        if (reference.localDay(at) != dates.localDayNumber(Date(at))) {
                            ++mismatches;
                            ADD_FAILURE() << "local day of " << at;
                        }
                    }
                }
            }
        }
    }
    setTimeZoneForTesting("Europe/Berlin");
}

// Stored copies are used up one by one, and notes count as equal after trimming and case folding
// only on the same day, cents and category.
TEST(ImportDuplicateIndex, EachStoredCopyMarksOneEqualRow) {
    const struct Stored {
        std::int64_t day, cents;
        PersistentID category;
        std::string note;
    } stored[] = {
        {100, 1250, 1, "Coffee"}, {100, 1250, 1, "coffee "}, {100, 1250, 2, "Coffee"},
        {101, 999, 0, "  ÄPFEL "}, {102, 500, 1, ""},
    };
    const struct Row {
        std::int64_t day, cents;
        PersistentID category;
        const char* note;
        bool duplicate;
    } rows[] = {
        {100, 1250, 1, "COFFEE", true},  // the first stored copy
        {100, 1250, 1, "Coffee", true},  // the second
        {100, 1250, 1, "coffee", false}, // none left on category 1
        {100, 1250, 2, "coffee", true},
        {100, 1250, 3, "coffee", false}, // another category
        {100, 1251, 1, "coffee", false}, // another amount
        {101, 999, 0, "äpfel", true},    // folded beyond ASCII
        {101, 999, 0, "äpfel", false},
        {102, 500, 1, " ", true},        // blank is the empty note
        {103, 500, 1, "", false},        // another day
    };
    DuplicateIndex index;
    for (const Row& r : rows)
        index.expect(r.day, r.cents);
    for (const Stored& s : stored)
        if (index.expected(s.day, s.cents))
            index.addStored(s.day, s.cents, s.category, s.note);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.day << " " << r.cents << " " << r.category << " '" << r.note << "'");
        bool asked = false;
        const bool duplicate = index.storedOn(r.day, r.cents) &&
                               index.takeMatch(r.day, r.cents, r.category, [&] {
                                   asked = true;
                                   return std::string(r.note);
                               });
        EXPECT_EQ(duplicate, r.duplicate);
        if (duplicate) {
            EXPECT_TRUE(asked);
        }
    }
    // A row on no stored day, amount and category has its note never read.
    bool asked = false;
    EXPECT_FALSE(index.takeMatch(100, 1250, 9, [&] {
        asked = true;
        return std::string("Coffee");
    }));
    EXPECT_FALSE(asked);
}

} // namespace
} // namespace purslet
