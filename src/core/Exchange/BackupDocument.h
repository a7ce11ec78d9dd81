#pragma once

// The backup writer's pieces, shared by the two files that write backups (Backup.cpp from the
// records, BackupFromSnapshot.cpp from a snapshot). Not for other users: include it only there.
// The pieces have internal linkage, so each writer's file compiles them as if they were its own
// (and inlines them into its one loop).

#include "Exchange/Backup.h"
#include "Exchange/InternetDate.h"
#include "Support/Date.h"
#include "Support/UTF8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace purslet::Backup {

// A document of this size goes to a new private file in the temporary directory; a larger one
// (which the reader would refuse) is refused before any file is made.
[[nodiscard]] std::filesystem::path writeDocumentFile(const std::string& bytes);

namespace {

// Builds the pretty-printed document: two-space indent, one member per line, members in key
// order (the order of the calls below is the sorted order of the keys).
class DocumentWriter {
  public:
    using Sink = std::function<void(std::string_view)>;

    // Builds the whole document in memory (take() returns it).
    explicit DocumentWriter(std::size_t expectedSize) { m_out.reserve(expectedSize); }
    // Hands the document to `sink` a piece at a time instead (at spill() and take()), so a
    // million records never sit in memory as one text; the sink must outlive the writer.
    explicit DocumentWriter(const Sink& sink) : m_sink(&sink) { m_out.reserve(kPiece + kPiece / 4); }

    // A streaming writer passes on what it has built once that makes a piece; a document
    // growing past the reader's limit is refused here (BackupError tooLarge), before the rest.
    void spill() {
        if (m_sink && m_out.size() >= kPiece)
            flush();
    }
    // The bytes of the document so far.
    [[nodiscard]] std::size_t size() const { return m_passed + m_out.size(); }

    void raw(std::string_view text) { m_out.append(text); }

    void key(std::string_view indent, std::string_view name) {
        m_out.append(indent);
        m_out += '"';
        m_out.append(name);
        m_out.append("\": ");
    }

    // A JSON string in UTF-8. Bytes that are not UTF-8 become U+FFFD, as the text could not be
    // shown otherwise either.
    void string(std::string_view text) {
        m_out += '"';
        std::size_t run = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
                ++i;
                continue;
            }
            m_out.append(text.data() + run, i - run);
            if (c >= 0x80) {
                const std::size_t length = UTF8::sequenceLength(text, i);
                if (length == 0) {
                    m_out.append("\xEF\xBF\xBD");
                    ++i;
                } else {
                    m_out.append(text.data() + i, length);
                    i += length;
                }
            } else {
                escape(c);
                ++i;
            }
            run = i;
        }
        m_out.append(text.data() + run, text.size() - run);
        m_out += '"';
    }

    void boolean(bool value) { m_out.append(value ? "true" : "false"); }

    void integer(std::int64_t value) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr);
    }

    // The shortest text that reads back as the same double, in plain decimals (whole values
    // without a fraction) up to 10^16, beyond that with an exponent.
    void number(double value) {
        if (!std::isfinite(value))
            throw BackupError(BackupError::Kind::invalidAmount);
        char buffer[400]; // room for the smallest fixed-form doubles
        const auto result = std::fabs(value) < 1e16 ? std::to_chars(buffer, buffer + sizeof buffer, value,
                                                                    std::chars_format::fixed)
                                                    : std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr);
    }

    void date(Date value) {
        const auto text = InternetDate::format(value);
        if (!text)
            throw BackupError(BackupError::Kind::invalidDate);
        m_out += '"';
        m_out.append(*text);
        m_out += '"';
    }

    // The document built in memory; for a streaming writer, the rest passed on (and nothing returned).
    [[nodiscard]] std::string take() {
        if (!m_sink)
            return std::move(m_out);
        flush();
        return {};
    }

  private:
    // Large enough that the sink's writes cost nothing, small beside the records.
    static constexpr std::size_t kPiece = std::size_t(1) << 20;

    void flush() {
        if (!fitsReader(size()))
            throw BackupError(BackupError::Kind::tooLarge);
        m_passed += m_out.size();
        (*m_sink)(m_out);
        m_out.clear();
    }

    void escape(unsigned char c) {
        switch (c) {
        case '"':
            m_out.append("\\\"");
            break;
        case '\\':
            m_out.append("\\\\");
            break;
        case '\b':
            m_out.append("\\b");
            break;
        case '\f':
            m_out.append("\\f");
            break;
        case '\n':
            m_out.append("\\n");
            break;
        case '\r':
            m_out.append("\\r");
            break;
        case '\t':
            m_out.append("\\t");
            break;
        default: {
            static constexpr char digits[] = "0123456789abcdef";
            m_out.append("\\u00");
            m_out += digits[c >> 4];
            m_out += digits[c & 0x0F];
        }
        }
    }

    std::string m_out;
    const Sink* m_sink = nullptr;
    std::size_t m_passed = 0; // bytes handed to the sink
};

