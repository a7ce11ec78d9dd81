#pragma once

#include "Import/ColumnMapping.h"
#include "Import/CsvSniffer.h"
#include "Import/ImportAmounts.h"
#include "Import/ImportCategories.h"
#include "Import/ImportDates.h"
#include "Import/TextDecoding.h"
#include "Models/ExpenseCopy.h"
#include "Support/Date.h"
#include "Support/LargeBlockAllocator.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace purslet {

// What the import compares a file with: the store's categories and expenses as plain values,
// taken on the interface thread, read on a worker.
struct ImportStoreSnapshot {
    std::vector<ImportCategoryInfo> categories;
    std::vector<ExpenseCopy> expenses;
};

// A file read and decoded, with its header and data found. Reading it again in another encoding
// makes a new source.
struct ImportSource {
    std::shared_ptr<const std::string> bytes; // as read from the file
    std::string encoding;
    bool encodingDetected = true; // false when the user chose it
    SniffedCsv csv;
    std::vector<std::string> header; // the column names ("Column 1"... when the file has none)
    LayoutGuess guess;               // the layout and a proposed mapping (date and amount found)

    // Decodes and sniffs the bytes (the encoding given, else detected). Throws ImportError:
    // tooLarge, binary, empty, headerOnly, undecodable, noDateColumn, noAmountColumn.
    [[nodiscard]] static ImportSource read(std::shared_ptr<const std::string> bytes,
                                           const std::optional<std::string>& encoding = std::nullopt);
    [[nodiscard]] static ImportSource read(std::string bytes) {
        return read(std::make_shared<const std::string>(std::move(bytes)));
    }
    [[nodiscard]] std::string headerKey() const;
};

// What the user decided on the screen; unset members take the file's evidence.
struct ImportChoices {
    struct CategoryChoice {
        CategoryTarget::Kind kind = CategoryTarget::Kind::none;
        PersistentID existing = 0;
        std::string newName; // Kind::created: the name of the category to create
    };
    std::optional<ColumnMapping> mapping;
    std::optional<DateFormat> dateFormat;
    std::optional<DecimalMark> decimalMark;
    // True: negative amounts (or the Debit side) are spending. Unset: the file decides.
    std::optional<bool> spendingNegative;
    // By the source category name as the preview lists it.
    std::unordered_map<std::string, CategoryChoice> categories;
    // Rows (by record index) whose tick the user turned over.
    std::unordered_set<std::size_t> toggled;
    // The interface language: the date order and decimal mark preselected when the file leaves
    // them open.
    std::string languageCode = "en";
};

enum class RowStatus : std::uint8_t {
    ready,         // will be imported when ticked (ticked at first)
    duplicate,     // equal to a stored expense: unticked at first, may be ticked
    incoming,      // money coming in: skipped
    otherCurrency, // not in euros: skipped
    failed,        // cannot be read: skipped, with the reason
};

enum class RowProblem : std::uint8_t {
    none,
    raggedRow,         // another field count than the header
    unterminatedQuote, // a quoted field never closed
    noDate,
    badDate,
    noAmount,
    badAmount,
    tooManyFractionDigits,
    amountOutOfRange,  // outside what the add form accepts
    unknownIndicator,  // the debit/credit column says neither
    incoming,
    otherCurrency,
    duplicate,         // "Already in Purslet"
};

// One data row of the file, exactly as it will be stored when ticked. Its note is read from the
// file's table when the row is shown or stored (ImportPreview::note): a million rows would
// otherwise hold a million strings, most never looked at. Kept small for the same reason.
struct StagedRow {
    std::uint32_t record = 0; // in the source's table
    std::uint32_t line = 0;   // in the file, from 1
    RowStatus status = RowStatus::failed;
    RowProblem problem = RowProblem::none;
    bool ticked = false;
    std::uint32_t currency = 0; // otherCurrency: the currency named, in ImportPreview::currencies
    Date date;
    std::int64_t cents = 0;
    CategoryTarget category;
};

// A line above the header or below the data.
struct SkippedLine {
    std::size_t line = 0;
    std::string text;
    bool aboveHeader = true;
};

// A source category name and where its rows go.
struct CategoryAssignment {
    std::string source;
    CategoryTarget target;
    std::size_t rows = 0;
};

// A date cell read in each of the formats that survive, for the date-order question.
struct DateSample {
    std::string cell;
    std::vector<ParsedDate> readings; // one per dateFormats entry
};

// The preview is the import: the rows as they will be stored, and everything the screen asks.
struct ImportPreview {
    ImportLayout layout = ImportLayout::other;
    ColumnMapping mapping;
    bool mappingComplete = false;

    DateFormat dateFormat = DateFormat::iso;
    std::vector<DateFormat> dateFormats; // more than one: the screen asks (dateFormat preselected)
    std::vector<DateSample> dateSamples; // two rows read each way, when asking

    DecimalMark decimalMark = DecimalMark::point;
    bool decimalMarkOpen = false; // the column reads either way: the screen asks

    bool spendingNegative = false;

    std::vector<CategoryAssignment> categories;
    std::vector<NewCategory> newCategories;

    std::vector<StagedRow, LargeBlockAllocator<StagedRow>> rows;
    std::vector<SkippedLine> skippedLines;

    std::size_t toImport = 0; // ticked rows
    std::size_t duplicates = 0;
    std::size_t incoming = 0;
    std::size_t otherCurrency = 0;
    std::size_t failed = 0;

    // The file's records the rows' notes are read from; kept alive by the preview.
    std::shared_ptr<const CsvTable> table;
    // The currencies other rows are in, each once; the first is none.
    std::vector<std::string> currencies{std::string()};

    // Turns a row's tick over (ready and duplicate rows only) and updates toImport.
    void setTicked(std::size_t row, bool ticked);
    // The note the row is stored with (empty for a row that could not be read).
    [[nodiscard]] std::string note(const StagedRow& row) const;
    // The currency an otherCurrency row is in; empty for the others.
    [[nodiscard]] const std::string& currency(const StagedRow& row) const { return currencies[row.currency]; }
};

// Builds the preview of a source against a store with the user's choices. Pure: the same
// arguments give the same rows; safe on a worker thread.
[[nodiscard]] ImportPreview buildImportPreview(const ImportSource& source, const ImportStoreSnapshot& store,
                                               const ImportChoices& choices);

} // namespace purslet
