/*
 * Reads date cells in a set of fixed formats, works out which formats fit a whole column, and
 * converts the dates to instants and instants to local day numbers. `parseDate` yields calendar
 * fields without consulting a time zone; `readDateColumn` runs it over the cells to rule formats
 * out. `LocalDates` then applies the default zone as it was when the object was built. Its methods
 * fill caches of zone offsets and of noon instants as they go, without a lock, so one object must
 * not be used by two threads at once.
 */
#include "Import/ImportDates.h"

#include "Recurrence/DayNumber.h"

#include <unicode/basictz.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace purslet {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// The cell without ASCII white space and no-break spaces around it.
std::string_view trimmed(std::string_view s) {
    // Loops because plain and no-break spaces can alternate. A no-break space is two bytes in
    // UTF-8 and has to go as a pair, or half a character would stay behind.
    for (;;) {
        if (!s.empty() && isSpace(s.front()))
            s.remove_prefix(1);
        else if (s.starts_with("\xC2\xA0"))
            s.remove_prefix(2);
        else
            break;
    }
    for (;;) {
        if (!s.empty() && isSpace(s.back()))
            s.remove_suffix(1);
        else if (s.ends_with("\xC2\xA0"))
            s.remove_suffix(2);
        else
            break;
    }
    return s;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// The month is checked before `daysInMonth` uses it as an array index, so the order of these tests
// matters. 29 February passes for 2024 and fails for 2023.
bool validDay(int y, int m, int d) { return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m); }

// Reads between `minDigits` and `maxDigits` digits at s[pos].
bool digits(std::string_view s, std::size_t& pos, int minDigits, int maxDigits, int& value) {
    // On failure `value` is untouched but `pos` may have moved, so a caller has to give up on the
    // cell or restore the position. With at most two digits allowed, "123" reads 12, then sees the
    // 3 and fails.
    int count = 0;
    int v = 0;
    while (pos < s.size() && count < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
        v = v * 10 + (s[pos] - '0');
        ++pos;
        ++count;
    }
    if (count < minDigits)
        return false;
    // A longer run of digits than allowed is not this field.
    if (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
        return false;
    value = v;
    return true;
}

// 69 becomes 2069 and 70 becomes 1970.
int pivotYear(int twoDigits) { return twoDigits >= 70 ? 1900 + twoDigits : 2000 + twoDigits; }

// A year of four digits, or of two (1970-2069).
bool year(std::string_view s, std::size_t& pos, int& value) {
    const std::size_t start = pos;
    int v = 0;
    if (!digits(s, pos, 2, 4, v))
        return false;
    // `digits` lets three digits through, so the length is checked again here: "24" is 2024,
    // "2024" stands as it is, and "202" is refused.
    const std::size_t count = pos - start;
    if (count == 2)
        v = pivotYear(v);
    else if (count != 4)
        return false;
    value = v;
    return true;
}

// "HH:mm", "HH:mm:ss", "HH:mm:ss.fff" at s[pos].
bool timeOfDay(std::string_view s, std::size_t& pos, ParsedDate& out) {
    // `out` is written only after every part has been read and checked, so a failed time leaves it
    // as it was. The hour may have one digit ("9:05"); minutes and seconds need two.
    int h = 0, m = 0, sec = 0, ms = 0;
    if (!digits(s, pos, 1, 2, h) || pos >= s.size() || s[pos] != ':')
        return false;
    ++pos;
    if (!digits(s, pos, 2, 2, m))
        return false;
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!digits(s, pos, 2, 2, sec))
            return false;
        if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
            ++pos;
            // The weight of each digit falls from 100 to 10, 1 and then 0. So ".5" is 500 ms,
            // ".1234" is 123 ms, and further digits are dropped without rounding or overflow.
            int scale = 100;
            const std::size_t start = pos;
            while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                ms += (s[pos] - '0') * scale;
                scale /= 10;
                ++pos;
            }
            if (pos == start)
                return false;
        }
    }
    if (h > 23 || m > 59 || sec > 59)
        return false;
    out.hasTime = true;
    out.hour = h;
    out.minute = m;
    out.second = sec;
    out.millisecond = ms;
    return true;
}

