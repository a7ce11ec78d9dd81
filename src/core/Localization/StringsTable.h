#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace purslet {

// Hashes any text form, so a table can be searched with a string_view without a copy.
struct StringsTableHash {
    using is_transparent = void;
    [[nodiscard]] std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

using StringsTable = std::unordered_map<std::string, std::string, StringsTableHash, std::equal_to<>>;

// Reads the strings-table form: `"key" = "value";` entries, /* */ and // comments, the escapes
// \" \\ \n \t \r \Uxxxx, in UTF-8 or UTF-16 with a byte-order mark. Anything malformed gives
// an empty table. Also accepted: unquoted words of [A-Za-z0-9_.$:/-], the escapes \' \f \v \b \a
// and \uxxxx, `"key";` for `"key" = "key";`, and the whole list in braces. A \U escape is one
// UTF-16 unit; a surrogate pair is written as two. Duplicate keys: the last one wins.
[[nodiscard]] StringsTable parseStringsTable(std::string_view bytes);

} // namespace purslet