struct CategoryFields {
    std::string_view name;
    std::string_view emoji;
    std::string_view colorHex;
    std::int64_t sortOrder;
    const std::optional<std::string>& localizationKey;
    std::optional<Date> createdAt;
};

struct ExpenseFields {
    double amount;
    Date date;
    std::string_view note;
    const std::string* category;
    std::optional<Date> createdAt;
    // The rule and day of an expense that came from a recurring rule (a day "yyyy-mm-dd");
    // an empty day: it came from none. (No optional here: GCC's -O3 sees it as maybe unset.)
    std::int64_t recurringRule = 0;
    std::string_view recurringDay = {};
};

constexpr std::string_view kMemberIndent = "      ";
constexpr std::size_t kBytesPerCategory = 240;
constexpr std::size_t kBytesPerExpense = 200;
constexpr std::size_t kBytesPerBudget = 120;
constexpr std::size_t kBytesPerRule = 480;

void writeCategory(DocumentWriter& w, const CategoryFields& c, bool first) {
    w.raw(first ? "\n    {\n" : ",\n    {\n");
    w.key(kMemberIndent, "colorHex");
    w.string(c.colorHex);
    if (c.createdAt) {
        w.raw(",\n");
        w.key(kMemberIndent, "createdAt");
        w.date(*c.createdAt);
    }
    w.raw(",\n");
    w.key(kMemberIndent, "emoji");
    w.string(c.emoji);
    if (c.localizationKey) {
        w.raw(",\n");
        w.key(kMemberIndent, "localizationKey");
        w.string(*c.localizationKey);
    }
    w.raw(",\n");
    w.key(kMemberIndent, "name");
    w.string(c.name);
    w.raw(",\n");
    w.key(kMemberIndent, "sortOrder");
    w.integer(c.sortOrder);
    w.raw("\n    }");
}

void writeExpense(DocumentWriter& w, const ExpenseFields& e, bool first) {
    w.raw(first ? "\n    {\n" : ",\n    {\n");
    w.key(kMemberIndent, "amount");
    w.number(e.amount);
    if (e.category) {
        w.raw(",\n");
        w.key(kMemberIndent, "category");
        w.string(*e.category);
    }
    if (e.createdAt) {
        w.raw(",\n");
        w.key(kMemberIndent, "createdAt");
        w.date(*e.createdAt);
    }
    w.raw(",\n");
    w.key(kMemberIndent, "date");
    w.date(e.date);
    w.raw(",\n");
    w.key(kMemberIndent, "note");
    w.string(e.note);
    if (!e.recurringDay.empty()) {
        w.raw(",\n");
        w.key(kMemberIndent, "recurringDay");
        w.string(e.recurringDay);
        w.raw(",\n");
        w.key(kMemberIndent, "recurringRule");
        w.integer(e.recurringRule);
    }
    w.raw("\n    }");
}

void writeBudget(DocumentWriter& w, const BudgetEntry& b, bool first) {
    w.raw(first ? "\n    {\n" : ",\n    {\n");
    if (b.amountCents) {
        w.key(kMemberIndent, "amountCents");
        w.integer(*b.amountCents);
        w.raw(",\n");
    }
    w.key(kMemberIndent, "carryOver");
    w.string(b.carryOver);
    if (b.category) {
        w.raw(",\n");
        w.key(kMemberIndent, "category");
        w.string(*b.category);
    }
    w.raw(",\n");
    w.key(kMemberIndent, "firstMonth");
    w.string(b.firstMonth);
    w.raw("\n    }");
}

void writeRuleException(DocumentWriter& w, const RecurringRuleEntry::Exception& e, bool first) {
    constexpr std::string_view indent = "          ";
    w.raw(first ? "\n        {\n" : ",\n        {\n");
    if (e.amountCents) {
        w.key(indent, "amountCents");
        w.integer(*e.amountCents);
        w.raw(",\n");
    }
    if (e.category) {
        w.key(indent, "category");
        if (*e.category)
            w.string(**e.category);
        else
            w.raw("null");
        w.raw(",\n");
    }
    w.key(indent, "day");
    w.string(e.day);
    if (e.note) {
        w.raw(",\n");
        w.key(indent, "note");
        w.string(*e.note);
    }
    w.raw(",\n");
    w.key(indent, "skipped");
    w.boolean(e.skipped);
    w.raw("\n        }");
}