// "Z", "+02:00", "+0200", "+02" at s[pos].
bool zoneOffset(std::string_view s, std::size_t& pos, ParsedDate& out) {
    if (pos < s.size() && s[pos] == 'Z') {
        ++pos;
        out.offsetMinutes = 0;
        return true;
    }
    if (pos >= s.size() || (s[pos] != '+' && s[pos] != '-'))
        return false;
    const int sign = s[pos] == '-' ? -1 : 1;
    ++pos;
    int h = 0, m = 0;
    if (!digits(s, pos, 2, 2, h))
        return false;
    if (pos < s.size() && s[pos] == ':')
        ++pos;
    if (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && !digits(s, pos, 2, 2, m))
        return false;
    if (h > 18 || m > 59)
        return false;
    // The sign covers the minutes too: "-03:30" gives -(3 * 60 + 30) = -210.
    out.offsetMinutes = sign * (h * 60 + m);
    return true;
}

// An optional time of day after the date (a space, or "T" for ISO), then the end.
bool optionalTime(std::string_view s, std::size_t pos, ParsedDate& out, bool iso) {
    // A date with nothing after it is complete; `hasTime` is then left alone, and later steps take
    // noon for it.
    if (pos == s.size())
        return true;
    if (s[pos] == ' ' || (iso && s[pos] == 'T')) {
        ++pos;
        while (pos < s.size() && s[pos] == ' ')
            ++pos;
    } else {
        return false;
    }
    if (!timeOfDay(s, pos, out))
        return false;
    // Whatever follows an ISO time has to be a zone, with at most one space before it. A zone
    // directly after the date, as in "2024-05-12Z", is refused above because a time must come
    // first.
    if (iso && pos < s.size()) {
        if (s[pos] == ' ')
            ++pos;
        if (!zoneOffset(s, pos, out))
            return false;
    }
    // Text left over makes the whole cell unreadable, which keeps a format from claiming cells it
    // only partly explains.
    return pos == s.size();
}

// Both separators must be the same character, so "12.05/2024" fits no numeric format. The number
// order comes from the caller and is never guessed: "03/04/2024" reads either way, while
// "13/04/2024" fails with the month first because there is no month 13. `readDateColumn` relies on
// such failures to tell the two slash formats apart.
std::optional<ParsedDate> numeric(std::string_view s, char separator, bool monthFirst) {
    ParsedDate out;
    std::size_t pos = 0;
    int a = 0, b = 0, y = 0;
    if (!digits(s, pos, 1, 2, a) || pos >= s.size() || s[pos] != separator)
        return std::nullopt;
    ++pos;
    if (!digits(s, pos, 1, 2, b) || pos >= s.size() || s[pos] != separator)
        return std::nullopt;
    ++pos;
    if (!year(s, pos, y))
        return std::nullopt;
    out.year = y;
    out.month = monthFirst ? a : b;
    out.day = monthFirst ? b : a;
    if (!validDay(out.year, out.month, out.day) || !optionalTime(s, pos, out, false))
        return std::nullopt;
    return out;
}

// Stricter than the numeric forms: the year needs four digits and the month and day two each, so
// "2024-5-12" is refused.
std::optional<ParsedDate> isoDate(std::string_view s) {
    ParsedDate out;
    std::size_t pos = 0;
    if (!digits(s, pos, 4, 4, out.year) || pos >= s.size() || s[pos] != '-')
        return std::nullopt;
    ++pos;
    if (!digits(s, pos, 2, 2, out.month) || pos >= s.size() || s[pos] != '-')
        return std::nullopt;
    ++pos;
    if (!digits(s, pos, 2, 2, out.day))
        return std::nullopt;
    if (!validDay(out.year, out.month, out.day) || !optionalTime(s, pos, out, true))
        return std::nullopt;
    return out;
}

