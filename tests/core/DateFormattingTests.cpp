/*
 * Checks the calendar arithmetic and the date texts against instants computed independently:
 * local() turns a wall time and a stated UTC offset into seconds without asking the time zone
 * under test. The fixture CalendarTest replaces three things the whole process shares, the time
 * zone, the standard settings and the clock, and its teardown puts them back so that tests do not
 * affect each other. Each test first picks a zone, then a language and a current time where the
 * result depends on them, and only then calls the functions. The parameterised suites repeat the
 * same checks over zones or languages, with cases chosen around clock changes, month ends and year
 * ends.
 */
#include "Localization/DateFormatting.h"

#include "Localization/L10n.h"
#include "Support/Clock.h"
#include "Support/UserSettings.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

namespace purslet {
namespace {

// A UTC instant from a local wall time and the zone's offset from UTC at that time.
Date local(int y, int m, int d, int h, int mi, int s, double offsetHours) {
    using namespace std::chrono;
    const sys_days day{year{y} / month{static_cast<unsigned>(m)} / static_cast<unsigned>(d)};
    // The type is written out as std::chrono::seconds because the variable being declared is
    // already in scope here and hides the name from the using directive.
    const double seconds =
        static_cast<double>(duration_cast<std::chrono::seconds>(day.time_since_epoch()).count());
    // Offsets count east of UTC as positive, so they are subtracted. Midnight of 1 March 2024 in
    // Berlin, offset 1, is 1709251200 - 3600 = 1709247600, which is 23:00 UTC on 29 February.
    return Date(seconds + h * 3600.0 + mi * 60.0 + s - offsetHours * 3600.0);
}

// Pins the process's time zone and the interface language for one test, and puts both back.
class CalendarTest : public ::testing::Test {
  protected:
    // Runs before each test on a new fixture object, so m_previousZone is empty when the zone's id
    // is appended to it. The zone is kept by its id because that is what setTimeZoneForTesting
    // takes.
    void SetUp() override {
        // createDefault() hands over ownership of the zone object, hence the unique_ptr.
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
        icu::UnicodeString id;
        zone->getID(id);
        id.toUTF8String(m_previousZone);
        UserSettings::setStandard(&m_settings);
        // The directory is a macro that the build has to define.
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
        setLanguage("en");
    }
    void TearDown() override {
        Clock::clearOverride();
        // The standard settings point at a member of this fixture, so they must be released here,
        // before the object is destroyed.
        UserSettings::setStandard(nullptr);
        setTimeZoneForTesting(m_previousZone);
    }
    // Writes only the setting. The text functions are expected to pick the language up from there
    // at their next call.
    void setLanguage(const std::string& code) { m_settings.setString("appLanguage", code); }
    static void setNow(Date now) {
        // The time is captured by value, as the override is called long after this function has
        // returned. The clock then stands still until it is set again or the teardown clears it.
        Clock::setOverride([now] { return now; });
    }

