#pragma once

#include "Support/Date.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
class TimeZone;
U_NAMESPACE_END

namespace purslet {

// The ways a date column may be written. Numeric forms take a year of four digits or of two
// (1970-2069), and one- or two-digit days and months; every form may carry a time of day after
// it ("14:30", "14:30:05").
enum class DateFormat : std::uint8_t {
    iso,                // 2024-03-07, 2024-03-07T14:30:00, with "Z" or an offset, or a space for "T"
    dayMonthYearDots,   // 07.03.2024
    dayMonthYearSlashes,// 07/03/2024
    monthDayYearSlashes,// 03/07/2024
    dayMonthYearDashes, // 07-03-2024
    compact,            // 20240307
    dayMonthNameYear,   // 7 March 2024, 7-Mar-2024, 7 марта 2024 г., Thu, 7 Mar 2024
    monthNameDayYear,   // March 7, 2024, Thu Mar 7 2024
};
inline constexpr std::array<DateFormat, 8> allDateFormats{
    DateFormat::iso,           DateFormat::dayMonthYearDots,   DateFormat::dayMonthYearSlashes,
    DateFormat::monthDayYearSlashes, DateFormat::dayMonthYearDashes, DateFormat::compact,
    DateFormat::dayMonthNameYear,    DateFormat::monthNameDayYear};

// How the import screen names a format ("dd/MM/yyyy").
[[nodiscard]] std::string_view dateFormatPattern(DateFormat format);

// A date cell as read: a calendar day, and a time of day when the cell has one.
struct ParsedDate {
    int year = 0;
    int month = 0; // 1-12
    int day = 0;   // 1-31, valid for the month
    bool hasTime = false;
    int hour = 0, minute = 0, second = 0;
    int millisecond = 0;
    std::optional<int> offsetMinutes; // east of UTC, when the cell names one
};

// The cell read in one format (surrounding white space ignored), or none.
[[nodiscard]] std::optional<ParsedDate> parseDate(std::string_view cell, DateFormat format);

// Whether a cell holds no date at all (only spaces, tabs and no-break spaces): such cells are left
// out when a column's format is chosen.
[[nodiscard]] bool blankDateCell(std::string_view cell);

// The formats that read a whole column.
struct DateColumnReading {
    // Formats that read every non-empty cell; when none does, the one that reads the most.
    std::vector<DateFormat> surviving;
    std::size_t cellsRead = 0;  // non-empty cells the first surviving format reads
    std::size_t nonEmpty = 0;
    [[nodiscard]] bool ambiguous() const { return surviving.size() > 1; }
};
// Tries every format on the column's non-empty cells.
[[nodiscard]] DateColumnReading readDateColumn(std::span<const std::string_view> cells);
// The same over cells handed over one at a time, so a column of a table is read in place:
// `cells(visit)` calls visit on each cell in order, and may stop once visit returns false (then
// it is called again for a second pass).
using DateCellVisitor = std::function<bool(std::string_view)>;
[[nodiscard]] DateColumnReading readDateColumn(const std::function<void(const DateCellVisitor&)>& cells);

// The format of `choices` the interface language usually writes: day before month for "ru",
// month before day for "en"; else the first.
[[nodiscard]] DateFormat preferredDateFormat(std::span<const DateFormat> choices, std::string_view languageCode);

// Days since 1970-01-01 of a Gregorian calendar day.
[[nodiscard]] std::int64_t daysFromCivil(int year, int month, int day);
// The Gregorian calendar day of a day number (year, month and day of the result set).
[[nodiscard]] ParsedDate civilFromDays(std::int64_t days);

// A date column read once: each cell's reading in the first format that read it, packed in 32
// bits, so the rows take their day from here instead of parsing the cell a second time. Only
// days without a time of day are kept (the rest are read again).
struct PackedDay {
    // Every day of years 1-9999 fits in 22 bits from this one on.
    static constexpr std::int64_t kFirstDay = -719162; // 0001-01-01
    std::uint32_t bits = 0; // 0: nothing kept
    [[nodiscard]] static PackedDay of(std::size_t formatIndex, std::int64_t day) {
        return {static_cast<std::uint32_t>(((formatIndex + 1) << 24) | static_cast<std::uint64_t>(day - kFirstDay))};
    }
    [[nodiscard]] bool readIn(std::size_t formatIndex) const { return (bits >> 24) == formatIndex + 1; }
    [[nodiscard]] std::int64_t day() const { return static_cast<std::int64_t>(bits & 0xFFFFFF) + kFirstDay; }
};
[[nodiscard]] inline std::size_t dateFormatIndex(DateFormat format) { return static_cast<std::size_t>(format); }

// Turns parsed dates into instants in the process's time zone: a day alone becomes 12:00 local
// time on that day; a time of day is local time unless the cell named an offset. Instants of a
// day are cached, so a column of a few thousand days costs a few thousand look-ups.
//
// Wall times are turned into instants by the zone's offsets directly, which are constant between
// the zone's transitions: the spans found so far are kept, so a column of years costs a handful
// of zone queries. A wall time near a transition (skipped or repeated, or within the largest
// offset change of one) and days before the Gregorian reform go to an ICU calendar instead, made
// only when such a day comes up; its lenient reading of those times is the one the import keeps.
class LocalDates {
  public:
    LocalDates();
    ~LocalDates();
    LocalDates(const LocalDates&) = delete;
    LocalDates& operator=(const LocalDates&) = delete;
    [[nodiscard]] std::optional<Date> instant(const ParsedDate& date);
    // 12:00 local time on a day (days since 1970), as instant() gives it for that day alone.
    [[nodiscard]] std::optional<Date> noon(std::int64_t day);
    // The local calendar day of an instant, as days since 1970 (for comparing with parsed days).
    [[nodiscard]] std::int64_t localDayNumber(Date date);

  private:
    // A span of UTC milliseconds [from, to) over which the zone's offset does not change.
    struct OffsetSpan {
        double from = 0;
        double to = 0;
        std::int32_t offset = 0; // milliseconds east of UTC
    };
    [[nodiscard]] const OffsetSpan& spanAt(double utcMillis);
    [[nodiscard]] std::optional<double> wallToUtcMillis(const ParsedDate& date, std::int64_t day);

    std::unique_ptr<icu::TimeZone> m_zone;
    bool m_spansKnown = false; // false: the zone cannot list its transitions (no fast path)
    std::vector<OffsetSpan> m_spans; // sorted, disjoint
    std::size_t m_lastSpan = 0;
    std::unique_ptr<icu::Calendar> m_calendar; // made at the first wall time the spans cannot read
    // Noon of each day of 1900-2099 read so far, as the bits of its seconds by day (0: not
    // yet), in zeroed pages only written where a file has days; days outside go to the map.
    std::unique_ptr<std::uint64_t[], void (*)(void*)> m_noonByDay{nullptr, &std::free};
    std::unordered_map<std::int64_t, double> m_noonFarDays;
};

} // namespace purslet
