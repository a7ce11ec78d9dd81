#include "Support/Calendar.h"

#include "Support/Clock.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace purslet {

namespace {

// ICU works in milliseconds. Dates beyond about ±275,000 years (and NaN or infinities from a
// damaged store) are not given to ICU at all: no calendar question about them has an answer.
constexpr double kMaxMillis = 8.64e15;

std::optional<double> millisOf(Date date) {
    const double ms = date.seconds * 1000.0;
    if (!std::isfinite(ms) || std::fabs(ms) > kMaxMillis) {
        return std::nullopt;
    }
    return ms;
}

Date dateOf(double millis) {
    return Date(millis / 1000.0);
}

struct Fields {
    int year = 0; // extended (proleptic, signed) year
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// One thread's calendar and the bounds of "today", for one time zone.
class Engine {
  public:
    Engine() {
        UErrorCode status = U_ZERO_ERROR;
        m_calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createDefault(), status);
        if (U_FAILURE(status)) {
            m_calendar.reset();
            return;
        }
        // A local midnight that a clock change skips resolves to the first instant after the gap;
        // one that occurs twice resolves to its first occurrence: both are the day's first instant.
        m_calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        m_calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        m_calendar->setLenient(true);
    }

    icu::Calendar* at(double millis) {
        if (!m_calendar) {
            return nullptr;
        }
        UErrorCode status = U_ZERO_ERROR;
        m_calendar->setTime(millis, status);
        return U_SUCCESS(status) ? m_calendar.get() : nullptr;
    }

    std::optional<Fields> fields(double millis) {
        if (!m_calendar) {
            return std::nullopt;
        }
        UErrorCode status = U_ZERO_ERROR;
        m_calendar->setTime(millis, status);
        Fields f;
        f.year = m_calendar->get(UCAL_EXTENDED_YEAR, status);
        f.month = m_calendar->get(UCAL_MONTH, status) + 1;
        f.day = m_calendar->get(UCAL_DATE, status);
        f.hour = m_calendar->get(UCAL_HOUR_OF_DAY, status);
        f.minute = m_calendar->get(UCAL_MINUTE, status);
        f.second = m_calendar->get(UCAL_SECOND, status);
        f.millisecond = m_calendar->get(UCAL_MILLISECOND, status);
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        return f;
    }

    // The instant of a local date and time; out-of-range fields carry over (day 0 is the last day
    // of the month before).
    std::optional<double> make(const Fields& f) {
        if (!m_calendar) {
            return std::nullopt;
        }
        m_calendar->clear();
        m_calendar->set(UCAL_EXTENDED_YEAR, f.year);
        m_calendar->set(UCAL_MONTH, f.month - 1);
        m_calendar->set(UCAL_DATE, f.day);
        m_calendar->set(UCAL_HOUR_OF_DAY, f.hour);
        m_calendar->set(UCAL_MINUTE, f.minute);
        m_calendar->set(UCAL_SECOND, f.second);
        m_calendar->set(UCAL_MILLISECOND, f.millisecond);
        UErrorCode status = U_ZERO_ERROR;
        const double millis = m_calendar->getTime(status);
        if (U_FAILURE(status) || !std::isfinite(millis) || std::fabs(millis) > kMaxMillis) {
            return std::nullopt;
        }
        return millis;
    }

    std::optional<double> startOfDay(int year, int month, int day) { return make(Fields{year, month, day}); }

    std::optional<double> addMonths(double millis, int months) {
        if (!m_calendar) {
            return std::nullopt;
        }
        UErrorCode status = U_ZERO_ERROR;
        m_calendar->setTime(millis, status);
        m_calendar->add(UCAL_MONTH, months, status);
        const double result = m_calendar->getTime(status);
        if (U_FAILURE(status) || !std::isfinite(result) || std::fabs(result) > kMaxMillis) {
            return std::nullopt;
        }
        return result;
    }

    // The bounds of yesterday, today and the current year for `now`, recomputed only when now
    // leaves today (a day's list of headings asks for them a thousand times).
    struct Today {
        double yesterdayStart;
        double todayStart;
        double tomorrowStart;
        double yearStart;
        double nextYearStart;
    };
    const Today* today(Date now) {
        const auto nowMillis = millisOf(now);
        if (!nowMillis) {
            return nullptr;
        }
        if (m_today && *nowMillis >= m_today->todayStart && *nowMillis < m_today->tomorrowStart) {
            return &*m_today;
        }
        m_today.reset();
        const auto f = fields(*nowMillis);
        if (!f) {
            return nullptr;
        }
        const auto yesterday = startOfDay(f->year, f->month, f->day - 1);
        const auto todayStart = startOfDay(f->year, f->month, f->day);
        const auto tomorrow = startOfDay(f->year, f->month, f->day + 1);
        const auto yearStart = startOfDay(f->year, 1, 1);
        const auto nextYear = startOfDay(f->year + 1, 1, 1);
        if (!yesterday || !todayStart || !tomorrow || !yearStart || !nextYear) {
            return nullptr;
        }
        m_today = Today{*yesterday, *todayStart, *tomorrow, *yearStart, *nextYear};
        return &*m_today;
    }

