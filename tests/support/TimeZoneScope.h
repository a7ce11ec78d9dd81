#pragma once

#include "Localization/DateFormatting.h"

#include <unicode/timezone.h>

#include <memory>
#include <string>

namespace purslet::testing {

// Pins ICU's default time zone (which the calendars read, cached for the process: setting TZ
// does not reach it once read) for the length of a scope, then puts back the zone there was.
class TimeZoneScope {
  public:
    explicit TimeZoneScope(const std::string& olsonID) {
        const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
        icu::UnicodeString id;
        zone->getID(id);
        id.toUTF8String(m_previous);
        setTimeZoneForTesting(olsonID);
    }
    ~TimeZoneScope() { setTimeZoneForTesting(m_previous); }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

  private:
    std::string m_previous;
};

} // namespace purslet::testing
