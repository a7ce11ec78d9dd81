/*
 * Turns raw CSV text into a table plus the record range that holds the expenses. An exact match of
 * the app's export header fixes the layout; otherwise the separator is picked by trial counts over
 * the opening records, and the table is then built with it. The most common field count of that
 * full table is the yardstick for where rows begin and end, and the first such row is tested for a
 * date and an amount to tell a header from data.
 */
#include "Import/CsvSniffer.h"

#include "Import/ColumnMapping.h"
#include "Import/ImportAmounts.h"
#include "Import/ImportDates.h"
#include "Import/ImportError.h"

#include <array>
#include <map>

namespace purslet {

namespace {

constexpr std::size_t kSniffRecords = 500;

// The most frequent field count above 1 and how many records have it.
std::pair<std::uint32_t, std::size_t> modalCount(const std::vector<std::uint32_t>& counts) {
    // One-field records are left out, since a separator that splits nothing gives no evidence.
    // Counts 1, 5, 5, 3 give {5, 2}; with nothing above 1 the result stays {0, 0}, which sniffCsv
    // tests for.
    std::map<std::uint32_t, std::size_t> histogram;
    for (const auto c : counts)
        if (c > 1)
            ++histogram[c];
    std::pair<std::uint32_t, std::size_t> best{0, 0};
    for (const auto& [count, records] : histogram)
        if (records > best.second || (records == best.second && count > best.first))
            best = {count, records};
    return best;
}

// The decimal mark is not known yet, so an amount readable under either mark counts. sniffCsv
// takes a row without both a date and an amount as the header.
bool looksLikeData(const CsvFields& fields) {
    bool date = false, amount = false;
    for (const auto f : fields) {
        for (const auto format : allDateFormats)
            if (parseDate(f, format)) {
                date = true;
                break;
            }
        const auto cell = parseAmountCell(f, DecimalMark::point);
        const auto comma = parseAmountCell(f, DecimalMark::comma);
        if (cell.status == AmountCell::Status::ok || comma.status == AmountCell::Status::ok)
            amount = true;
    }
    return date && amount;
}

} // namespace

char sniffSeparator(std::string_view text) {
    constexpr std::array<char, 4> candidates{',', ';', '\t', '|'};
    char best = ',';
    std::pair<std::uint32_t, std::size_t> bestScore{0, 0};
    for (const char c : candidates) {
        const auto score = modalCount(csvFieldCounts(text, c, kSniffRecords));
        // Strict comparisons keep the earlier candidate on a full tie, and ',' when no candidate
        // splits anything.
        if (score.second > bestScore.second ||
            (score.second == bestScore.second && score.first > bestScore.first)) {
            best = c;
            bestScore = score;
        }
    }
    return best;
}

SniffedCsv sniffCsv(std::shared_ptr<const std::string> text) {
    SniffedCsv result;
    const std::string_view view(*text);
    const bool own = view.starts_with(pursletExportHeader) &&
                     view.substr(pursletExportHeader.size()).starts_with("\n");
    const char separator = own ? ',' : sniffSeparator(view);
    result.ownExport = own;
    result.table = std::make_shared<CsvTable>(std::move(text), separator, own ? LineEnds::lineFeedOnly : LineEnds::any);
    const CsvTable& table = *result.table;
    if (table.empty())
        throw ImportError(ImportError::Kind::empty);

    if (own) {
        result.header = 0;
        result.fieldCount = 5;
        result.dataBegin = 1;
        result.dataEnd = table.size();
    } else {
        std::vector<std::uint32_t> counts;
        counts.reserve(table.size());
        for (std::size_t i = 0; i < table.size(); ++i)
            counts.push_back(table.record(i).fieldCount);
        auto [mode, records] = modalCount(counts);
        if (mode == 0)
            mode = 1; // one column
        result.fieldCount = mode;
        // Only the edges are trimmed: field counts 1, 4, 4, 2, 4, 1 give first 1 and last 5, so
        // the short row in between stays in the data range.
        std::size_t first = 0;
        while (first < table.size() && table.record(first).fieldCount != mode)
            ++first;
        std::size_t last = table.size();
        while (last > first && table.record(last - 1).fieldCount != mode)
            --last;
        if (first < table.size() && looksLikeData(table.fields(first))) {
            result.header.reset();
            result.dataBegin = first;
        } else {
            result.header = first;
            result.dataBegin = first + 1;
        }
        result.dataEnd = std::max(last, result.dataBegin);
    }
    if (result.dataBegin >= result.dataEnd)
        throw ImportError(ImportError::Kind::headerOnly);
    return result;
}

} // namespace purslet
