#pragma once

#include <cstddef>
#include <cstdint>
#include "Support/LargeBlockAllocator.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace purslet {

// Which line ends end a record: CRLF, LF or a lone CR; or LF only (a CR is then part of a field).
enum class LineEnds : std::uint8_t { any, lineFeedOnly };

// One record of a CSV text. Offsets and counts are 32 bits: a table holds every record of a
// file at once, and the import reads no text of 4 GB or more.
struct CsvRecord {
    std::uint32_t firstField = 0; // index into CsvTable's fields
    std::uint32_t fieldCount = 0;
    std::uint32_t line = 0;       // the line it starts on, from 1
    std::uint32_t begin = 0;      // its bytes in the text, without the line end
    std::uint32_t end = 0;
    bool unterminatedQuote = false; // a quoted field ran to the end of the text
};

// Where a field's text lies: in the text itself, or (quoted fields with doubled quotes or text
// after the closing quote) in the table's buffer of unescaped fields.
struct CsvFieldSpan {
    static constexpr std::uint32_t kUnescaped = 0x8000'0000u;
    std::uint32_t offset = 0; // kUnescaped set: into the unescaped buffer
    std::uint32_t length = 0;
};

// The fields of one record, as views of the table's text; valid while the table lives.
class CsvFields {
  public:
    class iterator {
      public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const CsvFields* fields, std::size_t index) : m_fields(fields), m_index(index) {}
        std::string_view operator*() const { return (*m_fields)[m_index]; }
        iterator& operator++() {
            ++m_index;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const iterator& other) const { return m_index == other.m_index; }

      private:
        const CsvFields* m_fields = nullptr;
        std::size_t m_index = 0;
    };

    CsvFields() = default;
    CsvFields(const CsvFieldSpan* spans, std::size_t count, const char* text, const char* unescaped)
        : m_spans(spans), m_count(count), m_text(text), m_unescaped(unescaped) {}
    [[nodiscard]] std::size_t size() const { return m_count; }
    [[nodiscard]] bool empty() const { return m_count == 0; }
    [[nodiscard]] std::string_view operator[](std::size_t index) const {
        const CsvFieldSpan f = m_spans[index];
        if (f.offset & CsvFieldSpan::kUnescaped)
            return {m_unescaped + (f.offset & ~CsvFieldSpan::kUnescaped), f.length};
        return {m_text + f.offset, f.length};
    }
    [[nodiscard]] iterator begin() const { return {this, 0}; }
    [[nodiscard]] iterator end() const { return {this, m_count}; }

  private:
    const CsvFieldSpan* m_spans = nullptr;
    std::size_t m_count = 0;
    const char* m_text = nullptr;
    const char* m_unescaped = nullptr;
};

// The records of a CSV text (RFC 4180: quoted fields may hold the separator, line breaks and
// doubled quotes; a missing final line end is fine). Blank lines are left out. Fields point into
// the text, or into the table's own storage for quoted fields with doubled quotes, so a table is
// valid as long as it lives; it keeps the text alive itself. A text of 2 GB or more is refused
// (ImportError tooLarge): the import never reads one.
class CsvTable {
  public:
    CsvTable() = default;
    CsvTable(std::shared_ptr<const std::string> text, char separator, LineEnds lineEnds);

    [[nodiscard]] std::size_t size() const { return m_records.size(); }
    [[nodiscard]] bool empty() const { return m_records.empty(); }
    [[nodiscard]] const CsvRecord& record(std::size_t index) const { return m_records[index]; }
    [[nodiscard]] CsvFields fields(std::size_t index) const {
        const CsvRecord& r = m_records[index];
        return {m_fields.data() + r.firstField, r.fieldCount, m_text->data(), m_unescaped.data()};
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
    std::vector<CsvRecord, LargeBlockAllocator<CsvRecord>> m_records;
    std::vector<CsvFieldSpan, LargeBlockAllocator<CsvFieldSpan>> m_fields;
    std::string m_unescaped; // the unescaped fields, one after another
};

// The field counts of the first records of `text` read with `separator` (at most `limit`
// records), for choosing the separator.
[[nodiscard]] std::vector<std::uint32_t> csvFieldCounts(std::string_view text, char separator,
                                                        std::size_t limit);

} // namespace purslet