void writeRule(DocumentWriter& w, const RecurringRuleEntry& r, bool first) {
    w.raw(first ? "\n    {\n" : ",\n    {\n");
    const auto member = [&w](std::string_view name) {
        w.raw(",\n");
        w.key(kMemberIndent, name);
    };
    w.key(kMemberIndent, "amountCents");
    w.integer(r.amountCents);
    member("arrival");
    w.string(r.arrival);
    if (r.category) {
        member("category");
        w.string(*r.category);
    }
    member("dayOfMonth");
    w.integer(r.dayOfMonth);
    member("end");
    w.string(r.end);
    if (r.endCount) {
        member("endCount");
        w.integer(*r.endCount);
    }
    if (r.endDay) {
        member("endDay");
        w.string(*r.endDay);
    }
    member("exceptions");
    if (r.exceptions.empty()) {
        w.raw("[]");
    } else {
        w.raw("[");
        bool firstException = true;
        for (const auto& e : r.exceptions) {
            writeRuleException(w, e, firstException);
            firstException = false;
        }
        w.raw("\n      ]");
    }
    member("frequency");
    w.string(r.frequency);
    if (r.handledThrough) {
        member("handledThrough");
        w.string(*r.handledThrough);
    }
    member("id");
    w.integer(r.id);
    member("interval");
    w.integer(r.interval);
    member("lastDayOfMonth");
    w.boolean(r.lastDayOfMonth);
    member("note");
    w.string(r.note);
    member("paused");
    w.boolean(r.paused);
    member("skipped");
    if (r.skipped.empty()) {
        w.raw("[]");
    } else {
        w.raw("[");
        bool firstDay = true;
        for (const auto& day : r.skipped) {
            w.raw(firstDay ? "\n        " : ",\n        ");
            w.string(day);
            firstDay = false;
        }
        w.raw("\n      ]");
    }
    member("start");
    w.string(r.start);
    member("weekdays");
    w.integer(r.weekdays);
    w.raw("\n    }");
}

// The whole document around the arrays; the two record arrays are written by their callbacks.
// Budgets and recurring rules appear only when there are any, so a store without them writes
// what it always did.
template <typename WriteCategories, typename WriteExpenses>
void writeDocumentTo(DocumentWriter& w, const std::vector<BudgetEntry>& budgets,
                     const std::vector<RecurringRuleEntry>& rules, bool hasCategories, bool hasExpenses,
                     Date exportedAt, std::int64_t version, WriteCategories&& writeCategories,
                     WriteExpenses&& writeExpenses) {
    w.raw("{\n");
    if (!budgets.empty()) {
        w.key("  ", "budgets");
        w.raw("[");
        bool first = true;
        for (const BudgetEntry& budget : budgets) {
            writeBudget(w, budget, first);
            first = false;
        }
        w.raw("\n  ],\n");
    }
    w.key("  ", "categories");
    if (hasCategories) {
        w.raw("[");
        writeCategories(w);
        w.raw("\n  ]");
    } else {
        w.raw("[]");
    }
    w.raw(",\n");
    w.key("  ", "expenses");
    if (hasExpenses) {
        w.raw("[");
        writeExpenses(w);
        w.raw("\n  ]");
    } else {
        w.raw("[]");
    }
    w.raw(",\n");
    w.key("  ", "exportedAt");
    w.date(exportedAt);
    w.raw(",\n");
    if (!rules.empty()) {
        w.key("  ", "recurringRules");
        w.raw("[");
        bool first = true;
        for (const RecurringRuleEntry& rule : rules) {
            writeRule(w, rule, first);
            first = false;
        }
        w.raw("\n  ],\n");
    }
    w.key("  ", "version");
    w.integer(version);
    w.raw("\n}\n");
}

// The same, built in memory and returned.
template <typename WriteCategories, typename WriteExpenses>
std::string writeDocument(std::size_t expectedSize, const std::vector<BudgetEntry>& budgets,
                          const std::vector<RecurringRuleEntry>& rules, bool hasCategories, bool hasExpenses,
                          Date exportedAt, std::int64_t version, WriteCategories&& writeCategories,
                          WriteExpenses&& writeExpenses) {
    DocumentWriter w(expectedSize + budgets.size() * kBytesPerBudget + rules.size() * kBytesPerRule);
    writeDocumentTo(w, budgets, rules, hasCategories, hasExpenses, exportedAt, version,
                    std::forward<WriteCategories>(writeCategories), std::forward<WriteExpenses>(writeExpenses));
    return w.take();
}

} // namespace

} // namespace purslet::Backup