// Takes the fields by position, since `digits` would refuse a four-digit year that runs straight
// into the month. "20240512" splits into 2024, 05 and 12. A ninth digit fails in `optionalTime`,
// which accepts only the end or a space there.
std::optional<ParsedDate> compactDate(std::string_view s) {
    ParsedDate out;
    if (s.size() < 8)
        return std::nullopt;
    for (std::size_t i = 0; i < 8; ++i)
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
    const auto at = [&](std::size_t i, std::size_t n) {
        int v = 0;
        for (std::size_t k = 0; k < n; ++k)
            v = v * 10 + (s[i + k] - '0');
        return v;
    };
    out.year = at(0, 4);
    out.month = at(4, 2);
    out.day = at(6, 2);
    if (!validDay(out.year, out.month, out.day) || !optionalTime(s, 8, out, false))
        return std::nullopt;
    return out;
}

// ---- Month and weekday names

// Lower case of ASCII letters and of the basic Cyrillic capitals (А-Я, Ё).
std::string lowerWord(std::string_view w) {
    std::string out;
    out.reserve(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        const auto c = static_cast<unsigned char>(w[i]);
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c + 32);
        } else if (c == 0xD0 && i + 1 < w.size()) {
            const auto d = static_cast<unsigned char>(w[i + 1]);
            // The capitals А to П and their small letters share the lead byte D0, so adding 0x20
            // to the second byte is enough.
            if (d >= 0x90 && d <= 0x9F) {
                out += '\xD0';
                out += static_cast<char>(d + 0x20);
            } else if (d >= 0xA0 && d <= 0xAF) {
                // The small letters р to я sit under lead byte D1: Р is D0 A0 and р is D1 80,
                // hence the new lead byte and the subtraction.
                out += '\xD1';
                out += static_cast<char>(d - 0x20);
            } else if (d == 0x81) {
                out += "\xD1\x91";
            } else {
                out += static_cast<char>(c);
                out += static_cast<char>(d);
            }
            // The second byte has been handled with the first; without this step it would be
            // copied again.
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

struct NameEntry {
    std::string_view name;
    int value;
};

// Names are compared as whole lower-case words, so each accepted form needs its own entry, written
// in lower case. An abbreviation that is missing here is not matched as a prefix of a longer name.
constexpr NameEntry kMonths[] = {
    {"january", 1}, {"february", 2}, {"march", 3}, {"april", 4}, {"may", 5}, {"june", 6},
    {"july", 7}, {"august", 8}, {"september", 9}, {"october", 10}, {"november", 11}, {"december", 12},
    {"jan", 1}, {"feb", 2}, {"mar", 3}, {"apr", 4}, {"jun", 6}, {"jul", 7}, {"aug", 8},
    {"sep", 9}, {"sept", 9}, {"oct", 10}, {"nov", 11}, {"dec", 12},
    // Russian: nominative, genitive ("12 мая 2024") and the usual abbreviations.
    {"январь", 1}, {"февраль", 2}, {"март", 3}, {"апрель", 4}, {"май", 5}, {"июнь", 6},
    {"июль", 7}, {"август", 8}, {"сентябрь", 9}, {"октябрь", 10}, {"ноябрь", 11}, {"декабрь", 12},
    {"января", 1}, {"февраля", 2}, {"марта", 3}, {"апреля", 4}, {"мая", 5}, {"июня", 6},
    {"июля", 7}, {"августа", 8}, {"сентября", 9}, {"октября", 10}, {"ноября", 11}, {"декабря", 12},
    {"янв", 1}, {"фев", 2}, {"февр", 2}, {"мар", 3}, {"апр", 4}, {"июн", 6}, {"июл", 7},
    {"авг", 8}, {"сен", 9}, {"сент", 9}, {"окт", 10}, {"ноя", 11}, {"нояб", 11}, {"дек", 12},
};

constexpr std::string_view kWeekdays[] = {
    "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday",
    "mon", "tue", "tues", "wed", "thu", "thur", "thurs", "fri", "sat", "sun",
    "понедельник", "вторник", "среда", "четверг", "пятница", "суббота", "воскресенье",
    "пн", "вт", "ср", "чт", "пт", "сб", "вс",
};

std::optional<int> monthNamed(const std::string& word) {
    for (const auto& entry : kMonths)
        if (entry.name == word)
            return entry.value;
    return std::nullopt;
}

bool isWeekday(const std::string& word) {
    for (const auto w : kWeekdays)
        if (w == word)
            return true;
    return false;
}

struct Token {
    enum Kind { word, number, time } kind;
    std::string_view text;
};

// Counting every byte from 0x80 up as a letter keeps the bytes of a multi-byte character together
// in one word.
bool isWordByte(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; }

// Words (letters, any non-ASCII), numbers and times ("14:30:05"); spaces, commas, dots, dashes
// and slashes only separate them. Anything else makes the cell unreadable.
bool tokenize(std::string_view s, std::vector<Token>& tokens) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        const auto c = static_cast<unsigned char>(s[pos]);
        if (c == ' ' || c == ',' || c == '.' || c == '-' || c == '/' || c == '\t') {
            ++pos;
        } else if (s.substr(pos).starts_with("\xC2\xA0")) {
            // This test has to come before the one for words, because 0xC2 counts as a word byte
            // and a no-break space would otherwise begin a word.
            pos += 2;
        } else if (c >= '0' && c <= '9') {
            const std::size_t start = pos;
            bool hasColon = false;
            while (pos < s.size() && ((s[pos] >= '0' && s[pos] <= '9') || s[pos] == ':')) {
                hasColon = hasColon || s[pos] == ':';
                ++pos;
            }
            // A colon anywhere in the run makes it a time; `timeOfDay` later decides whether it is
            // well formed.
            tokens.push_back({hasColon ? Token::time : Token::number, s.substr(start, pos - start)});
        } else if (isWordByte(c)) {
            const std::size_t start = pos;
            // A no-break space inside the run ends the word, so a month and a year joined by one
            // still become two tokens.
            while (pos < s.size() && isWordByte(static_cast<unsigned char>(s[pos])) &&
                   !s.substr(pos).starts_with("\xC2\xA0"))
                ++pos;
            tokens.push_back({Token::word, s.substr(start, pos - start)});
        } else {
            return false;
        }
        // `named` can use at most six tokens: weekday, day, month, year, "г" and time. Stopping
        // beyond eight ends the work early on long free text.
        if (tokens.size() > 8)
            return false;
    }
    return true;
}

