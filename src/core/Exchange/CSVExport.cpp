#include "Exchange/CSVExport.h"

#include "Analysis/ExpenseOrder.h"

#include "Exchange/ExchangeFiles.h"
#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Support/AtomicFile.h"
#include "Support/TemporaryFiles.h"
#include "Support/UTF8.h"

#include <algorithm>
#include <charconv>
#include <span>

namespace purslet {

std::string ExportError::description() const {
    switch (m_kind) {
    case Kind::encodingFailed:
        return L10n::t("Could not prepare the export file.");
    }
    return {};
}

namespace CSVExport {

namespace {

// Category and Note only: quoted when they hold a comma, a double quote, a line feed or a
// carriage return (a lone carriage return ends a row for many readers, spreadsheets included).
void appendField(std::string& out, std::string_view text) {
    if (!UTF8::isValid(text))
        throw ExportError(ExportError::Kind::encodingFailed);
    if (text.find_first_of(",\"\n\r") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// cents / 100 printed as "%.2f" would print it, without the C locale's say.
void appendAmount(std::string& out, std::int64_t cents) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(cents) / 100.0,
                                      std::chars_format::fixed, 2);
    out.append(buffer, result.ptr);
}

// The local calendar day as "yyyy-MM-dd" (Gregorian, device time zone, ASCII digits): the
// formatter's text, built from the calendar fields, which costs a fifth of a formatter call.
void appendDay(std::string& out, Date date) {
    const CalendarDay day = calendarDay(date);
    if (day.year < 1 || day.year > 9999) {
        out.append(isoDay(date)); // era years and wide years: the formatter's own forms
        return;
    }
    char buffer[10];
    const auto put = [&buffer](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            buffer[at + i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    };
    put(0, day.year, 4);
    buffer[4] = '-';
    put(5, day.month, 2);
    buffer[7] = '-';
    put(8, day.day, 2);
    out.append(buffer, sizeof buffer);
}

constexpr std::string_view kUncategorized = "Uncategorized";
constexpr std::size_t kBytesPerRow = 48;

void appendRow(std::string& out, Date date, std::int64_t cents, const std::string* category,
               std::string_view note) {
    appendDay(out, date);
    out += ',';
    appendAmount(out, cents);
    out.append(",EUR,");
    appendField(out, category ? std::string_view(*category) : kUncategorized);
    out += ',';
    appendField(out, note);
    out += '\n';
}

constexpr std::string_view kHeader = "Date,Amount,Currency,Category,Note\n";

std::filesystem::path writeText(const std::string& bytes) {
    const std::filesystem::path location =
        newTemporaryFileLocation(ExchangeFiles::csvPrefix, ExchangeFiles::csvExtension);
    writeFileAtomically(location, bytes);
    return location;
}

} // namespace

std::string text(std::span<const ExpenseRef> expenses) {
    const std::vector<const Expense*> sorted = newestFirst(expenses);

    std::size_t expected = 64;
    for (const Expense* e : sorted)
        expected += kBytesPerRow + e->note().size() + (e->category() ? e->category()->name().size() : 13);

    std::string out;
    out.reserve(expected);
    out.append(kHeader);
    for (const Expense* e : sorted) {
        const Category* category = e->category().get();
        appendRow(out, e->date(), e->cents(), category ? &category->name() : nullptr, e->note());
    }
    return out;
}

// Rows between two reports of progress.
constexpr std::size_t kProgressEvery = 4096;

std::string text(const ExchangeSnapshot& snapshot) {
    return text(snapshot, [](std::size_t) {});
}

namespace {

// The rows of a snapshot, newest first, into `out`; `spill` is given the chance to pass the text
// on after each row. Tells `progress` now and then how many rows are in, and at the end.
template <typename Spill>
void writeRows(const ExchangeSnapshot& snapshot, std::string& out, bool reserve, Spill&& spill,
               const std::function<void(std::size_t)>& progress) {
    const auto& expenses = snapshot.expenses;
    std::vector<const ExchangeSnapshot::ExpenseValues*> sorted;
    sorted.reserve(expenses.size());
    std::size_t expected = 64;
    for (const auto& e : expenses) {
        sorted.push_back(&e);
        const std::string* name = snapshot.categoryName(e);
        expected += kBytesPerRow + e.note.size() + (name ? name->size() : 13);
    }
    const auto later = [](const auto* a, const auto* b) { return a->date > b->date; };
    if (!std::is_sorted(sorted.begin(), sorted.end(), later))
        std::stable_sort(sorted.begin(), sorted.end(), later);

    if (reserve)
        out.reserve(expected);
    out.append(kHeader);
    std::size_t written = 0;
    for (const auto* e : sorted) {
        appendRow(out, e->date, e->cents, snapshot.categoryName(*e), e->note);
        spill();
        if (++written % kProgressEvery == 0)
            progress(written);
    }
    progress(written);
}

// Large enough that the file's writes cost nothing, small beside the records.
constexpr std::size_t kPiece = std::size_t(1) << 20;

} // namespace

std::string text(const ExchangeSnapshot& snapshot, const std::function<void(std::size_t)>& progress) {
    std::string out;
    writeRows(snapshot, out, true, [] {}, progress);
    return out;
}

std::filesystem::path write(std::span<const ExpenseRef> expenses) {
    return writeText(text(expenses));
}

std::filesystem::path write(const ExchangeSnapshot& snapshot) {
    return write(snapshot, [](std::size_t) {});
}

std::filesystem::path write(const ExchangeSnapshot& snapshot,
                            const std::function<void(std::size_t)>& progress) {
    // Written as it is made, a megabyte at a time: a million rows never sit in memory as one text.
    const std::filesystem::path location =
        newTemporaryFileLocation(ExchangeFiles::csvPrefix, ExchangeFiles::csvExtension);
    writeFileAtomicallyFrom(location, [&](const std::function<void(std::string_view)>& append) {
        std::string out;
        out.reserve(kPiece + kPiece / 4);
        writeRows(
            snapshot, out, false,
            [&] {
                if (out.size() >= kPiece) {
                    append(out);
                    out.clear();
                }
            },
            progress);
        append(out);
    });
    return location;
}

} // namespace CSVExport
} // namespace purslet