  private:
    std::unique_ptr<icu::GregorianCalendar> m_calendar;
    std::optional<Today> m_today;
};

// Each thread has its own calendar (ICU's are not safe to share), so a worker writing an export
// and the interface thread never meet here. A change of the default time zone bumps the
// generation, and every thread rebuilds its engine on next use.
std::atomic<unsigned> engineGeneration{0};

struct EngineSlot {
    std::unique_ptr<Engine> engine;
    unsigned generation = 0;
};

Engine& engine() {
    thread_local EngineSlot slot;
    const unsigned generation = engineGeneration.load(std::memory_order_acquire);
    if (!slot.engine || slot.generation != generation) {
        slot.engine = std::make_unique<Engine>();
        slot.generation = generation;
    }
    return *slot.engine;
}

// The first instant of the date's day, or of the first day of its month; the date itself when
// the calendar cannot tell.
Date startOfDayOrMonth(Date date, bool month) {
    const auto millis = millisOf(date);
    if (!millis) {
        return date;
    }
    Engine& e = engine();
    const auto f = e.fields(*millis);
    if (!f) {
        return date;
    }
    const auto start = e.startOfDay(f->year, f->month, month ? 1 : f->day);
    return start ? dateOf(*start) : date;
}

} // namespace

Date startOfMonth(Date date) {
    return startOfDayOrMonth(date, true);
}

std::optional<Date> addingMonths(Date date, int months) {
    const auto millis = millisOf(date);
    if (!millis) {
        return std::nullopt;
    }
    const auto result = engine().addMonths(*millis, months);
    if (!result) {
        return std::nullopt;
    }
    return dateOf(*result);
}

bool isSameMonth(Date a, Date b) {
    const auto ma = millisOf(a);
    const auto mb = millisOf(b);
    if (!ma || !mb) {
        return false;
    }
    Engine& e = engine();
    const auto fa = e.fields(*ma);
    const auto fb = e.fields(*mb);
    return fa && fb && fa->year == fb->year && fa->month == fb->month;
}

Date startOfDay(Date date) {
    return startOfDayOrMonth(date, false);
}

NearDay nearDay(Date date) {
    const auto millis = millisOf(date);
    const Engine::Today* today = engine().today(Clock::now());
    if (!millis || !today) {
        return NearDay::otherYear;
    }
    if (*millis >= today->todayStart && *millis < today->tomorrowStart) {
        return NearDay::today;
    }
    if (*millis >= today->yesterdayStart && *millis < today->todayStart) {
        return NearDay::yesterday;
    }
    return *millis >= today->yearStart && *millis < today->nextYearStart ? NearDay::thisYear
                                                                         : NearDay::otherYear;
}

bool isToday(Date date) {
    return nearDay(date) == NearDay::today;
}

bool isYesterday(Date date) {
    return nearDay(date) == NearDay::yesterday;
}

CalendarDay calendarDay(Date date) {
    const auto millis = millisOf(date);
    if (!millis) {
        return {};
    }
    const auto f = engine().fields(*millis);
    if (!f) {
        return {};
    }
    return CalendarDay{f->year, f->month, f->day};
}

Date atLocalHour(CalendarDay day, int hour) {
    const auto result = engine().make(Fields{day.year, day.month, day.day, hour});
    return result ? dateOf(*result) : Date();
}

Date combining(CalendarDay day, Date timeOf) {
    const auto millis = millisOf(timeOf);
    if (!millis) {
        return timeOf;
    }
    Engine& e = engine();
    auto f = e.fields(*millis);
    if (!f) {
        return timeOf;
    }
    f->year = day.year;
    f->month = day.month;
    f->day = day.day;
    const auto result = e.make(*f);
    if (!result) {
        return timeOf;
    }
    // ICU keeps whole milliseconds; carry the rest of the second over unchanged.
    return dateOf(*result + (*millis - std::floor(*millis)));
}

icu::Calendar* calendarAt(Date date) {
    const auto millis = millisOf(date);
    return millis ? engine().at(*millis) : nullptr;
}

unsigned timeZoneGeneration() {
    return engineGeneration.load(std::memory_order_acquire);
}

void setTimeZoneForTesting(const std::string& olsonID) {
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(olsonID)));
    // Every cached calendar and formatter, on every thread, carries the old zone.
    engineGeneration.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace purslet
