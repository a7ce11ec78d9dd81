#include "Support/Exchange/CSVExport.h"

#include "Support/Computations/ExpenseOrder.h"

#include "Support/AtomicFile.h"
#include "Support/Localization/DateFormatting.h"
#include "Support/Localization/L10n.h"
#include "Support/UTF8.h"

#include <algorithm>
#include <charconv>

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

// Category and Note only: quoted when they hold a comma, a double quote or a line feed.
void appendField(std::string& out, std::string_view text) {
    if (!UTF8::isValid(text))
        throw ExportError(ExportError::Kind::encodingFailed);
    if (text.find_first_of(",\"\n") == std::string_view::npos) {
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

} // namespace

std::string text(const std::vector<ExpenseRef>& expenses) {
    const std::vector<const Expense*> sorted = newestFirst(expenses);

    std::size_t expected = 64;
    for (const Expense* e : sorted)
        expected += 48 + e->note().size() + (e->category() ? e->category()->name().size() : 13);

    std::string out;
    out.reserve(expected);
    out.append("Date,Amount,Currency,Category,Note\n");
    for (const Expense* e : sorted) {
        appendDay(out, e->date());
        out += ',';
        appendAmount(out, e->cents());
        out.append(",EUR,");
        appendField(out, e->category() ? std::string_view(e->category()->name())
                                       : std::string_view("Uncategorized"));
        out += ',';
        appendField(out, e->note());
        out += '\n';
    }
    return out;
}

std::filesystem::path write(const std::vector<ExpenseRef>& expenses) {
    const std::string bytes = text(expenses);
    const std::filesystem::path location = newTemporaryFileLocation("expenses-", ".csv");
    writeFileAtomically(location, bytes);
    return location;
}

} // namespace CSVExport
} // namespace purslet