// Walks the tokens in order and needs each one to have a place. "Sun, 12 May 2024, 14:30" becomes
// a word, a number, a word, a number and a time: the weekday is skipped, 12 and May are taken as a
// pair, then the year and the time. The weekday is not compared with the date.
std::optional<ParsedDate> named(std::string_view s, bool dayFirst) {
    std::vector<Token> tokens;
    tokens.reserve(8);
    if (!tokenize(s, tokens))
        return std::nullopt;
    std::size_t i = 0;
    // A weekday in front.
    if (i < tokens.size() && tokens[i].kind == Token::word && isWeekday(lowerWord(tokens[i].text)))
        ++i;
    const auto number = [&](std::size_t at, int minDigits, int maxDigits, int& value) {
        if (at >= tokens.size() || tokens[at].kind != Token::number)
            return false;
        std::size_t p = 0;
        return digits(tokens[at].text, p, minDigits, maxDigits, value) && p == tokens[at].text.size();
    };
    const auto month = [&](std::size_t at) -> std::optional<int> {
        if (at >= tokens.size() || tokens[at].kind != Token::word)
            return std::nullopt;
        return monthNamed(lowerWord(tokens[at].text));
    };
    ParsedDate out;
    int d = 0;
    std::optional<int> m;
    if (dayFirst) {
        if (!number(i, 1, 2, d) || !(m = month(i + 1)))
            return std::nullopt;
    } else {
        if (!(m = month(i)) || !number(i + 1, 1, 2, d))
            return std::nullopt;
    }
    // The day and month take two tokens in either order, so the year comes next in both cases.
    i += 2;
    if (i >= tokens.size() || tokens[i].kind != Token::number)
        return std::nullopt;
    std::size_t p = 0;
    if (!year(tokens[i].text, p, out.year) || p != tokens[i].text.size())
        return std::nullopt;
    ++i;
    // The Russian "г." after the year.
    if (i < tokens.size() && tokens[i].kind == Token::word && lowerWord(tokens[i].text) == "г")
        ++i;
    // A fraction of a second cannot be read here: the tokenizer splits "14:30:05.5" at the point,
    // and the spare number fails the end check below.
    if (i < tokens.size() && tokens[i].kind == Token::time) {
        std::size_t tp = 0;
        if (!timeOfDay(tokens[i].text, tp, out) || tp != tokens[i].text.size())
            return std::nullopt;
        ++i;
    }
    if (i != tokens.size())
        return std::nullopt;
    out.month = *m;
    out.day = d;
    // Checked last because the month's length depends on the year, which is read after the day.
    if (!validDay(out.year, out.month, out.day))
        return std::nullopt;
    return out;
}

} // namespace

