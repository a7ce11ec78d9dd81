#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace purslet {

using StringsTable = std::unordered_map<std::string, std::string>;

// Reads the strings-table form: `"key" = "value";` entries, /* */ and // comments, the escapes
// \" \\ \n \t \r \Uxxxx, in UTF-8 or UTF-16 with a byte-order mark. Anything malformed gives
// an empty table.
[[nodiscard]] StringsTable parseStringsTable(std::string_view bytes);

} // namespace purslet