    // Holds the settings of one test only, so a language chosen in one test does not reach the
    // next.
    UserSettings m_settings;
    std::string m_previousZone;
};

// Both dates are instants, not wall times; the zone decides which local month they fall in.
struct MonthStartCase {
    const char* zone;
    Date date;
    Date expected;
};

// Uses WithParamInterface because TestWithParam already derives from Test, and CalendarTest would
// bring in a second copy of that base.
class StartOfMonthTest : public CalendarTest, public ::testing::WithParamInterface<MonthStartCase> {};

TEST_P(StartOfMonthTest, IsTheFirstLocalInstantOfTheMonthAndStable) {
    const MonthStartCase& c = GetParam();
    setTimeZoneForTesting(c.zone);
    const Date start = startOfMonth(c.date);
    EXPECT_EQ(start, c.expected) << c.zone << " got " << static_cast<long long>(start.seconds);
    // Taking the start of a start must change nothing, or repeated calls would drift into an
    // earlier month.
    EXPECT_EQ(startOfMonth(start), start);
    EXPECT_TRUE(isSameMonth(start, c.date));
    // One second earlier has to be another month. This shows that the result is the very first
    // instant and not merely some time on the first day.
    EXPECT_FALSE(isSameMonth(start - 1.0, c.date));
    EXPECT_EQ(startOfDay(start), start);
}

// The last two cases give plain seconds because their midnight is missing or doubled. 1506830400
// is 04:00 UTC, which is 01:00 in Asuncion at offset -3. 1446350400 is also 04:00 UTC, the first
// midnight in Havana at offset -4; the second comes an hour later at offset -5.
INSTANTIATE_TEST_SUITE_P(
    Zones, StartOfMonthTest,
    ::testing::Values(
        // Berlin changes to summer time on 31 March and back on 27 October 2024.
        MonthStartCase{"Europe/Berlin", local(2024, 3, 31, 23, 59, 59, 2), local(2024, 3, 1, 0, 0, 0, 1)},
        MonthStartCase{"Europe/Berlin", local(2024, 4, 1, 0, 0, 0, 2), local(2024, 4, 1, 0, 0, 0, 2)},
        MonthStartCase{"Europe/Berlin", local(2024, 10, 31, 23, 59, 59, 1), local(2024, 10, 1, 0, 0, 0, 2)},
        MonthStartCase{"Europe/Berlin", local(2023, 12, 31, 23, 59, 59, 1), local(2023, 12, 1, 0, 0, 0, 1)},
        MonthStartCase{"Europe/Berlin", local(2024, 1, 1, 0, 0, 0, 1), local(2024, 1, 1, 0, 0, 0, 1)},
        // East of UTC the local month starts on the previous UTC day.
        MonthStartCase{"Asia/Tokyo", local(2024, 3, 31, 23, 59, 59, 9), local(2024, 3, 1, 0, 0, 0, 9)},
        MonthStartCase{"Asia/Tokyo", local(2024, 3, 1, 0, 0, 0, 9), local(2024, 3, 1, 0, 0, 0, 9)},
        MonthStartCase{"Asia/Tokyo", local(2024, 1, 1, 0, 0, 0, 9), local(2024, 1, 1, 0, 0, 0, 9)},
        // West of UTC it starts on the same UTC day, hours later.
        MonthStartCase{"America/Los_Angeles", local(2024, 3, 31, 23, 59, 59, -7),
                       local(2024, 3, 1, 0, 0, 0, -8)},
        MonthStartCase{"America/Los_Angeles", local(2024, 11, 1, 0, 0, 0, -7),
                       local(2024, 11, 1, 0, 0, 0, -7)},
        MonthStartCase{"America/Los_Angeles", local(2024, 2, 29, 23, 59, 59, -8),
                       local(2024, 2, 1, 0, 0, 0, -8)},
        MonthStartCase{"America/Los_Angeles", local(2023, 12, 31, 23, 59, 59, -8),
                       local(2023, 12, 1, 0, 0, 0, -8)},
        // Midnight of 1 October 2017 did not exist in Asuncion (00:00 -> 01:00): the month starts
        // at the clock change.
        MonthStartCase{"America/Asuncion", local(2017, 10, 15, 12, 0, 0, -3), Date(1506830400)},
        // In Havana 00:00-01:00 of 1 November 2015 happened twice: the month starts at the first.
        MonthStartCase{"America/Havana", local(2015, 11, 20, 12, 0, 0, -5), Date(1446350400)}));

// A negative number of months steps back, and zero must give the same day again.
struct MonthStepCase {
    CalendarDay from;
    int months;
    CalendarDay expected;
};

// The parameter is only the zone; the steps are looped over inside the test, so each one runs in
// each zone.
class AddingMonthsTest : public CalendarTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AddingMonthsTest, KeepsTheDayWithinTheTargetMonthAndTheTimeOfDay) {
    setTimeZoneForTesting(GetParam());
    // A day the target month lacks becomes that month's last day: 31 January plus one month is 28
    // February in 2023 and 29 February in 2024. A step of -13 checks that more than a whole year
    // is carried, from January 2024 to December 2022.
    const MonthStepCase cases[] = {
        {{2023, 1, 31}, 1, {2023, 2, 28}},   {{2024, 1, 31}, 1, {2024, 2, 29}},
        {{2024, 3, 31}, -1, {2024, 2, 29}},  {{2023, 12, 15}, 1, {2024, 1, 15}},
        {{2024, 1, 15}, -1, {2023, 12, 15}}, {{2024, 5, 31}, 1, {2024, 6, 30}},
        {{2024, 2, 29}, 12, {2025, 2, 28}},  {{2024, 1, 10}, -13, {2022, 12, 10}},
        {{2024, 8, 31}, 0, {2024, 8, 31}},
    };
    // 10:30 exists on every one of these days in every zone tested.
    const Date timeOfDay = local(2024, 1, 10, 10, 30, 15, 0);
    for (const MonthStepCase& c : cases) {
        const Date from = combining(c.from, timeOfDay);
        const auto result = addingMonths(from, c.months);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(calendarDay(*result), c.expected)
            << c.from.year << "-" << c.from.month << "-" << c.from.day;
        // Compares the full instant, so a step across a clock change must keep the wall time and
        // not the number of elapsed seconds.
        EXPECT_EQ(*result, combining(c.expected, timeOfDay));
    }
}

TEST_P(AddingMonthsTest, StepsMonthStartsAcrossTheYearBoundary) {
    setTimeZoneForTesting(GetParam());
    // Date(0) only supplies a time of day, which startOfMonth drops again.
    const Date december = startOfMonth(combining({2023, 12, 20}, Date(0)));
    const auto january = addingMonths(december, 1);
    ASSERT_TRUE(january.has_value());
    EXPECT_EQ(calendarDay(*january), (CalendarDay{2024, 1, 1}));
    EXPECT_EQ(*january, startOfMonth(*january));
    // Comparing the optional with a date also fails if it is empty, so no separate check is
    // needed.
    EXPECT_EQ(addingMonths(*january, -1), december);
    EXPECT_FALSE(isSameMonth(december, *january));
    // Thirty days after 1 January is 31 January, still the same month.
    EXPECT_TRUE(isSameMonth(*january, *january + 30 * 86400.0));
}

INSTANTIATE_TEST_SUITE_P(Zones, AddingMonthsTest,
                         ::testing::Values("Asia/Tokyo", "America/Los_Angeles", "Europe/Berlin"));

TEST_F(CalendarTest, CalendarDayAndCombiningUseLocalTime) {
    setTimeZoneForTesting("Asia/Tokyo");
    // 2024-03-05 20:00 UTC is already 6 March in Tokyo.
    EXPECT_EQ(calendarDay(local(2024, 3, 5, 20, 0, 0, 0)), (CalendarDay{2024, 3, 6}));
    // The quarter second checks that fractions survive. It is exact in binary, so the results can
    // be compared for equality.
    const Date timeOf = local(2024, 1, 10, 14, 25, 30, 9) + 0.25;
    EXPECT_EQ(combining({2024, 3, 5}, timeOf), local(2024, 3, 5, 14, 25, 30, 9) + 0.25);

    setTimeZoneForTesting("Europe/Berlin");
    // Winter time of day put on a summer day keeps the wall clock, not the UTC time.
    EXPECT_EQ(combining({2024, 7, 1}, local(2024, 1, 10, 9, 0, 0, 1)), local(2024, 7, 1, 9, 0, 0, 2));
}

TEST_F(CalendarTest, StartOfDayOnADayWithoutMidnight) {
    // Santiago moved its clocks from 00:00 to 01:00 on 11 September 2022.
    setTimeZoneForTesting("America/Santiago");
    // There was no midnight that day, so the day starts at the clock change: 1662868800 is 04:00
    // UTC, which is 01:00 at the new offset of -3.
    EXPECT_EQ(startOfDay(local(2022, 9, 11, 12, 0, 0, -3)), Date(1662868800));
    EXPECT_EQ(startOfDay(local(2022, 9, 10, 12, 0, 0, -4)), local(2022, 9, 10, 0, 0, 0, -4));
}

// Both flags are false for a date that is neither day, such as tomorrow or the day before
// yesterday.
struct RelativeDayCase {
    Date now;
    Date date;
    bool today;
    bool yesterday;
};

class RelativeDayTest : public CalendarTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RelativeDayTest, TodayAndYesterdayFollowTheLocalCalendar) {
    setTimeZoneForTesting(GetParam());
    // Every case is built from the local wall time in the zone under test.
    const auto wall = [](CalendarDay day, int h, int mi, int s) {
        // The 43200 only gives combining() some time on the day, which startOfDay removes. The
        // wall time is then added as elapsed seconds, so this holds only on days without an
        // earlier clock change: 23:30 on 31 March 2024 in Berlin would come out as 00:30 on 1
        // April.
        return startOfDay(combining(day, Date(43200))) + (h * 3600.0 + mi * 60.0 + s);
    };
    const RelativeDayCase cases[] = {
        // Just after midnight on New Year's Day: yesterday is last year's 31 December.
        {wall({2024, 1, 1}, 0, 0, 30), wall({2023, 12, 31}, 23, 59, 59), false, true},
        {wall({2024, 1, 1}, 0, 0, 30), wall({2023, 12, 31}, 0, 0, 0), false, true},
        {wall({2024, 1, 1}, 0, 0, 30), wall({2023, 12, 30}, 23, 59, 59), false, false},
        {wall({2024, 1, 1}, 0, 0, 30), wall({2024, 1, 1}, 0, 0, 0), true, false},
        {wall({2024, 1, 1}, 0, 0, 30), wall({2024, 1, 1}, 23, 59, 59), true, false},
        {wall({2024, 1, 1}, 0, 0, 30), wall({2024, 1, 2}, 0, 0, 0), false, false},
        // Across a month boundary in a leap year.
        {wall({2024, 3, 1}, 23, 0, 0), wall({2024, 2, 29}, 12, 0, 0), false, true},
        {wall({2024, 3, 1}, 23, 0, 0), wall({2024, 2, 28}, 23, 59, 59), false, false},
    };
    for (const RelativeDayCase& c : cases) {
        setNow(c.now);
        EXPECT_EQ(isToday(c.date), c.today) << static_cast<long long>(c.date.seconds);
        EXPECT_EQ(isYesterday(c.date), c.yesterday) << static_cast<long long>(c.date.seconds);
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, RelativeDayTest,
                         ::testing::Values("Asia/Tokyo", "America/Los_Angeles", "Europe/Berlin"));

TEST_F(CalendarTest, TodayAcrossTheSpringClockChange) {
    // 31 March 2024 in Berlin has 23 hours; the next day starts 23 hours after its midnight.
    setTimeZoneForTesting("Europe/Berlin");
    setNow(local(2024, 3, 31, 23, 30, 0, 2));
    EXPECT_TRUE(isToday(local(2024, 3, 31, 0, 0, 0, 1)));
    EXPECT_TRUE(isToday(local(2024, 3, 31, 23, 59, 59, 2)));
    // The day began at 23:00 UTC on 30 March and this instant is 22:00 UTC on 31 March. A day
    // taken as 86400 seconds would still count it as today.
    EXPECT_FALSE(isToday(local(2024, 4, 1, 0, 0, 0, 2)));
    EXPECT_TRUE(isYesterday(local(2024, 3, 30, 23, 59, 59, 1)));
    EXPECT_FALSE(isYesterday(local(2024, 3, 31, 0, 0, 0, 1)));
}

// Holds the texts expected for fixed dates: 5 March 2024 for the titles, 31 December 2023 for the
// day in the previous year and 7 March 2024 for the medium date.
struct TitleCase {
    const char* language;
    const char* monthTitle;
    const char* shortMonthTitle;
    const char* dayTitle;
    const char* dayTitleLastYear;
    const char* mediumDate;
};

class TitleTest : public CalendarTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleTest, MonthAndDayTextsInTheLanguage) {
    const TitleCase& c = GetParam();
    setTimeZoneForTesting("Europe/Berlin");
    setLanguage(c.language);
    // On 20 March neither tested day is today or yesterday, so dayTitle must write a date: without
    // the year for 5 March, with it for the December before.
    setNow(local(2024, 3, 20, 12, 0, 0, 1));
    EXPECT_EQ(monthTitle(local(2024, 3, 5, 12, 0, 0, 1)), c.monthTitle);
    EXPECT_EQ(shortMonthTitle(local(2024, 3, 5, 12, 0, 0, 1)), c.shortMonthTitle);
    EXPECT_EQ(dayTitle(local(2024, 3, 5, 12, 0, 0, 1)), c.dayTitle);
    EXPECT_EQ(dayTitle(local(2023, 12, 31, 12, 0, 0, 1)), c.dayTitleLastYear);
    EXPECT_EQ(mediumDateText(local(2024, 3, 7, 12, 0, 0, 1)), c.mediumDate);
}