std::string_view dateFormatPattern(DateFormat format) {
    switch (format) {
    case DateFormat::iso:
        return "yyyy-MM-dd";
    case DateFormat::dayMonthYearDots:
        return "dd.MM.yyyy";
    case DateFormat::dayMonthYearSlashes:
        return "dd/MM/yyyy";
    case DateFormat::monthDayYearSlashes:
        return "MM/dd/yyyy";
    case DateFormat::dayMonthYearDashes:
        return "dd-MM-yyyy";
    case DateFormat::compact:
        return "yyyyMMdd";
    case DateFormat::dayMonthNameYear:
        return "d MMMM yyyy";
    case DateFormat::monthNameDayYear:
        return "MMMM d, yyyy";
    }
    return {};
}

// A blank cell and an unreadable one both give none; `blankDateCell` tells them apart.
std::optional<ParsedDate> parseDate(std::string_view cell, DateFormat format) {
    const std::string_view s = trimmed(cell);
    if (s.empty())
        return std::nullopt;
    switch (format) {
    case DateFormat::iso:
        return isoDate(s);
    case DateFormat::dayMonthYearDots:
        return numeric(s, '.', false);
    case DateFormat::dayMonthYearSlashes:
        return numeric(s, '/', false);
    case DateFormat::monthDayYearSlashes:
        return numeric(s, '/', true);
    case DateFormat::dayMonthYearDashes:
        return numeric(s, '-', false);
    case DateFormat::compact:
        return compactDate(s);
    case DateFormat::dayMonthNameYear:
        return named(s, true);
    case DateFormat::monthNameDayYear:
        return named(s, false);
    }
    return std::nullopt;
}

bool blankDateCell(std::string_view cell) { return trimmed(cell).empty(); }

DateColumnReading readDateColumn(std::span<const std::string_view> cells) {
    // Adapts a list to the visitor form. The loop obeys a false answer by stopping, which lets the
    // first pass below end early.
    return readDateColumn([cells](const DateCellVisitor& visit) {
        for (const std::string_view cell : cells)
            if (!visit(cell))
                return;
    });
}

