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

// Reads "YYYY-MM-DDTHH:MM:SS", an optional fraction of a second, then "Z" or a numeric offset
// ("+01:00", "-0530"); "t" and "z" are accepted in lower case. None for anything else,
// including days and times that do not exist (2023-02-29, 24:00:00).
[[nodiscard]] std::optional<Date> parse(std::string_view text);

} // namespace purslet::InternetDate
