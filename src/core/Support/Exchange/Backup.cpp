/*
 * Turns categories and expenses into a JSON backup and puts a backup's contents back into the
 * store. Both encode and makeFile feed one document writer, the first from a BackupFile and the
 * second straight from the live records. On the way back, parse reads a file under a size limit
 * and hands its bytes to decode, validate refuses contents that cannot be restored, and apply
 * replaces the records inside a single batch. Problems surface as BackupError or
 * BackupDecodingError, whose descriptions are put together here from localized sentences.
 */
#include "Support/Exchange/Backup.h"

#include "Support/Computations/ExpenseOrder.h"

#include "Models/SeedData.h"
#include "Store/ModelContext.h"
#include "Support/AtomicFile.h"
#include "Support/Clock.h"
#include "Support/Exchange/InternetDate.h"
#include "Support/Localization/L10n.h"
#include "Support/Localization/TextCompare.h"
#include "Support/UTF8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace purslet {

// --- Errors ----------------------------------------------------------------------------------

std::string BackupError::description() const {
    switch (m_kind) {
    case Kind::unsupportedVersion:
        return L10n::format("This backup was created by a newer version of the app (format %lld).",
                            m_version);
    case Kind::invalidAmount:
        return L10n::t("The backup contains an invalid amount.");
    case Kind::empty:
        return L10n::t("The backup file has no categories and no expenses.");
    case Kind::amountOutOfRange:
        return L10n::t("The backup contains an amount that is too large.");
    case Kind::invalidDate:
        return L10n::t("The data contains a date that cannot be written to a backup.");
    }
    return {};
}

BackupDecodingError::BackupDecodingError(Kind kind, std::string member, std::string expected,
                                         std::size_t line, std::size_t column)
    : m_kind(kind), m_member(std::move(member)), m_expected(std::move(expected)), m_line(line),
      m_column(column) {}

namespace {

// A member path "expenses[3].amount" taken apart: the member's own name and where it sits.
struct MemberPlace {
    std::string name;     // "amount"; empty for an array element or the document itself
    std::string location; // "In expense 4." or empty
};

// The index in the path counts from 0 and the sentence counts from 1. For "expenses[3].amount" the
// bracket closes at position 10, so the name starts at 12 and is "amount", with the location
// saying expense 4. For "expenses[3]" the text is only 11 long, position 12 lies past its end, and
// the name stays empty. A path without a bracket is a top-level member and gets no location.
MemberPlace describePlace(const std::string& path) {
    MemberPlace place;
    const std::size_t bracket = path.find('[');
    if (bracket == std::string::npos) {
        place.name = path;
        return place;
    }
    const std::string list = path.substr(0, bracket);
    const std::size_t close = path.find(']', bracket);
    std::int64_t index = 0;
    std::from_chars(path.data() + bracket + 1, path.data() + close, index);
    if (list == "categories")
        place.location = L10n::format("In category %lld.", index + 1);
    else
        place.location = L10n::format("In expense %lld.", index + 1);
    if (close != std::string::npos && close + 2 <= path.size())
        place.name = path.substr(close + 2);
    return place;
}

// An empty sentence adds nothing, not even a space, so callers can pass a location without
// checking whether there is one.
void appendSentence(std::string& text, const std::string& sentence) {
    if (sentence.empty())
        return;
    if (!text.empty())
        text += ' ';
    text += sentence;
}

} // namespace

std::string BackupDecodingError::description() const {
    std::string text;
    switch (m_kind) {
    case Kind::emptyFile:
        return L10n::t("The file is empty.");
    case Kind::tooLarge:
        return L10n::t("The backup is too large to read.");
    case Kind::tooDeep:
        return L10n::t("The file is nested too deeply to be a backup.");
    case Kind::notJSON:
        text = L10n::t("The file is not valid JSON.");
        if (m_line > 0) {
            appendSentence(text, L10n::format("Line %lld,", static_cast<std::int64_t>(m_line)));
            appendSentence(text, L10n::format("column %lld.", static_cast<std::int64_t>(m_column)));
        }
        return text;
    case Kind::missingMember: {
        const MemberPlace place = describePlace(m_member);
        text = L10n::format("The required entry “%@” is missing.", place.name);
        appendSentence(text, place.location);
        return text;
    }
    case Kind::wrongType: {
        // An empty member path stands for the document itself, so there is neither an entry to
        // name nor a location to add.
        if (m_member.empty()) {
            text = L10n::t("The file does not contain a backup.");
        } else {
            const MemberPlace place = describePlace(m_member);
            text = place.name.empty() ? L10n::t("The entry has the wrong type.")
                                      : L10n::format("The entry “%@” has the wrong type.", place.name);
            // The expected type is itself a text to be localized, so it goes through L10n::t
            // before it is placed in the sentence.
            if (!m_expected.empty())
                appendSentence(text, L10n::format("Expected %@.", L10n::t(m_expected)));
            appendSentence(text, place.location);
            return text;
        }
        if (!m_expected.empty())
            appendSentence(text, L10n::format("Expected %@.", L10n::t(m_expected)));
        return text;
    }
    case Kind::invalidDate: {
        const MemberPlace place = describePlace(m_member);
        text = L10n::format("The entry “%@” is not a date in the form 2024-03-07T14:05:09Z.", place.name);
        appendSentence(text, place.location);
        return text;
    }
    }
    return text;
}