// Works in up to two passes, so `cells` must present the same cells each time it is called. The
// first pass strikes out every format that fails on a cell; "03/04/2024" leaves both slash formats
// alive, and a later "13/04/2024" removes the month-first one. The second pass runs only when no
// format is left.
DateColumnReading readDateColumn(const std::function<void(const DateCellVisitor&)>& cells) {
    DateColumnReading result;
    std::array<bool, allDateFormats.size()> alive{};
    alive.fill(true);
    std::size_t aliveCount = alive.size();
    cells([&](std::string_view cell) {
        if (trimmed(cell).empty())
            return true;
        ++result.nonEmpty;
        for (std::size_t f = 0; f < allDateFormats.size(); ++f) {
            if (alive[f] && !parseDate(cell, allDateFormats[f])) {
                alive[f] = false;
                --aliveCount;
            }
        }
        // Once no format is left, the rest of the column cannot change that, so the visit ends
        // here.
        return aliveCount > 0;
    });
    if (aliveCount > 0) {
        // A column of blank cells also ends up here: all formats survive, with both counts at
        // zero.
        for (std::size_t f = 0; f < allDateFormats.size(); ++f)
            if (alive[f])
                result.surviving.push_back(allDateFormats[f]);
        result.cellsRead = result.nonEmpty;
        return result;
    }
    // No format reads every cell: count them all and keep the best one.
    std::array<std::size_t, allDateFormats.size()> read{};
    // The first pass stopped part way, so its count covers only some of the cells and has to start
    // over.
    result.nonEmpty = 0;
    cells([&](std::string_view cell) {
        if (trimmed(cell).empty())
            return true;
        ++result.nonEmpty;
        for (std::size_t f = 0; f < allDateFormats.size(); ++f)
            if (parseDate(cell, allDateFormats[f]))
                ++read[f];
        return true;
    });
    // The strict comparison gives a tie to the format that comes first in `allDateFormats`.
    std::size_t best = 0;
    for (std::size_t f = 1; f < read.size(); ++f)
        if (read[f] > read[best])
            best = f;
    // If no format read a single cell, `surviving` stays empty and `cellsRead` is 0.
    if (read[best] > 0)
        result.surviving.push_back(allDateFormats[best]);
    result.cellsRead = read[best];
    return result;
}

// Settles a choice the cells left open. The language matters only if its slash format is among the
// choices; otherwise the first choice is taken, or ISO when there are none.
DateFormat preferredDateFormat(std::span<const DateFormat> choices, std::string_view languageCode) {
    const DateFormat wanted =
        languageCode == "en" ? DateFormat::monthDayYearSlashes : DateFormat::dayMonthYearSlashes;
    for (const DateFormat f : choices)
        if (f == wanted)
            return f;
    return choices.empty() ? DateFormat::iso : choices.front();
}

// Day 0 is 1970-01-01, which is why a day number times the length of a day gives UTC time
// directly.
std::int64_t daysFromCivil(int y, int m, int d) {
    return civil::number(CalendarDay{y, m, d});
}

namespace {

constexpr double kMillisPerDay = 86'400'000.0;
// More than the largest change of offset a zone ever made at once (a whole day, when Samoa
// crossed the date line): a wall time this far from every transition has exactly one instant.
constexpr double kTransitionMargin = 36.0 * 3'600'000.0;

// ICU's calendar reads days before 1583 in the Julian calendar; those keep going through it.
std::int64_t firstGregorianDay() {
    static const std::int64_t day = daysFromCivil(1583, 1, 1);
    return day;
}

} // namespace

ParsedDate civilFromDays(std::int64_t days) {
    const CalendarDay day = civil::fromNumber(days);
    ParsedDate date;
    date.year = day.year;
    date.month = day.month;
    date.day = day.day;
    return date;
}

LocalDates::LocalDates() : m_zone(icu::TimeZone::createDefault()) {
    // Only ICU's `BasicTimeZone` can be asked for its transitions. For another kind of zone, or a
    // null one, the cast gives null and the span cache stays unused.
    m_spansKnown = dynamic_cast<const icu::BasicTimeZone*>(m_zone.get()) != nullptr;
}

LocalDates::~LocalDates() = default;

