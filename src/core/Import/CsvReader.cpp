#include "Import/CsvReader.h"

#include "Import/ImportError.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace purslet {

namespace {

// Where an unquoted field starting at `p` ends: the first separator, line feed or (when they end
// lines) carriage return, else n. Sixteen bytes are compared at once where SSE2 is there: most
// fields are shorter than that, so one compare finds their end.
std::size_t unquotedEnd(const char* data, std::size_t p, std::size_t n, char separator, bool crEnds) {
#if defined(__SSE2__)
    const __m128i sep = _mm_set1_epi8(separator);
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8(crEnds ? '\r' : '\n');
    while (p + 16 <= n) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, sep), _mm_cmpeq_epi8(chunk, lf)),
                                         _mm_cmpeq_epi8(chunk, cr));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask != 0)
            return p + static_cast<std::size_t>(__builtin_ctz(mask));
        p += 16;
    }
#endif
    while (p < n && data[p] != separator && data[p] != '\n' && !(crEnds && data[p] == '\r'))
        ++p;
    return p;
}

// How often `a` and `b` occur in the text. Sixteen bytes at a time where SSE2 is there: the table
// is reserved from these counts, and they are one more pass over the whole text.
void countBoth(std::string_view text, char a, char b, std::size_t& countA, std::size_t& countB) {
    const char* const data = text.data();
    const std::size_t n = text.size();
    std::size_t p = 0;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    for (; p + 16 <= n; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        countA += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, va)))));
        countB += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, vb)))));
    }
#endif
    for (; p < n; ++p) {
        countA += data[p] == a;
        countB += data[p] == b;
    }
}

// The line ends inside [p, q) of a quoted field: each line feed, and when carriage returns end
// lines, each one not followed by a line feed before q. Most quoted fields hold none, which two
// memchr calls tell without a loop over their bytes.
std::size_t lineEndsWithin(const char* data, std::size_t p, std::size_t q, bool crEnds) {
    std::size_t lines = 0;
    for (const char* c = data + p; c < data + q; ++c) {
        c = static_cast<const char*>(std::memchr(c, '\n', static_cast<std::size_t>(data + q - c)));
        if (!c)
            break;
        ++lines;
    }
    if (crEnds) {
        for (const char* c = data + p; c < data + q; ++c) {
            c = static_cast<const char*>(std::memchr(c, '\r', static_cast<std::size_t>(data + q - c)));
            if (!c)
                break;
            if (!(c + 1 < data + q && c[1] == '\n'))
                ++lines;
        }
    }
    return lines;
}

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
                    line += lineEndsWithin(data, p, q, crEnds);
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
                const std::size_t p = unquotedEnd(data, pos, n, separator, crEnds);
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
    countBoth(view, '\n', separator, lineFeeds, separators);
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