// The texts are compared byte for byte, including the narrow no-break space U+202F before the
// Russian year sign. They follow the locale data of the ICU library in use, so a change of that
// data can change them.
INSTANTIATE_TEST_SUITE_P(
    Languages, TitleTest,
    ::testing::Values(TitleCase{"en", "March 2024", "Mar", "March 5", "December 31 2023", "Mar 7, 2024"},
                      // Russian months stand alone in titles (nominative) but take the genitive in a date.
                      TitleCase{"ru", "март 2024", "март", "5 марта", "31 декабря 2023",
                                "7 мар. 2024\u202Fг."},
                      // A language without string tables still formats in its own locale.
                      TitleCase{"de", "März 2024", "Mär", "5. März", "31. Dezember 2023", "07.03.2024"}));

TEST_F(CalendarTest, DayTitleWordsComeFromTheStringTables) {
    setTimeZoneForTesting("Europe/Berlin");
    // Half an hour into the new year, so yesterday lies in another year and must still get its
    // word instead of a date with a year.
    setNow(local(2024, 1, 1, 0, 30, 0, 1));
    const Date today = local(2024, 1, 1, 0, 0, 0, 1);
    const Date yesterday = local(2023, 12, 31, 23, 59, 59, 1);
    const Date tomorrow = local(2024, 1, 2, 0, 0, 0, 1);

    EXPECT_EQ(dayTitle(today), "Today");
    EXPECT_EQ(dayTitle(yesterday), "Yesterday");
    // The day after has no word of its own and falls in the current year, so it is a date without
    // a year.
    EXPECT_EQ(dayTitle(tomorrow), "January 2");
    EXPECT_EQ(dayTitle(local(2023, 12, 30, 23, 59, 59, 1)), "December 30 2023");

    setLanguage("ru");
    EXPECT_EQ(dayTitle(today), "Сегодня");
    EXPECT_EQ(dayTitle(yesterday), "Вчера");
    EXPECT_EQ(dayTitle(tomorrow), "2 января");

    setLanguage("de"); // no table: English words, German dates
    EXPECT_EQ(dayTitle(today), "Today");
    EXPECT_EQ(dayTitle(tomorrow), "2. Januar");
}