// Finds the stretch of time around `utc` in which the zone's offset is constant, asking ICU once
// per stretch and keeping the answer. Call it only when `m_spansKnown` is set, as the cast below
// relies on it. The reference points into a vector that a later call may grow, so use it before
// calling again.
const LocalDates::OffsetSpan& LocalDates::spanAt(double utc) {
    if (m_lastSpan < m_spans.size() && m_spans[m_lastSpan].from <= utc && utc < m_spans[m_lastSpan].to)
        return m_spans[m_lastSpan];
    // Gives the first span that ends after `utc`. If that span begins later than `utc`, the time
    // falls in a gap and `next` is where the new span belongs.
    const auto next = std::upper_bound(m_spans.begin(), m_spans.end(), utc,
                                       [](double t, const OffsetSpan& span) { return t < span.to; });
    if (next != m_spans.end() && next->from <= utc) {
        m_lastSpan = static_cast<std::size_t>(next - m_spans.begin());
        return *next;
    }
    const auto& zone = static_cast<const icu::BasicTimeZone&>(*m_zone);
    // The infinite ends remain when the zone has no transition on that side, so a fixed-offset
    // zone needs a single span.
    OffsetSpan span{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 0};
    icu::TimeZoneTransition transition;
    // The inclusive flag makes a transition exactly at `utc` the start of its span, and the search
    // for the end excludes it. Spans are therefore half-open, matching the tests above.
    if (zone.getPreviousTransition(utc, true, transition))
        span.from = transition.getTime();
    if (zone.getNextTransition(utc, false, transition))
        span.to = transition.getTime();
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t raw = 0, dst = 0;
    zone.getOffset(utc, false, raw, dst, status);
    span.offset = U_SUCCESS(status) ? raw + dst : 0;
    // The spans stay disjoint and sorted whatever the zone answers.
    if (next != m_spans.begin())
        span.from = std::max(span.from, std::prev(next)->to);
    if (next != m_spans.end())
        span.to = std::min(span.to, next->from);
    // If the trimming has pushed `utc` outside the span, store one that holds this single value,
    // so that the result still contains the time asked for.
    if (!(span.from <= utc && utc < span.to))
        span = {utc, std::nextafter(utc, std::numeric_limits<double>::infinity()), span.offset};
    // Taken before the insertion, which invalidates `next`; the new span lands at this same index.
    m_lastSpan = static_cast<std::size_t>(next - m_spans.begin());
    return *m_spans.insert(next, span);
}

