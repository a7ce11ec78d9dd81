#pragma once

#include "Support/Calendar.h"
#include "Support/Date.h"

#include <string>

// Date texts in the locale of L10n::effectiveCode, in the process's time zone with the
// Gregorian calendar; the calendar arithmetic they rest on is Support/Calendar.h (included here
// for the callers that use both). Dates the calendar cannot place give empty texts.
//
// Threads: each thread keeps its own formatters; isoDay may be called from a worker, as the
// export does. The texts in the interface language (monthTitle, dayTitle, ...) also ask L10n
// for the language, which is read on the interface thread only: format those there.
namespace purslet {

// Stand-alone full month and year, "LLLL yyyy": "March 2024", "март 2024".
[[nodiscard]] std::string monthTitle(Date date);
// Stand-alone abbreviated month, "LLL": "Mar", "мар.".
[[nodiscard]] std::string shortMonthTitle(Date date);
// "Today", "Yesterday" (looked up), else the localized "d MMMM" with " yyyy" when not this year.
[[nodiscard]] std::string dayTitle(Date date);

// Medium date style without time in the locale of L10n::effectiveCode ("Mar 7, 2024", "7 мар. 2024 г.").
[[nodiscard]] std::string mediumDateText(Date date);
// "yyyy-MM-dd" in the local time zone, en_US_POSIX digits (CSV).
[[nodiscard]] std::string isoDay(Date date);

} // namespace purslet
