#include "Import/CsvReader.h"

#include "Import/ImportError.h"

#include <algorithm>
#include <cstring>

namespace purslet {

namespace {

// The scanner shared by the table and the field counter. `onField(view, needsUnescape)` gets each
// field; `onRecord(begin, end, line, unterminated)` each record's end. Blank lines produce no
// record. Returns nothing.
template <class OnField, class OnRecord>
void scan(std::string_view text, char separator, LineEnds lineEnds, OnField&& onField, OnRecord&& onRecord,
          std::size_t limit = static_cast<std::size_t>(-1)) {
    const char* const data = text.data();
    const std::size_t n = text.size();
    const bool crEnds = lineEnds == LineEnds::any;
    std::size_t pos = 0;
    std::size_t line = 1;
    std::size_t records = 0;
    while (pos < n && records < limit) {
        const std::size_t recordBegin = pos;
        const std::size_t recordLine = line;
        // A blank line (LF, CRLF or CR alone) makes no record.
        if (data[pos] == '\n' || (crEnds && data[pos] == '\r')) {
            if (data[pos] == '\r' && pos + 1 < n && data[pos + 1] == '\n')
                ++pos;
            ++pos;
            ++line;
            continue;
        }
        bool unterminated = false;
        std::size_t fields = 0;
        std::size_t recordEnd = n;
        for (;;) {
            // One field starting at pos.
            if (pos < n && data[pos] == '"') {
                const std::size_t contentBegin = pos + 1;
                std::size_t p = contentBegin;
                bool doubled = false;
                bool closed = false;
                while (p < n) {
                    const void* hit = std::memchr(data + p, '"', n - p);
                    const std::size_t q = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : n;
                    for (std::size_t i = p; i < q; ++i) {
                        if (data[i] == '\n')
                            ++line;
                        else if (data[i] == '\r' && crEnds && !(i + 1 < q && data[i + 1] == '\n'))
                            ++line;
                    }
                    if (q >= n) {
                        p = n;
                        break;
                    }
                    if (q + 1 < n && data[q + 1] == '"') {
                        doubled = true;
                        p = q + 2;
                        continue;
                    }
                    p = q;
                    closed = true;
                    break;
                }
                if (!closed) {
                    unterminated = true;
                    onField(text.substr(contentBegin, n - contentBegin), doubled, std::string_view());
                    ++fields;
                    pos = n;
                    recordEnd = n;
                    break;
                }
                // Text after the closing quote up to the separator is kept (lenient).
                std::size_t after = p + 1;
                std::size_t tailEnd = after;
                while (tailEnd < n && data[tailEnd] != separator && data[tailEnd] != '\n' &&
                       !(crEnds && data[tailEnd] == '\r'))
                    ++tailEnd;
                onField(text.substr(contentBegin, p - contentBegin), doubled, text.substr(after, tailEnd - after));
                ++fields;
                pos = tailEnd;
            } else {
                std::size_t p = pos;
                if (crEnds) {
                    while (p < n && data[p] != separator && data[p] != '\n' && data[p] != '\r')
                        ++p;
                } else {
                    while (p < n && data[p] != separator && data[p] != '\n')
                        ++p;
                }
                onField(text.substr(pos, p - pos), false, std::string_view());
                ++fields;
                pos = p;
            }
            if (pos >= n) {
                recordEnd = n;
                break;
            }
            if (data[pos] == separator) {
                ++pos;
                if (pos >= n) { // a separator at the very end: one more, empty field
                    onField(std::string_view(), false, std::string_view());
                    ++fields;
                    recordEnd = n;
                    break;
                }
                continue;
            }
            // A line end.
            recordEnd = pos;
            if (data[pos] == '\r' && pos + 1 < n && data[pos + 1] == '\n')
                ++pos;
            ++pos;
            ++line;
            break;
        }
        onRecord(recordBegin, recordEnd, recordLine, unterminated, fields);
        ++records;
    }
}

} // namespace

CsvTable::CsvTable(std::shared_ptr<const std::string> text, char separator, LineEnds lineEnds)
    : m_text(std::move(text)), m_separator(separator), m_lineEnds(lineEnds) {
    const std::string_view view(*m_text);
    // Offsets are 32 bits, with the top one telling the unescaped buffer apart.
    if (view.size() >= CsvFieldSpan::kUnescaped)
        throw ImportError(ImportError::Kind::tooLarge);
    // At most one record per line end and one more field per separator: reserved at once, so
    // the vectors never move; a reservation is only address space until written.
    std::size_t lineFeeds = 0, separators = 0;
    for (const char c : view) {
        lineFeeds += c == '\n';
        separators += c == separator;
    }
    m_records.reserve(lineFeeds + 1);
    m_fields.reserve(lineFeeds + separators + 2);
    const char* const base = view.data();
    std::uint32_t first = 0;
    scan(
        view, separator, lineEnds,
        [this, base](std::string_view content, bool doubled, std::string_view tail) {
            if (!doubled && tail.empty()) {
                m_fields.push_back({static_cast<std::uint32_t>(content.data() - base),
                                    static_cast<std::uint32_t>(content.size())});
                return;
            }
            const std::size_t start = m_unescaped.size();
            for (std::size_t i = 0; i < content.size(); ++i) {
                m_unescaped += content[i];
                if (content[i] == '"' && i + 1 < content.size() && content[i + 1] == '"')
                    ++i;
            }
            m_unescaped.append(tail);
            m_fields.push_back({static_cast<std::uint32_t>(start) | CsvFieldSpan::kUnescaped,
                                static_cast<std::uint32_t>(m_unescaped.size() - start)});
        },
        [this, &first](std::size_t begin, std::size_t end, std::size_t line, bool unterminated, std::size_t count) {
            CsvRecord record;
            record.firstField = first;
            record.fieldCount = static_cast<std::uint32_t>(count);
            record.line = static_cast<std::uint32_t>(line);
            record.begin = static_cast<std::uint32_t>(begin);
            record.end = static_cast<std::uint32_t>(end);
            record.unterminatedQuote = unterminated;
            m_records.push_back(record);
            first += static_cast<std::uint32_t>(count);
        });
}

std::vector<std::uint32_t> csvFieldCounts(std::string_view text, char separator, std::size_t limit) {
    std::vector<std::uint32_t> counts;
    scan(
        text, separator, LineEnds::any, [](std::string_view, bool, std::string_view) {},
        [&counts](std::size_t, std::size_t, std::size_t, bool, std::size_t count) {
            counts.push_back(static_cast<std::uint32_t>(count));
        },
        limit);
    return counts;
}

} // namespace purslet