// Treats the wall time as if it were UTC and then takes the zone's offset away. The quick path
// serves times far from any transition; the rest go to ICU's calendar, which settles hours that a
// clock change skips or repeats.
std::optional<double> LocalDates::wallToUtcMillis(const ParsedDate& date, std::int64_t day) {
    const double wall = double(day) * kMillisPerDay +
                        (date.hasTime ? date.hour * 3'600'000.0 + date.minute * 60'000.0 + date.second * 1000.0 +
                                            date.millisecond
                                      : 12 * 3'600'000.0);
    if (m_spansKnown && day >= firstGregorianDay() && std::isfinite(wall)) {
        // The offset is first looked up at the wall time itself, which is off by no more than the
        // offset, and then checked at the result. For a zone three hours ahead, noon on day 0 is
        // 43,200,000 ms and gives 32,400,000 ms. The result stands only if its span has the same
        // offset and reaches beyond the margin on both sides.
        const double utc = wall - spanAt(wall).offset;
        const OffsetSpan& span = spanAt(utc);
        if (span.from <= utc - kTransitionMargin && utc + kTransitionMargin < span.to &&
            utc == wall - span.offset)
            return utc;
    }
    if (!m_calendar) {
        UErrorCode status = U_ZERO_ERROR;
        m_calendar = std::make_unique<icu::GregorianCalendar>(*m_zone, status);
        if (U_FAILURE(status)) {
            // Dropping the failed calendar makes the next call try again instead of using a broken
            // one.
            m_calendar.reset();
            return std::nullopt;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    // The calendar is reused, so fields from the previous date have to be cleared. ICU counts
    // months from 0, and milliseconds need a call of their own.
    m_calendar->clear();
    m_calendar->set(date.year, date.month - 1, date.day, date.hasTime ? date.hour : 12,
                    date.hasTime ? date.minute : 0, date.hasTime ? date.second : 0);
    m_calendar->set(UCAL_MILLISECOND, date.hasTime ? date.millisecond : 0);
    const UDate millis = m_calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return millis;
}

// An offset in the cell settles the instant without the local zone: "2024-05-12T14:30+02:00" loses
// 7,200 seconds and becomes 12:30 UTC. Without one the fields are local time, and a date alone
// becomes local noon.
std::optional<Date> LocalDates::instant(const ParsedDate& date) {
    const std::int64_t day = daysFromCivil(date.year, date.month, date.day);
    if (date.offsetMinutes) {
        const double seconds = double(day) * 86400.0 + date.hour * 3600.0 + date.minute * 60.0 + date.second +
                               date.millisecond / 1000.0 - *date.offsetMinutes * 60.0;
        return Date(seconds);
    }
    if (!date.hasTime)
        return noon(day);
    if (!m_zone)
        return std::nullopt;
    const auto millis = wallToUtcMillis(date, day);
    if (!millis)
        return std::nullopt;
    return Date(*millis / 1000.0);
}

// Many rows share a day, so each day is converted once and then looked up. A failed conversion is
// not stored and is tried again on the next call.
std::optional<Date> LocalDates::noon(std::int64_t day) {
    if (!m_zone)
        return std::nullopt;
    // Days of 1900-2099 are cached by their index; the few outside in a map.
    constexpr std::int64_t kFirstCachedDay = -25567; // 1900-01-01
    // 200 years of 365 days plus 49 leap days, as 1900 is not a leap year and 2000 is.
    constexpr std::int64_t kCachedDays = 73049;      // to 2099-12-31
    const std::int64_t slot = day - kFirstCachedDay;
    const bool near = slot >= 0 && slot < kCachedDays;
    if (near) {
        // All-zero bits mark a day not yet computed, so a stored value must never have them.
        if (m_noonByDay && m_noonByDay[static_cast<std::size_t>(slot)] != 0)
            return Date(std::bit_cast<double>(m_noonByDay[static_cast<std::size_t>(slot)]));
    } else if (const auto found = m_noonFarDays.find(day); found != m_noonFarDays.end()) {
        return Date(found->second);
    }
    // `civilFromDays` fills in only the date, so the conversion uses 12:00.
    const auto millis = wallToUtcMillis(civilFromDays(day), day);
    if (!millis)
        return std::nullopt;
    const double seconds = *millis / 1000.0;
    if (near) {
        // The table takes 73,049 * 8 = 584,392 bytes and is allocated when first needed. If that
        // fails, the result is still returned, just not cached.
        if (!m_noonByDay)
            m_noonByDay.reset(static_cast<std::uint64_t*>(std::calloc(kCachedDays, sizeof(std::uint64_t))));
        // 0.0 has the empty bits; -0.0 is the same instant.
        if (m_noonByDay)
            m_noonByDay[static_cast<std::size_t>(slot)] = std::bit_cast<std::uint64_t>(seconds == 0.0 ? -0.0 : seconds);
    } else {
        m_noonFarDays.emplace(day, seconds);
    }
    return Date(seconds);
}

// Goes from an instant back to a local day by adding the offset in force at that instant. With no
// zone the offset stays 0 and the day is the UTC one.
std::int64_t LocalDates::localDayNumber(Date date) {
    const double millis = std::floor(date.seconds * 1000.0);
    std::int32_t offset = 0;
    if (m_zone) {
        if (m_spansKnown && std::isfinite(millis)) {
            offset = spanAt(millis).offset;
        } else {
            UErrorCode status = U_ZERO_ERROR;
            std::int32_t raw = 0, dst = 0;
            m_zone->getOffset(millis, false, raw, dst, status);
            if (U_SUCCESS(status))
                offset = raw + dst;
        }
    }
    // Rounds down, not towards zero: one second before 1970 at offset 0 is -1000 ms and belongs to
    // day -1, while truncation would give day 0.
    return static_cast<std::int64_t>(std::floor((millis + offset) / kMillisPerDay));
}

} // namespace purslet