// --- Writing ---------------------------------------------------------------------------------

namespace {

// Builds the pretty-printed document: two-space indent, one member per line, members in key
// order (the order of the calls below is the sorted order of the keys).
class DocumentWriter {
  public:
    explicit DocumentWriter(std::size_t expectedSize) { m_out.reserve(expectedSize); }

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
        // Everything before run is already in the output; the bytes from run up to i are plain and
        // wait to be appended in one go. For a"b the quote at 1 first flushes a, then its escape
        // is written and run becomes 2, and the append after the loop adds b. Without that last
        // append, any text ending in plain characters would lose its tail.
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
                // Only the one byte is replaced and skipped, so decoding resumes at the very next
                // byte and a valid character after a stray byte is kept.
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

    void integer(std::int64_t value) {
        // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot
        // run out of room.
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr);
    }

    // The shortest text that reads back as the same double, in plain decimals (whole values
    // without a fraction) up to 10^16, beyond that with an exponent.
    void number(double value) {
        // JSON has no notation for NaN or infinity, so such an amount ends the export instead of
        // producing a document that no reader accepts.
        if (!std::isfinite(value))
            throw BackupError(BackupError::Kind::invalidAmount);
        char buffer[400]; // room for the smallest fixed-form doubles
        const auto result = std::fabs(value) < 1e16 ? std::to_chars(buffer, buffer + sizeof buffer, value,
                                                                    std::chars_format::fixed)
                                                    : std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr);
    }

    void date(Date value) {
        // A date without a text form throws, which abandons the whole document; the record is not
        // skipped silently.
        const auto text = InternetDate::format(value);
        if (!text)
            throw BackupError(BackupError::Kind::invalidDate);
        m_out += '"';
        m_out.append(*text);
        m_out += '"';
    }

    [[nodiscard]] std::string take() { return std::move(m_out); }

  private:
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

    // The text built so far. take() moves it out, so a writer is finished once take() has been
    // called.
    std::string m_out;
};

// One category's values in the form writeCategory needs, whether they come from a BackupFile or
// from a live record. The texts and the localization key are borrowed, not copied, so the source
// must outlive the call that writes them.
struct CategoryFields {
    std::string_view name;
    std::string_view emoji;
    std::string_view colorHex;
    std::int64_t sortOrder;
    const std::optional<std::string>& localizationKey;
    std::optional<Date> createdAt;
};

// The same for an expense. A null category pointer means that the expense has none, and
// writeExpense then leaves the member out instead of writing null.
struct ExpenseFields {
    double amount;
    Date date;
    std::string_view note;
    const std::string* category;
    std::optional<Date> createdAt;
};

constexpr std::string_view kMemberIndent = "      ";

// The separator is written in front of an entry, not behind it, so the last one needs no special
// treatment and no trailing comma can appear. Inside the entry colorHex is always present and
// comes first, which lets each later member, optional or not, open with its own comma. A new
// member has to go in at its alphabetical place to keep the keys sorted.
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

// Built like writeCategory, with amount as the member that is always there to come first.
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
    w.raw("\n    }");
}

// The whole document around the two arrays; each array is written by its callback.
template <typename WriteCategories, typename WriteExpenses>
std::string writeDocument(std::size_t expectedSize, bool hasCategories, bool hasExpenses, Date exportedAt,
                          std::int64_t version, WriteCategories&& writeCategories,
                          WriteExpenses&& writeExpenses) {
    DocumentWriter w(expectedSize);
    w.raw("{\n");
    w.key("  ", "categories");
    // The flag has to agree with what the callback writes: it picks between a bare [] and brackets
    // on separate lines, before the callback has run.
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
    w.key("  ", "version");
    w.integer(version);
    w.raw("\n}\n");
    return w.take();
}

