#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace purslet {

// Which line ends end a record: CRLF, LF or a lone CR; or LF only (a CR is then part of a field).
enum class LineEnds : std::uint8_t { any, lineFeedOnly };

// One record of a CSV text.
struct CsvRecord {
    std::size_t firstField = 0;   // index into CsvTable's fields
    std::uint32_t fieldCount = 0;
    std::size_t line = 0;         // the line it starts on, from 1
    std::size_t begin = 0;        // its bytes in the text, without the line end
    std::size_t end = 0;
    bool unterminatedQuote = false; // a quoted field ran to the end of the text
};

// The records of a CSV text (RFC 4180: quoted fields may hold the separator, line breaks and
// doubled quotes; a missing final line end is fine). Blank lines are left out. Fields point into
// the text, or into the table's own storage for quoted fields with doubled quotes, so a table is
// valid as long as it lives; it keeps the text alive itself.
class CsvTable {
  public:
    CsvTable() = default;
    CsvTable(std::shared_ptr<const std::string> text, char separator, LineEnds lineEnds);

    [[nodiscard]] std::size_t size() const { return m_records.size(); }
    [[nodiscard]] bool empty() const { return m_records.empty(); }
    [[nodiscard]] const CsvRecord& record(std::size_t index) const { return m_records[index]; }
    [[nodiscard]] std::span<const std::string_view> fields(std::size_t index) const {
        const CsvRecord& r = m_records[index];
        return {m_fields.data() + r.firstField, r.fieldCount};
    }
    // The record's text as it stands in the file.
    [[nodiscard]] std::string_view rawText(std::size_t index) const {
        const CsvRecord& r = m_records[index];
        return std::string_view(*m_text).substr(r.begin, r.end - r.begin);
    }
    [[nodiscard]] char separator() const { return m_separator; }
    [[nodiscard]] LineEnds lineEnds() const { return m_lineEnds; }
    [[nodiscard]] const std::string& text() const { return *m_text; }

  private:
    std::shared_ptr<const std::string> m_text;
    char m_separator = ',';
    LineEnds m_lineEnds = LineEnds::any;
    std::vector<CsvRecord> m_records;
    std::vector<std::string_view> m_fields;
    std::deque<std::string> m_unescaped;
};

// The field counts of the first records of `text` read with `separator` (at most `limit`
// records), for choosing the separator.
[[nodiscard]] std::vector<std::uint32_t> csvFieldCounts(std::string_view text, char separator,
                                                        std::size_t limit);

} // namespace purslet
