#pragma once

#include "Support/Date.h"

#include <optional>
#include <string>
#include <string_view>

// The internet date-time form (RFC 3339) used by the backup file, computed in UTC with plain
// calendar arithmetic: no time zone database and no locale are involved.
namespace purslet::InternetDate {

// "2024-03-07T14:05:09Z": the whole second at or before the date (the fraction is dropped
// toward the earlier second). None when the date is not finite or its year is outside 0000-9999.
[[nodiscard]] std::optional<std::string> format(Date date);

// Whether format() can write the date: finite, and in the years 0000 to 9999 in UTC.
[[nodiscard]] bool isWritable(Date date);

// Reads "YYYY-MM-DDTHH:MM:SS", an optional fraction of a second, then "Z" or a numeric offset
// ("+01:00", "-0530"); "t" and "z" are accepted in lower case. None for anything else,
// including days and times that do not exist (2023-02-29, 24:00:00). The offset may carry the
// moment outside the years format() writes (9999-12-31T23:00:00-02:00 is in year 10000).
[[nodiscard]] std::optional<Date> parseForm(std::string_view text);

// parseForm, refusing what format() could not write again: every date it returns survives
// another round through a backup.
[[nodiscard]] std::optional<Date> parse(std::string_view text);

} // namespace purslet::InternetDate