// Rough sizes used only to reserve memory. Two categories and ten expenses reserve 128 + 480 +
// 2000 = 2608 bytes; a longer document still comes out complete, at the price of the string
// growing.
constexpr std::size_t kBytesPerCategory = 240;
constexpr std::size_t kBytesPerExpense = 200;

} // namespace

namespace Backup {

// Keeps the order, version and export time that the file object carries, whereas makeFile sorts
// the records, stamps the current time and writes version 2.
std::string encode(const BackupFile& file) {
    const std::size_t expected =
        128 + file.categories.size() * kBytesPerCategory + file.expenses.size() * kBytesPerExpense;
    return writeDocument(
        expected, !file.categories.empty(), !file.expenses.empty(), file.exportedAt, file.version,
        [&](DocumentWriter& w) {
            bool first = true;
            for (const auto& c : file.categories) {
                writeCategory(w, {c.name, c.emoji, c.colorHex, c.sortOrder, c.localizationKey, c.createdAt},
                              first);
                first = false;
            }
        },
        [&](DocumentWriter& w) {
            bool first = true;
            for (const auto& e : file.expenses) {
                writeExpense(w, {e.amount, e.date, e.note, e.category ? &*e.category : nullptr, e.createdAt},
                             first);
                first = false;
            }
        });
}

std::filesystem::path makeFile(const std::vector<CategoryRef>& categories,
                               const std::vector<ExpenseRef>& expenses) {
    const Date exportedAt = Clock::now();

    // Pointers are sorted so that the caller's list keeps its own order. They stay valid because
    // the shared references in that list hold the records. The sort is stable, so categories with
    // equal sortOrder stay in the order in which they were passed.
    std::vector<const Category*> sortedCategories;
    sortedCategories.reserve(categories.size());
    for (const auto& c : categories)
        sortedCategories.push_back(c.get());
    std::stable_sort(sortedCategories.begin(), sortedCategories.end(),
                     [](const Category* a, const Category* b) { return a->sortOrder() < b->sortOrder(); });

    const std::vector<const Expense*> sortedExpenses = newestFirst(expenses);

    // The notes are measured here because their length varies most: an expense with a 20-byte note
    // counts as 180 bytes.
    std::size_t expected = 128 + sortedCategories.size() * kBytesPerCategory;
    for (const Expense* e : sortedExpenses)
        expected += 160 + e->note().size();

    // The records go straight into the text: the DTOs they would become hold the same values.
    const std::string bytes = writeDocument(
        expected, !sortedCategories.empty(), !sortedExpenses.empty(), exportedAt, 2,
        [&](DocumentWriter& w) {
            bool first = true;
            for (const Category* c : sortedCategories) {
                writeCategory(w,
                              {c->name(), c->emoji(), c->colorHex(), c->sortOrder(), c->localizationKey(),
                               c->createdAt()},
                              first);
                first = false;
            }
        },
        [&](DocumentWriter& w) {
            bool first = true;
            for (const Expense* e : sortedExpenses) {
                const Category* category = e->category().get();
                writeExpense(w,
                             {e->amount(), e->date(), e->note(), category ? &category->name() : nullptr,
                              e->createdAt()},
                             first);
                first = false;
            }
        });

    // The text is complete before a location is asked for, so an amount or date that cannot be
    // written throws without leaving a file behind.
    const std::filesystem::path location = newTemporaryFileLocation("purslet-backup-", ".json");
    writeFileAtomically(location, bytes);
    return location;
}

// The order of the checks decides which error is reported. The version goes first, since a newer
// format should be named as such whatever else the file holds. Amounts are checked in two full
// passes, so an invalid one anywhere wins over one that is merely too large: 1e300 followed by -1
// reports invalidAmount. Zero is accepted.
void validate(const BackupFile& file) {
    if (file.version > 2)
        throw BackupError(BackupError::Kind::unsupportedVersion, file.version);
    if (file.categories.empty() && file.expenses.empty())
        throw BackupError(BackupError::Kind::empty);
    for (const auto& e : file.expenses) {
        if (!std::isfinite(e.amount) || e.amount < 0)
            throw BackupError(BackupError::Kind::invalidAmount);
    }
    for (const auto& e : file.expenses) {
        if (!centsFromAmount(e.amount))
            throw BackupError(BackupError::Kind::amountOutOfRange);
    }
}

BackupFile parse(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // This spares reading a file already known to be too big. If the size cannot be determined,
    // the read below goes ahead, and it is given the same limit.
    if (!error && size > maxFileSize)
        throw BackupDecodingError(BackupDecodingError::Kind::tooLarge);
    std::string bytes;
    try {
        bytes = readWholeFile(file, maxFileSize);
    } catch (const FileError& failure) {
        // Only the size failure is turned into a decoding error; other file errors reach the
        // caller unchanged.
        if (failure.code() == std::errc::file_too_large)
            throw BackupDecodingError(BackupDecodingError::Kind::tooLarge);
        throw;
    }
    return decode(bytes);
}

namespace {

// The lookup key of a name: its NFC form, so canonically equivalent names meet. ASCII is
// already in NFC, which spares the normalizer for almost every name.
std::string nameKey(std::string_view name) {
    const bool ascii =
        std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // An é stored as one code point and an e followed by a combining accent give the same key
    // here, so an expense finds its category in either spelling.
    return ascii ? std::string(name) : nfc(name);
}

} // namespace

// Replaces the given records with those of the file; nothing is merged. Amounts are checked again
// here, so the function does not depend on validate having been called. Once removal has begun, an
// exception leads to a rollback and is then passed on to the caller.
void apply(const BackupFile& file, ModelContext& context, const std::vector<CategoryRef>& categories,
           const std::vector<ExpenseRef>& expenses) {
    // Refuse what cannot become a record before anything is deleted.
    for (const auto& e : file.expenses) {
        if (!centsFromAmount(e.amount))
            throw BackupError(BackupError::Kind::amountOutOfRange);
    }

    // The callers pass the context's own live lists; removing records changes them, so walk copies.
    const std::vector<ExpenseRef> oldExpenses = expenses;
    // The copies also hold references, so the old records stay alive while the loops remove them.
    const std::vector<CategoryRef> oldCategories = categories;
    const Date now = Clock::now();

    // Every removal and insert reaches the lists in one pass.
    const ModelContext::Batch batch(context);
    try {
        // Expenses go before categories, so none of the listed expenses is still in place when its
        // category is removed.
        for (const auto& e : oldExpenses)
            context.remove(e);
        for (const auto& c : oldCategories)
            context.remove(c);

        std::unordered_map<std::string, CategoryRef> byName;
        byName.reserve(file.categories.size());
        for (const auto& dto : file.categories) {
            // A localization key in the file wins. Without one, the name is looked up among the
            // seed aliases, and a name with no alias gives a category without a key.
            std::optional<std::string> key = dto.localizationKey;
            if (!key) {
                if (const auto alias = SeedData::alias(dto.name))
                    key = std::string(*alias);
            }
            auto category = std::make_shared<Category>(dto.name, dto.emoji, dto.colorHex, dto.sortOrder,
                                                       dto.createdAt.value_or(now), std::move(key));
            context.insert(category);
            // The category is moved only after the insert above has used it. If two categories
            // share a name key, both are inserted but the later one takes the map entry, so
            // expenses with that name go to the later one.
            byName[nameKey(dto.name)] = std::move(category);
        }

        // Expenses name their category; consecutive expenses mostly name the same one.
        const std::string* lastName = nullptr;
        CategoryRef lastCategory;
        for (const auto& dto : file.expenses) {
            CategoryRef category;
            if (dto.category) {
                // The pointer refers to a string inside file, which is not changed during the
                // loop. The raw bytes are compared, so a repeated name costs neither a
                // normalization nor a lookup, while a different spelling of the same name simply
                // takes the full path.
                if (lastName && *lastName == *dto.category) {
                    category = lastCategory;
                } else {
                    // A name that no category in the file has leaves the reference null, and the
                    // expense is inserted without a category. The miss is remembered too, so a run
                    // of expenses with that name is looked up once.
                    const auto found = byName.find(nameKey(*dto.category));
                    if (found != byName.end())
                        category = found->second;
                    lastName = &*dto.category;
                    lastCategory = category;
                }
            }
            context.insert(std::make_shared<Expense>(dto.amount, dto.date, dto.note, std::move(category),
                                                     dto.createdAt.value_or(now)));
        }
        // Saving is part of the guarded block, so a failed save is rolled back just like a failed
        // insert.
        context.save();
    } catch (...) {
        // The batch was opened outside the try block and is therefore still open while the
        // rollback runs.
        context.rollback();
        throw;
    }
}

} // namespace Backup
} // namespace purslet