TEST_F(CalendarTest, MonthBoundariesOfTitlesFollowTheZone) {
    const struct {
        const char* zone;
        // Each offset holds on both 30 April and 1 May 2024, so one value per zone is enough.
        double offset;
    } zones[] = {{"Asia/Tokyo", 9}, {"America/Los_Angeles", -7}, {"Europe/Berlin", 2}};
    for (const auto& z : zones) {
        setTimeZoneForTesting(z.zone);
        // The last second of April in Los Angeles is 06:59:59 UTC on 1 May, so a title worked out
        // in UTC would already say May.
        EXPECT_EQ(monthTitle(local(2024, 4, 30, 23, 59, 59, z.offset)), "April 2024") << z.zone;
        EXPECT_EQ(monthTitle(local(2024, 5, 1, 0, 0, 0, z.offset)), "May 2024") << z.zone;
        EXPECT_EQ(isoDay(local(2024, 4, 30, 23, 59, 59, z.offset)), "2024-04-30") << z.zone;
        EXPECT_EQ(isoDay(local(2024, 5, 1, 0, 0, 0, z.offset)), "2024-05-01") << z.zone;
    }
}

// The instant stays the same while the language and the zone change in turn, so a formatter or
// zone remembered from an earlier call would show up as an old text.
TEST_F(CalendarTest, ChangesOfLanguageAndZoneShowInTheNextText) {
    setTimeZoneForTesting("Europe/Berlin");
    const Date lateMarchUTC = local(2024, 3, 31, 20, 0, 0, 0); // 22:00 in Berlin, 05:00 next day in Tokyo
    setNow(lateMarchUTC);
    EXPECT_EQ(monthTitle(lateMarchUTC), "March 2024");
    EXPECT_EQ(dayTitle(lateMarchUTC), "Today");
    EXPECT_TRUE(isToday(lateMarchUTC + 3600.0));

    setLanguage("ru");
    EXPECT_EQ(monthTitle(lateMarchUTC), "март 2024");

    setTimeZoneForTesting("Asia/Tokyo");
    // Only the zone has changed since the last title: the text stays Russian, but the month moves
    // on because it is 05:00 on 1 April in Tokyo.
    EXPECT_EQ(monthTitle(lateMarchUTC), "апрель 2024");
    EXPECT_EQ(startOfMonth(lateMarchUTC), local(2024, 4, 1, 0, 0, 0, 9));
    // 21:00 UTC is 06:00 on 1 April in Tokyo as well; 14:59 UTC was still 31 March there.
    EXPECT_TRUE(isToday(lateMarchUTC + 3600.0));
    // 14:59 UTC is 23:59 on 31 March in Tokyo, one minute before the current local day begins.
    EXPECT_TRUE(isYesterday(local(2024, 3, 31, 14, 59, 0, 0)));

    setLanguage("en");
    EXPECT_EQ(monthTitle(lateMarchUTC), "April 2024");
}

