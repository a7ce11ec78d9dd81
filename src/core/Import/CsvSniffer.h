#pragma once

#include "Import/CsvReader.h"

#include <memory>
#include <optional>
#include <string>

namespace purslet {

// Where the data of a CSV text lies.
struct SniffedCsv {
    std::shared_ptr<CsvTable> table;
    bool ownExport = false;            // this app's export header: ',' and LF line ends, fixed
    std::optional<std::size_t> header; // the header record; none when the first data row has none above it
    std::size_t dataBegin = 0;         // data records [dataBegin, dataEnd)
    std::size_t dataEnd = 0;
    std::uint32_t fieldCount = 0;      // the field count of the header and most rows
    // Records above the header (a bank's preamble) and below the data (totals): [0, headerOr
    // dataBegin) and [dataEnd, size).
};

// The separator among ',', ';', tab and '|' that gives the most records with one field count
// (more fields win a tie); ',' for a text of one column.
[[nodiscard]] char sniffSeparator(std::string_view text);

// Reads the text and finds its header and data. Throws ImportError: empty (no records),
// headerOnly (a header and no rows).
[[nodiscard]] SniffedCsv sniffCsv(std::shared_ptr<const std::string> text);

} // namespace purslet