TEST_F(CalendarTest, DatesBeyondTheCalendarNeverFail) {
    const Date broken[] = {Date(std::numeric_limits<double>::quiet_NaN()),
                           Date(std::numeric_limits<double>::infinity()), Date(-1e300), Date(1e300)};
    for (const Date date : broken) {
        // NaN does not equal itself, so the comparison alone would fail for it even when the date
        // comes back unchanged.
        EXPECT_TRUE(startOfMonth(date) == date || std::isnan(startOfMonth(date).seconds));
        EXPECT_EQ(monthTitle(date), "");
        EXPECT_EQ(shortMonthTitle(date), "");
        EXPECT_EQ(dayTitle(date), "");
        EXPECT_EQ(mediumDateText(date), "");
        EXPECT_EQ(isoDay(date), "");
        EXPECT_FALSE(addingMonths(date, 1).has_value());
        EXPECT_FALSE(isToday(date));
        // Even compared with itself such a date gives false, because it belongs to no month.
        EXPECT_FALSE(isSameMonth(date, date));
    }
    // Here the date is valid and the step is not: 2147483647 months are about 179 million years,
    // and the result must be empty instead of a wrapped date.
    EXPECT_FALSE(addingMonths(Date(0), std::numeric_limits<int>::max()).has_value());
}

} // namespace
} // namespace purslet
