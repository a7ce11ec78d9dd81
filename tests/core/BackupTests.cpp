/*
 * Tests a store's JSON backup in both directions: records or a snapshot of them become a document,
 * the document is read back into a BackupFile, and that is applied to a store in place of its
 * records. The encoding and decoding tests work on text or BackupFile values alone; the BackupTest
 * fixture adds a store, a fixed clock and a temporary folder for whole files and restores. One
 * rule links the two sides: the writer refuses sizes, dates and amounts that the reader could not
 * take back. The texts made by document() and its helpers are measured to the character, because
 * the expected error messages name exact columns.
 */
#include "Exchange/Backup.h"
#include "ListCopy.h"

#include "Exchange/ExchangeSnapshot.h"
#include "Exchange/InternetDate.h"
#include "ExchangeTesting.h"
#include "Localization/TextCompare.h"
#include "Store/ModelContainer.h"
#include "Store/StoreError.h"
#include "Support/Clock.h"
#include "Support/FileError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <regex>

#include <sys/stat.h>
#include <unistd.h>

using namespace purslet;
using namespace purslet::testing_support;
namespace fs = std::filesystem;

namespace {

constexpr double kMarch7 = 1709820309.0; // 2024-03-07T14:05:09Z
constexpr double kNow = 1717243200.0;    // 2024-06-01T12:00:00Z

// A store to back up or restore into, a fixed clock, English texts and a private TMPDIR.
class BackupTest : public ExchangeTest {
  protected:
    // The clock stands still at kNow, so the export time in a file and the creation time given to
    // restored records that lack one can be compared exactly. Two backups of the same records also
    // come out byte for byte equal.
    void SetUp() override {
        ExchangeTest::SetUp();
        Clock::setOverride([] { return Date(kNow); });
        m_container = ModelContainer::openInMemory();
    }
    // Undone in the reverse order of SetUp: the container goes first, while the fixed clock and
    // the base fixture are still in place.
    void TearDown() override {
        m_container.reset();
        Clock::clearOverride();
        ExchangeTest::TearDown();
    }

    ModelContext& context() { return m_container->mainContext(); }

    // Inserts without saving. Tests that check hasChanges() or reopen the store must call
    // context().save() themselves.
    CategoryRef addCategory(std::string name, std::int64_t sortOrder,
                            std::optional<std::string> key = std::nullopt, std::string emoji = "🍔",
                            std::string color = "#F97316", Date createdAt = Date(kMarch7)) {
        auto category = std::make_shared<Category>(std::move(name), std::move(emoji), std::move(color),
                                                   sortOrder, createdAt, std::move(key));
        context().insert(category);
        return category;
    }
    // Inserts without saving, as addCategory() does. A null category makes an expense that belongs
    // to none.
    ExpenseRef addExpense(double amount, Date date, std::string note = {}, CategoryRef category = nullptr,
                          Date createdAt = Date(kMarch7)) {
        auto expense = makeExpense(amount, date, std::move(note), std::move(category), createdAt);
        context().insert(expense);
        return expense;
    }

    // The file written for the store's current records.
    fs::path backUp() { return Backup::makeFile(context().categories(), context().expenses()); }
    // Names the store's current records as the ones to replace, so whatever was there is gone
    // after a successful restore. The restore saves by itself; no save() is needed afterwards.
    void restore(const BackupFile& file) {
        Backup::apply(file, context(), context().categories(), context().expenses());
    }

    // Some tests reset, swap or reopen this container. context() follows whichever one is held
    // now, so a reference taken from it earlier must not be used after such a change.
    std::unique_ptr<ModelContainer> m_container;
};

// A document around the given array contents; `omit` leaves one root member out.
std::string document(const std::string& categories, const std::string& expenses,
                     const std::string& version = "2",
                     const std::string& exportedAt = "\"2024-03-07T14:05:09Z\"",
                     const std::string& omit = "") {
    // The order and spacing of these members fix the column numbers expected in brokenCases().
    // Adding a member or a blank here shifts every column after it.
    const std::pair<std::string, std::string> members[] = {{"version", version},
                                                           {"exportedAt", exportedAt},
                                                           {"categories", "[" + categories + "]"},
                                                           {"expenses", "[" + expenses + "]"}};
    std::string text = "{";
    for (const auto& [name, value] : members) {
        if (name == omit)
            continue;
        // A length above 1 means that a member already follows the opening brace. Testing the
        // length and not the loop position keeps the commas right when `omit` drops the first
        // member.
        if (text.size() > 1)
            text += ", ";
        text += "\"" + name + "\": " + value;
    }
    return text + "}";
}

// The same text as the default of document(), spelled out because `omit` comes after it in the
// parameter list and cannot be given alone.
const std::string kExportedAt = "\"2024-03-07T14:05:09Z\"";
// Its length counts in the expected columns: 69 characters, with the emoji as one character
// although it takes four bytes.
const std::string kFood = R"({"name": "Food", "emoji": "🍔", "colorHex": "#F97316", "sortOrder": 0})";

// The amount is pasted in as raw text, so a case can hold what no double could express: a quoted
// string, null, NaN or 1e400.
std::string expenseWithAmount(const std::string& amount) {
    return R"({"amount": )" + amount + R"(, "date": "2024-03-07T14:05:09Z", "note": ""})";
}

} // namespace

// --- The document's form ---------------------------------------------------------------------

TEST(BackupEncoding, WritesSortedMembersPrettyPrintedWithoutEmptyOptionals) {
    // Compares the whole document, so member order, indentation, escapes and the final line break
    // are all part of the format. Members are sorted by name within each object, and "version"
    // comes out as 2 without being set here.
    BackupFile file;
    file.exportedAt = Date(kNow + 0.75);
    file.categories.push_back({"Food", "🍔", "#F97316", 0, std::string("Food"), Date(kMarch7)});
    // No localization key and no creation time: both members must be missing from the output, not
    // written as null.
    file.categories.push_back({"Book \"club\"", "📚", "#3B82F6", 1, std::nullopt, std::nullopt});
    file.expenses.push_back(
        {12.5, Date(kMarch7 + 0.999), "a/b\\c\nd\t\x01", std::string("Food"), Date(kMarch7)});
    // The whole amount 10.0 is expected as 10, without a decimal point, and the date is one day
    // earlier: 2024-03-06.
    file.expenses.push_back({10.0, Date(kMarch7 - 86400), "", std::nullopt, std::nullopt});

    EXPECT_EQ(Backup::encode(file), R"({
  "categories": [
    {
      "colorHex": "#F97316",
      "createdAt": "2024-03-07T14:05:09Z",
      "emoji": "🍔",
      "localizationKey": "Food",
      "name": "Food",
      "sortOrder": 0
    },
    {
      "colorHex": "#3B82F6",
      "emoji": "📚",
      "name": "Book \"club\"",
      "sortOrder": 1
    }
  ],
  "expenses": [
    {
      "amount": 12.5,
      "category": "Food",
      "createdAt": "2024-03-07T14:05:09Z",
      "date": "2024-03-07T14:05:09Z",
      "note": "a/b\\c\nd\t\u0001"
    },
    {
      "amount": 10,
      "date": "2024-03-06T14:05:09Z",
      "note": ""
    }
  ],
  "exportedAt": "2024-06-01T12:00:00Z",
  "version": 2
}
)");
}

TEST(BackupEncoding, EmptyArraysAndTheNumberForms) {
    BackupFile file;
    file.exportedAt = Date(0);
    EXPECT_EQ(Backup::encode(file),
              "{\n  \"categories\": [],\n  \"expenses\": [],\n  \"exportedAt\": \"1970-01-01T00:00:00Z\",\n"
              "  \"version\": 2\n}\n");

    struct Case {
        double amount;
        const char* text;
    };
    // The shortest form that reads back is expected: 9.2e15 is still written out in digits, 1e300
    // takes an exponent, and a negative zero keeps its sign.
    const Case cases[] = {{0.125, "0.125"},   {19.99, "19.99"},   {0.0, "0"},
                          {100000, "100000"}, {0.0001, "0.0001"}, {9.2e15, "9200000000000000"},
                          {1e300, "1e+300"},  {-0.0, "-0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        file.expenses = {{c.amount, Date(0), "", std::nullopt, std::nullopt}};
        const std::string text = Backup::encode(file);
        // The comma and line break are part of the search, so the match has to cover the whole
        // number: looking for 0 alone would also be satisfied by 0.125. It works because "date"
        // follows "amount" in the sorted members.
        EXPECT_NE(text.find(std::string("\"amount\": ") + c.text + ",\n"), std::string::npos) << text;
        // Written amounts read back as the very same double.
        EXPECT_EQ(nlohmann::json::parse(text)["expenses"][0]["amount"].get<double>(), c.amount);
    }
}

TEST(BackupEncoding, RefusesValuesTheFileCannotHold) {
    BackupFile file;
    // JSON has no form for NaN or infinity, so the writer has to refuse them instead of producing
    // a file that cannot be parsed.
    for (const double amount : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        file.expenses = {{amount, Date(0), "", std::nullopt, std::nullopt}};
        try {
            (void)Backup::encode(file);
            FAIL();
        } catch (const BackupError& error) {
            EXPECT_EQ(error.kind(), BackupError::Kind::invalidAmount);
        }
    }
    // The limits are those of a four-digit year. 253402300800 is the first second of the year
    // 10000, one past the 9999-12-31T23:59:59Z that BackupDates writes.
    for (const double seconds :
         {std::nan(""), 1e300, -62167219201.0 /* a second before year 0 */, 253402300800.0}) {
        // The amount is a valid 1, so the date is the only thing left to refuse.
        file.expenses = {{1, Date(seconds), "", std::nullopt, std::nullopt}};
        try {
            (void)Backup::encode(file);
            FAIL() << seconds;
        } catch (const BackupError& error) {
            EXPECT_EQ(error.kind(), BackupError::Kind::invalidDate);
            EXPECT_EQ(error.description(), "The data contains a date that cannot be written to a backup.");
        }
    }
}

TEST(BackupEncoding, TextThatIsNotUTF8IsWrittenWithReplacementCharacters) {
    BackupFile file;
    // Both texts end in the middle of a character: E9 opens a three-byte sequence and F0 9F is the
    // first half of a four-byte one.
    file.categories.push_back({"Caf\xE9", "\xF0\x9F", "#000000", 0, std::nullopt, std::nullopt});
    const BackupFile back = Backup::decode(Backup::encode(file));
    EXPECT_EQ(back.categories[0].name, "Caf\xEF\xBF\xBD");
    // Each stray byte gets a replacement character of its own, so the two bytes of the broken
    // emoji become two of them.
    EXPECT_EQ(back.categories[0].emoji, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(BackupDates, WrittenInUTCWithWholeSecondsTheEarlierSecondWinning) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Seconds are rounded down, which matters before 1970: -0.5 becomes second -1, written
    // 23:59:59 on December 31, while cutting towards zero would give midnight. The table also
    // holds a leap day and the first and last second that can be written.
    const Case cases[] = {
        {kMarch7, "2024-03-07T14:05:09Z"},        {kMarch7 + 0.999, "2024-03-07T14:05:09Z"},
        {-0.5, "1969-12-31T23:59:59Z"},           {0, "1970-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},      {-62167219200.0, "0000-01-01T00:00:00Z"},
        {253402300799.0, "9999-12-31T23:59:59Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(InternetDate::format(Date(c.seconds)), std::optional<std::string>(c.text));
        // Reading gives back the whole second below the original, so a time with a fraction does
        // not survive a file unchanged.
        EXPECT_EQ(InternetDate::parse(c.text), std::optional<Date>(Date(std::floor(c.seconds))));
    }
}

TEST(BackupDates, ReadsFractionsAndOffsetsAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // The offset is subtracted to reach UTC: 08:35:09-0530 is five and a half hours behind, hence
    // 14:05:09Z. The colon in the offset is optional and T and Z may be lower case, but the whole
    // text must match, so a trailing blank is enough to refuse it. The date must exist as well:
    // 2023 had no February 29.
    const Case cases[] = {
        {"2024-03-07T14:05:09.250Z", kMarch7 + 0.25},
        {"2024-03-07T15:05:09+01:00", kMarch7},
        {"2024-03-07T08:35:09-0530", kMarch7},
        {"2024-03-07t14:05:09z", kMarch7},
        {"2024-03-07T14:05:09.5+00:00", kMarch7 + 0.5},
        {"2024-03-07 14:05:09Z", std::nullopt},
        {"2024-03-07T14:05:09", std::nullopt},
        {"2024-03-07", std::nullopt},
        {"07.03.2024 14:05", std::nullopt},
        {"2024-03-07T14:05:09.Z", std::nullopt},
        {"2024-03-07T14:05Z", std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-03-07T24:00:00Z", std::nullopt},
        {"2024-03-07T14:05:09+25:00", std::nullopt},
        {"2024-03-07T14:05:09Z ", std::nullopt},
        {"1709820309", std::nullopt},
        {"", std::nullopt},
        // The first and last seconds the writer writes, reached through an offset or not; one
        // second further either way is a date no later backup could write again.
        {"9999-12-31T23:59:59Z", 253402300799.0},
        {"9999-12-31T22:59:59.75-01:00", 253402300799.75},
        {"9999-12-31T23:00:00-02:00", std::nullopt},
        {"9999-12-31T23:59:59.5-00:01", std::nullopt},
        {"0000-01-01T00:00:00Z", -62167219200.0},
        {"0000-01-01T01:00:00+01:00", -62167219200.0},
        {"0000-01-01T00:30:00+01:00", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto date = InternetDate::parse(c.text);
        // Stops at a mismatch, so the expected value is known to be present when it is
        // dereferenced below.
        ASSERT_EQ(date.has_value(), c.seconds.has_value());
        if (date) {
            EXPECT_DOUBLE_EQ(date->seconds, *c.seconds);
        }
    }
}

// --- Reading -----------------------------------------------------------------------------------

TEST(BackupDecoding, ReadsWhatThePhonePlatformsEncoderWrites) {
    // Escaped slashes, " : ", whole amounts as integers, \u escapes (a surrogate pair for the
    // emoji), members in any order, unknown members, null optionals, offsets and fractions.
    const std::string text =
        "{\n  \"expenses\" : [\n    {\n      \"note\" : \"Lunch \\/ caf\\u00e9\",\n"
        "      \"date\" : \"2024-03-07T14:05:09Z\",\n      \"amount\" : 10,\n"
        "      \"category\" : \"\\u0415\\u0434\\u0430\",\n      \"tip\" : {\"a\" : [1, 2]}\n    },\n"
        "    {\"amount\" : 0.125, \"date\" : \"2024-03-07T15:05:09.5+01:00\", \"note\" : \"\","
        " \"category\" : null, \"createdAt\" : null}\n  ],\n"
        "  \"app\" : \"Purslet\",\n"
        "  \"categories\" : [\n    {\n      \"sortOrder\" : 3,\n      \"name\" : \"\\u0415\\u0434\\u0430\",\n"
        "      \"emoji\" : \"\\ud83c\\udf54\",\n      \"colorHex\" : \"#F97316\",\n"
        "      \"localizationKey\" : null,\n      \"createdAt\" : \"2024-03-07T14:05:09Z\"\n    }\n  ],\n"
        "  \"version\" : 1,\n  \"exportedAt\" : \"2024-06-01T12:00:00Z\"\n}";
    const BackupFile file = Backup::decode(text);
    // Unknown members ("app" and "tip") leave no trace in the result. A member that is null and
    // one that is missing both become an empty optional, as the two creation times show.
    BackupFile expected;
    expected.version = 1;
    expected.exportedAt = Date(kNow);
    expected.categories.push_back({"Еда", "🍔", "#F97316", 3, std::nullopt, Date(kMarch7)});
    expected.expenses.push_back({10, Date(kMarch7), "Lunch / café", std::string("Еда"), std::nullopt});
    // 15:05:09.5 at one hour ahead is 14:05:09.5 UTC. Unlike the writer, the reader keeps the
    // fraction.
    expected.expenses.push_back({0.125, Date(kMarch7 + 0.5), "", std::nullopt, std::nullopt});
    EXPECT_EQ(file, expected);
}

TEST(BackupDecoding, AcceptsEveryVersionUpToTwoAndEitherArrayAlone) {
    struct Case {
        const char* version;
        std::string categories;
        std::string expenses;
    };
    // There is no lower limit for the version: 0 and -3 pass, and 2.0 counts as a whole number.
    // One category or one expense is enough for the file not to be empty.
    const Case cases[] = {
        {"2", kFood, ""},
        {"2", "", expenseWithAmount("0")},
        {"2", "", expenseWithAmount("-0.0")}, // a negative zero counts as zero
        {"1", kFood, expenseWithAmount("12.5")},
        {"0", kFood, ""},
        {"-3", kFood, ""},
        {"2.0", kFood, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.categories + c.expenses);
        EXPECT_NO_THROW((void)Backup::decode(document(c.categories, c.expenses, c.version)));
    }
}

namespace {

// One unreadable file with the error it must raise. The two optionals stand for two exception
// types: BackupDecodingError for a document that cannot be read as a backup, BackupError for one
// that reads but whose contents are refused.
struct BrokenCase {
    const char* what;
    std::string bytes;
    // Exactly one of the two kinds applies.
    std::optional<BackupDecodingError::Kind> decodingKind;
    // Rows that use this leave `member` empty, because only decoding errors are checked for a
    // member.
    std::optional<BackupError::Kind> backupKind;
    // The path to the entry counts from 0, the message for the user counts from 1:
    // "expenses[0].amount" goes with "In expense 1." It is empty when the error concerns the
    // document as a whole.
    std::string member;
    std::string description;
};

// The rows also fix which error wins when several apply. A version above 2 comes before everything
// about the contents, so an empty file of version 3 is unsupported while an empty one of version
// -1 is empty. A negative amount wins over one that is too large, even when the large one stands
// first, and -1e400 counts as negative.
std::vector<BrokenCase> brokenCases() {
    using D = BackupDecodingError::Kind;
    using B = BackupError::Kind;
    // This document is 212 characters long but 215 bytes, because of the emoji. Without its last
    // brace the error is reported at column 212, just past the end; with " x" appended, the x is
    // at column 214. Columns therefore count characters from 1, not bytes.
    const std::string valid = document(kFood, expenseWithAmount("1"));
    // 100000 arrays inside each other, all closed again, so depth is the only thing wrong with the
    // text. They sit in an unknown member to show that the depth limit also covers content that
    // would otherwise be ignored.
    std::string deep = "{\"version\": 2, \"junk\": ";
    deep += std::string(100000, '[');
    deep += std::string(100000, ']');
    deep += "}";
    std::vector<BrokenCase> cases = {
        {"empty file", "", D::emptyFile, {}, "", "The file is empty."},
        {"only white space", " \n\t\r\n", D::emptyFile, {}, "", "The file is empty."},
        {"not JSON", "hello", D::notJSON, {}, "", "The file is not valid JSON. Line 1, column 1."},
        {"broken on line 3",
         "{\n  \"version\": 2,\n  oops\n}",
         D::notJSON,
         {},
         "",
         "The file is not valid JSON. Line 3, column 3."},
        {"cut short",
         valid.substr(0, valid.size() - 1),
         D::notJSON,
         {},
         "",
         "The file is not valid JSON. Line 1, column 212."},
        {"text after the document",
         valid + " x",
         D::notJSON,
         {},
         "",
         "The file is not valid JSON. Line 1, column 214."},
        {"a JSON array",
         "[]",
         D::wrongType,
         {},
         "",
         "The file does not contain a backup. Expected an object."},
        {"a number", "2", D::wrongType, {}, "", "The file does not contain a backup. Expected an object."},
        {"50 MB of one string",
         "\"" + std::string(50 << 20, 's') + "\"",
         D::wrongType,
         {},
         "",
         "The file does not contain a backup. Expected an object."},
        {"missing version",
         document(kFood, expenseWithAmount("1"), "2", kExportedAt, "version"),
         D::missingMember,
         {},
         "version",
         "The required entry “version” is missing."},
        {"missing exportedAt",
         document(kFood, expenseWithAmount("1"), "2", kExportedAt, "exportedAt"),
         D::missingMember,
         {},
         "exportedAt",
         "The required entry “exportedAt” is missing."},
        {"missing categories",
         document(kFood, expenseWithAmount("1"), "2", kExportedAt, "categories"),
         D::missingMember,
         {},
         "categories",
         "The required entry “categories” is missing."},
        {"missing expenses",
         document(kFood, expenseWithAmount("1"), "2", kExportedAt, "expenses"),
         D::missingMember,
         {},
         "expenses",
         "The required entry “expenses” is missing."},
        {"version as text",
         document(kFood, "", "\"2\""),
         D::wrongType,
         {},
         "version",
         "The entry “version” has the wrong type. Expected a whole number."},
        {"version with a fraction",
         document(kFood, "", "2.5"),
         D::wrongType,
         {},
         "version",
         "The entry “version” has the wrong type. Expected a whole number."},
        {"categories as an object",
         "{\"version\": 2, \"exportedAt\": \"2024-03-07T14:05:09Z\", \"categories\": {}, \"expenses\": []}",
         D::wrongType,
         {},
         "categories",
         "The entry “categories” has the wrong type. Expected a list."},
        {"an expense that is a number",
         document(kFood, expenseWithAmount("1") + ", 7"),
         D::wrongType,
         {},
         "expenses[1]",
         "The entry has the wrong type. Expected an object. In expense 2."},
        {"amount as a string",
         document(kFood, expenseWithAmount("\"12.50\"")),
         D::wrongType,
         {},
         "expenses[0].amount",
         "The entry “amount” has the wrong type. Expected a number. In expense 1."},
        {"amount null",
         document(kFood, expenseWithAmount("null")),
         D::wrongType,
         {},
         "expenses[0].amount",
         "The entry “amount” has the wrong type. Expected a number. In expense 1."},
        {"note null",
         document("", R"({"amount": 1, "date": "2024-03-07T14:05:09Z", "note": null})"),
         D::wrongType,
         {},
         "expenses[0].note",
         "The entry “note” has the wrong type. Expected text. In expense 1."},
        {"amount NaN",
         document(kFood, expenseWithAmount("NaN")),
         D::notJSON,
         {},
         "",
         "The file is not valid JSON. Line 1, column 165."},
        {"amount beyond a double",
         document(kFood, expenseWithAmount("1e400")),
         {},
         B::amountOutOfRange,
         "",
         "The backup contains an amount that is too large."},
        {"amount beyond a double, negative",
         document(kFood, expenseWithAmount("-1e400")),
         {},
         B::invalidAmount,
         "",
         "The backup contains an invalid amount."},
        {"a sortOrder beyond a double",
         document(R"({"name": "A", "emoji": "x", "colorHex": "#0", "sortOrder": 1e400})", ""),
         D::wrongType,
         {},
         "categories[0].sortOrder",
         "The entry “sortOrder” has the wrong type. Expected a whole number. In category 1."},
        {"a number beyond a double where none is read",
         document(kFood, R"({"amount": 1, "date": "2024-03-07T14:05:09Z", "note": "", "tip": 1e400})"),
         D::notJSON,
         {},
         "",
         "The file is not valid JSON. Line 1, column 223."},
        {"a date whose offset lands in year 10000",
         document(kFood, R"({"amount": 1, "date": "9999-12-31T23:00:00-02:00", "note": ""})"),
         D::dateOutOfRange,
         {},
         "expenses[0].date",
         "The entry “date” holds a date outside the years 0000 to 9999. In expense 1."},
        {"a creation date whose offset lands before year 0000",
         document(R"({"name": "A", "emoji": "x", "colorHex": "#0", "sortOrder": 1,)"
                  R"( "createdAt": "0000-01-01T00:30:00+01:00"})",
                  ""),
         D::dateOutOfRange,
         {},
         "categories[0].createdAt",
         "The entry “createdAt” holds a date outside the years 0000 to 9999. In category 1."},
        {"exportedAt in year 10000",
         document(kFood, "", "2", "\"9999-12-31T23:59:59.5-00:01\""),
         D::dateOutOfRange,
         {},
         "exportedAt",
         "The entry “exportedAt” holds a date outside the years 0000 to 9999."},
        {"amount negative",
         document(kFood, expenseWithAmount("-5")),
         {},
         B::invalidAmount,
         "",
         "The backup contains an invalid amount."},
        {"amount -0.01",
         document(kFood, expenseWithAmount("1") + ", " + expenseWithAmount("-0.01")),
         {},
         B::invalidAmount,
         "",
         "The backup contains an invalid amount."},
        {"amount 1e300",
         document(kFood, expenseWithAmount("1e300")),
         {},
         B::amountOutOfRange,
         "",
         "The backup contains an amount that is too large."},
        {"amount 1e300 before a negative one",
         document(kFood, expenseWithAmount("1e300") + ", " + expenseWithAmount("-1")),
         {},
         B::invalidAmount,
         "",
         "The backup contains an invalid amount."},
        {"version 3, nothing in it",
         document("", "", "3"),
         {},
         B::unsupportedVersion,
         "",
         "This backup was created by a newer version of the app (format 3)."},
        {"version 3 with content",
         document(kFood, expenseWithAmount("-1"), "3"),
         {},
         B::unsupportedVersion,
         "",
         "This backup was created by a newer version of the app (format 3)."},
        {"nothing in it",
         document("", ""),
         {},
         B::empty,
         "",
         "The backup file has no categories and no expenses."},
        {"version -1, nothing in it",
         document("", "", "-1"),
         {},
         B::empty,
         "",
         "The backup file has no categories and no expenses."},
        {"a date in another form",
         document(kFood, R"({"amount": 1, "date": "07.03.2024", "note": ""})"),
         D::invalidDate,
         {},
         "expenses[0].date",
         "The entry “date” is not a date in the form 2024-03-07T14:05:09Z. In expense 1."},
        {"a date as a number",
         document(kFood, R"({"amount": 1, "date": 1709820309, "note": ""})"),
         D::wrongType,
         {},
         "expenses[0].date",
         "The entry “date” has the wrong type. Expected a date. In expense 1."},
        {"exportedAt in another form",
         document(kFood, "", "2", "\"yesterday\""),
         D::invalidDate,
         {},
         "exportedAt",
         "The entry “exportedAt” is not a date in the form 2024-03-07T14:05:09Z."},
        {"a category without name",
         document(kFood + ", " + R"({"emoji": "x", "colorHex": "#000000", "sortOrder": 1})", ""),
         D::missingMember,
         {},
         "categories[1].name",
         "The required entry “name” is missing. In category 2."},
        {"a sortOrder with a fraction",
         document(R"({"name": "A", "emoji": "x", "colorHex": "#0", "sortOrder": 1.5})", ""),
         D::wrongType,
         {},
         "categories[0].sortOrder",
         "The entry “sortOrder” has the wrong type. Expected a whole number. In category 1."},
        {"an expense without note",
         document("", R"({"amount": 1, "date": "2024-03-07T14:05:09Z"})"),
         D::missingMember,
         {},
         "expenses[0].note",
         "The required entry “note” is missing. In expense 1."},
        {"text that is not UTF-8",
         document("",
                  R"({"amount": 1, "date": "2024-03-07T14:05:09Z", "note": ")" + std::string("\xFF") + "\"}"),
         D::notJSON,
         {},
         "",
         "The file is not valid JSON. Line 1, column 140."},
        {"deeply nested junk", deep, D::tooDeep, {}, "", "The file is nested too deeply to be a backup."},
    };
    // A number beyond a double is judged by where it stands. As an amount it is an amount error,
    // as a sortOrder it is a wrong type, and in a member that is not read the text counts as
    // invalid JSON, reported at the number's last character, column 223.
    return cases;
}

} // namespace

TEST_F(BackupTest, BrokenFilesAreRefusedWithAClearErrorAndTheStoreIsUntouched) {
    // One saved store serves all the cases. It has to hold records, or a reader that cleared it
    // would go unnoticed.
    const auto food = addCategory("Food", 0, std::string("Food"));
    const auto lunch = addExpense(9.5, Date(kMarch7), "Lunch", food);
    context().save();

    for (const auto& c : brokenCases()) {
        SCOPED_TRACE(c.what);
        const fs::path path = m_tmp / "broken.json";
        writeFile(path, c.bytes);
        try {
            const BackupFile file = Backup::parse(path);
            ADD_FAILURE() << "accepted";
        } catch (const BackupDecodingError& error) {
            // Checked before the optional is dereferenced. It fails when the file was refused with
            // the wrong one of the two exception types, and then prints the message that came
            // instead.
            ASSERT_TRUE(c.decodingKind) << error.description();
            EXPECT_EQ(error.kind(), *c.decodingKind);
            EXPECT_EQ(error.member(), c.member);
            EXPECT_EQ(error.description(), c.description);
        } catch (const BackupError& error) {
            ASSERT_TRUE(c.backupKind) << error.description();
            EXPECT_EQ(error.kind(), *c.backupKind);
            EXPECT_EQ(error.description(), c.description);
        }
        // The lists are compared by reference, so the very same record objects must still be
        // there, not equal ones put in their place.
        EXPECT_EQ(context().categories(), std::vector<CategoryRef>{food});
        EXPECT_EQ(purslet::testing::copyOf(context().expenses()), std::vector<ExpenseRef>{lunch});
        EXPECT_FALSE(context().hasChanges());
    }
}

TEST_F(BackupTest, ErrorsFollowTheInterfaceLanguage) {
    setLanguage("ru");
    struct Case {
        std::string bytes;
        std::string description;
    };
    // Covers both exception types through their common base AppError, and the parts filled into a
    // message: the member name, the record number, the line and column, and the format version.
    const Case cases[] = {
        {document(kFood, expenseWithAmount("\"1\"")),
         "Поле «amount» имеет неверный тип. Ожидается число. В расходе 1."},
        {"{\n]", "Файл не является корректным JSON. Строка 2, столбец 1."},
        {document(R"({"emoji": "x", "colorHex": "#0", "sortOrder": 1})", ""),
         "Отсутствует обязательное поле «name». В категории 1."},
        {document(kFood, expenseWithAmount("1e300")), "Резервная копия содержит слишком большую сумму."},
        {document("", "", "7"), "Эта резервная копия создана более новой версией приложения (формат 7)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        try {
            (void)Backup::decode(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const AppError& error) {
            EXPECT_EQ(error.description(), c.description);
        }
    }
}

TEST_F(BackupTest, FilesAboveTheSizeLimitAreRefusedBeforeTheyAreRead) {
    const fs::path path = m_tmp / "huge.json";
    // If the contents were looked at, this lone brace would be reported as invalid JSON. Getting
    // tooLarge instead shows that the size is checked first.
    writeFile(path, "{");
    fs::resize_file(path, Backup::maxFileSize + 1); // sparse: nothing of it is ever read
    try {
        (void)Backup::parse(path);
        FAIL();
    } catch (const BackupDecodingError& error) {
        // The reader reports the size as a decoding error. The writer's refusal for the same limit
        // is BackupError::Kind::tooLarge, with a different text.
        EXPECT_EQ(error.kind(), BackupDecodingError::Kind::tooLarge);
        EXPECT_EQ(error.description(), "The backup is too large to read.");
    }
    // A file that cannot be read is the file system's error.
    EXPECT_THROW((void)Backup::parse(m_tmp / "absent.json"), FileError);
}

// --- Writing and restoring ---------------------------------------------------------------------

TEST_F(BackupTest, TheWriterRefusesWhatTheReaderWouldRefuseBeforeWritingAnything) {
    // One limit on both sides: the reader's is Backup::maxFileSize, and so is the writer's.
    EXPECT_TRUE(Backup::fitsReader(Backup::maxFileSize));
    // The limit itself is still allowed; the first refused size is one byte more, for fitsReader()
    // and checkWritableSize() alike.
    EXPECT_FALSE(Backup::fitsReader(Backup::maxFileSize + 1));
    EXPECT_NO_THROW(Backup::checkWritableSize(Backup::maxFileSize));
    EXPECT_THROW(Backup::checkWritableSize(Backup::maxFileSize + 1), BackupError);
    EXPECT_THROW((void)Backup::decode(std::string(Backup::maxFileSize + 1, ' ')), BackupDecodingError);

    // A store whose document would be one byte over the limit: its size with an empty note,
    // plus a note that fills the rest.
    ExchangeSnapshot snapshot =
        ExchangeSnapshot::take({}, std::vector<ExpenseRef>{addExpense(1, Date(kMarch7), "")});
    // A real file with an empty note measures everything around the note. The clock is fixed, so
    // the second document differs from this one in the note alone.
    const fs::path small = Backup::makeFile(snapshot);
    const std::size_t base = static_cast<std::size_t>(fs::file_size(small));
    // Must go before the second attempt, or the check for an empty folder at the end would find
    // this file.
    fs::remove(small);
    // An x takes one byte and needs no escape, so the document grows by exactly the length of the
    // note: base + (maxFileSize - base + 1) = maxFileSize + 1.
    snapshot.expenses[0].note.assign(Backup::maxFileSize - base + 1, 'x');
    try {
        (void)Backup::makeFile(snapshot);
        ADD_FAILURE() << "written";
    } catch (const BackupError& error) {
        EXPECT_EQ(error.kind(), BackupError::Kind::tooLarge);
        EXPECT_EQ(error.description(), "There is too much data for one backup file: the app could not "
                                       "restore it, so nothing was written.");
        // The same error object answers in the new language: the text is made when description()
        // is called, not when the error is thrown.
        setLanguage("ru");
        EXPECT_EQ(error.description(), "Данных слишком много для одной резервной копии: приложение не "
                                       "смогло бы её восстановить, поэтому ничего не записано.");
    }
    // Neither a finished file nor a partial one may be left behind by the refusal.
    EXPECT_TRUE(fs::is_empty(m_tmp));
}

TEST_F(BackupTest, ASnapshotWritesTheSameFileAsTheRecords) {
    const auto food = addCategory("Food", 3, std::string("Food"));
    addCategory("Книги", 1, std::nullopt, "📚", "#3B82F6", Date(kMarch7 - 100));
    addExpense(12.5, Date(kMarch7), "Lunch, \"big\"\nwith friends", food);
    addExpense(0.125, Date(kMarch7 + 60), "", nullptr);
    addExpense(3, Date(kMarch7), "same date, later in the list", food);
    // Equal bytes are possible only because of the fixed clock; otherwise the two files could
    // carry different export times.
    const fs::path fromRecords = backUp();
    const ExchangeSnapshot snapshot = ExchangeSnapshot::take(context().categories(), context().expenses());
    // The snapshot holds values only: the records may go before the file is written.
    m_container.reset();
    const fs::path fromSnapshot = Backup::makeFile(snapshot);
    m_container = ModelContainer::openInMemory();
    EXPECT_NE(fromRecords, fromSnapshot);
    EXPECT_EQ(readFile(fromSnapshot), readFile(fromRecords));
}

// A large store's document is handed on as it is made, in pieces of about a megabyte, and the
// pieces are the document encode() builds whole; the file made from them is that document too.
TEST_F(BackupTest, ALargeDocumentStreamsInPiecesTheSameBytes) {
    const auto food = addCategory("Food", 0, std::string("Food"));
    ExchangeSnapshot snapshot = ExchangeSnapshot::take(context().categories(), {});
    // Each date is a minute before the last, so the expenses are already newest first. The cents
    // match the amounts (1.25 goes with 125), and the notes vary in length so that pieces do not
    // end at regular places.
    for (int i = 0; i < 12000; ++i)
        snapshot.expenses.push_back({1.25 * (i % 90), 125 * (i % 90), Date(kMarch7 - i * 60.0),
                                     "note " + std::to_string(i) + std::string(std::size_t(i % 120), 'n'),
                                     i % 2 ? std::optional<std::uint32_t>() : std::optional<std::uint32_t>(0),
                                     Date(kMarch7)});
    // An expense in a snapshot holds an index into this list and not a name. The even-numbered
    // ones above use index 0, so the list must have an entry there.
    snapshot.categoryNames = {"Food"};
    const std::string whole = Backup::encode(snapshot, Date(kMarch7));
    // With less than this the document might fit into one or two pieces, and the checks on the
    // piece sizes would prove little.
    ASSERT_GT(whole.size(), std::size_t(2) << 20);

    std::vector<std::size_t> pieces;
    std::vector<std::size_t> told;
    std::string streamed;
    // The first callback gets the text, the second the running count of records. Each piece is
    // copied as it arrives, so nothing here relies on a view outliving its call.
    Backup::encodeTo(
        snapshot, Date(kMarch7),
        [&](std::string_view piece) {
            pieces.push_back(piece.size());
            streamed.append(piece);
        },
        [&](std::size_t written) { told.push_back(written); });
    EXPECT_EQ(streamed, whole);
    ASSERT_GE(pieces.size(), 3u);
    // The last piece is left out because it holds only the remainder and may be of any size. The
    // others must reach 1 MiB and pass it by less than 4096 bytes, which is ample for the short
    // records used here.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        EXPECT_GE(pieces[i], std::size_t(1) << 20) << i;
        EXPECT_LT(pieces[i], (std::size_t(1) << 20) + 4096) << i;
    }
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    // The count covers categories as well as expenses: 1 + 12000.
    EXPECT_EQ(told.back(), 12001u);

    const fs::path file = Backup::makeFile(snapshot);
    // Only the sizes are compared here. makeFile() stamps the fixed clock's time and encode() was
    // given kMarch7, so the bytes differ in the export time, but both times are written with the
    // same number of characters.
    EXPECT_EQ(readFile(file).size(), whole.size());
    EXPECT_EQ(Backup::parse(file).expenses.size(), 12000u);
    (void)food;
}

TEST_F(BackupTest, ASnapshotTakenInSlicesWritesTheSameDocument) {
    const auto food = addCategory("Food", 0, std::string("Food"));
    const auto books = addCategory("Books", 1);
    // Expenses 0, 3 and 6 go to Books, 1 and 4 to Food, 2 and 5 to none. Slices therefore begin
    // with different categories, and a link that was only right within its own slice would show
    // up.
    for (int i = 0; i < 7; ++i)
        addExpense(1.5 * (i + 1), Date(kMarch7 + i * 60), "note " + std::to_string(i),
                   i % 3 == 0   ? books
                   : i % 3 == 1 ? food
                                : nullptr);
    const auto& expenses = context().expenses();
    const std::string whole =
        Backup::encode(ExchangeSnapshot::take(context().categories(), expenses), Date(kMarch7));
    // Slices of every size, the last one shorter, give the same document.
    for (std::size_t slice = 1; slice <= expenses.size(); ++slice) {
        // The builder gets the total number of expenses up front. finish() is called on an rvalue
        // and uses the builder up, so each slice size needs a new one.
        ExchangeSnapshotBuilder builder(context().categories(), expenses.size());
        // With 7 expenses and slices of 3, the calls get 3, 3 and 1. The minimum keeps the last
        // span from reaching past the end.
        for (std::size_t from = 0; from < expenses.size(); from += slice)
            builder.addExpenses(
                std::span<const ExpenseRef>(expenses).subspan(from, std::min(slice, expenses.size() - from)));
        EXPECT_EQ(Backup::encode(std::move(builder).finish(), Date(kMarch7)), whole) << slice;
    }
}

TEST_F(BackupTest, ARoundTripRestoresEveryField) {
    const auto food = addCategory("Food", 0, std::string("Food"), "🍔", "#F97316", Date(kMarch7 + 0.4));
    const auto books =
        addCategory("Книги, \"журналы\"", 5, std::nullopt, "📚", "#3B82F6", Date(kMarch7 - 100));
    // Odd but legal values: a key that is present and empty, a colour that is not a colour, and a
    // time before 1970 with a fraction. They have to come back as they were, neither corrected nor
    // dropped.
    const auto empty = addCategory("Blank", 2, std::string(""), "🛍️", "not a colour", Date(-86400.5));
    addExpense(12.5, Date(kMarch7 + 0.9), "Lunch, \"big\"\nwith friends", food, Date(kMarch7 + 5));
    addExpense(0.125, Date(kMarch7 - 3600), "", books, Date(kMarch7 - 3600));
    addExpense(1e6, Date(kMarch7 - 7200), "café 🍕 \\ / \t", nullptr, Date(kMarch7));
    addExpense(0, Date(-1e9), "old", empty, Date(-1e9));
    context().save();
    (void)empty;

    // Plain values copied out of the records. The restore replaces every record, so the records
    // themselves could not be compared before and after.
    struct Snapshot {
        std::vector<std::tuple<std::string, std::string, std::string, std::int64_t,
                               std::optional<std::string>, double>>
            categories;
        std::vector<std::tuple<double, std::optional<std::int64_t>, double, std::string,
                               std::optional<std::string>, double>>
            expenses;
        bool operator==(const Snapshot&) const = default;
    };
    // Dates as they survive a file: to the second.
    const auto snapshot = [this] {
        Snapshot s;
        for (const auto& c : context().categories())
            s.categories.emplace_back(c->name(), c->emoji(), c->colorHex(), c->sortOrder(),
                                      c->localizationKey(), std::floor(c->createdAt().seconds));
        // The cents are compared although the file does not hold them: the restore has to work
        // them out from the amount again. The category is compared by name, since its object is a
        // new one.
        for (const auto& e : context().expenses())
            s.expenses.emplace_back(e->amount(), e->amountCents(), std::floor(e->date().seconds), e->note(),
                                    e->category() ? std::optional<std::string>(e->category()->name())
                                                  : std::nullopt,
                                    std::floor(e->createdAt().seconds));
        return s;
    };
    const Snapshot before = snapshot();

    const fs::path path = backUp();
    // The name ends in a UUID in upper case. AutomaticBackups::isBackupName() does not count names
    // of this form, so such a file is not taken for one of the dated automatic backups and rotated
    // away.
    EXPECT_TRUE(std::regex_match(
        path.filename().string(),
        std::regex("purslet-backup-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json")));
    // Both sides are resolved first, because the temporary folder may be reached through a
    // symbolic link and the plain paths could then differ.
    EXPECT_EQ(fs::weakly_canonical(path.parent_path()), fs::weakly_canonical(m_tmp));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Readable and writable by the owner alone, since the file holds the user's expenses in plain
    // text.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A second parser reads the same document.
    const auto [status, output] = runChecker("read_backup.py", path);
    ASSERT_EQ(status, 0) << output;
    const auto checked = nlohmann::json::parse(output);
    EXPECT_EQ(checked["version"], 2);
    EXPECT_EQ(checked["exportedAt"], "2024-06-01T12:00:00Z");
    EXPECT_EQ(checked["categories"][2]["name"], "Книги, \"журналы\"");
    EXPECT_EQ(checked["expenses"][2]["note"], "café 🍕 \\ / \t");
    EXPECT_FALSE(checked["expenses"][2].contains("category"));
    EXPECT_FALSE(checked["categories"][2].contains("localizationKey"));

    const BackupFile file = Backup::parse(path);
    EXPECT_EQ(file.version, 2);
    EXPECT_EQ(file.exportedAt, Date(kNow));

    // Into a fresh store, and into this one (which replaces every record by a new one).
    auto fresh = ModelContainer::openInMemory();
    Backup::apply(file, fresh->mainContext(), fresh->mainContext().categories(),
                  fresh->mainContext().expenses());
    // A copy of the list keeps the old records reachable after the restore has taken them out of
    // the context.
    const auto oldRecords = purslet::testing::copyOf(context().expenses());
    restore(file);
    for (const auto& e : oldRecords)
        EXPECT_FALSE(e->isLive());
    EXPECT_EQ(snapshot(), before);
    // snapshot() reads through m_container, so swapping lets the same lambda look at the fresh
    // store. The original container now belongs to `fresh` and ends with this test.
    std::swap(m_container, fresh);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BackupTest, CategoriesBySortOrderAndExpensesNewestFirstBothStable) {
    addCategory("A", 2);
    addCategory("B", 1);
    addCategory("C", 1);
    addCategory("D", -4);
    addExpense(1, Date(kMarch7), "first at 14:05");
    addExpense(2, Date(kMarch7 + 60), "later");
    addExpense(3, Date(kMarch7), "second at 14:05");
    addExpense(4, Date(kMarch7 - 60), "earlier");

    // The order given is reversed on purpose: the file's order comes from the sort alone.
    std::vector<CategoryRef> categories(context().categories().rbegin(), context().categories().rend());
    std::vector<ExpenseRef> expenses = {context().expenses()[0], context().expenses()[1],
                                        context().expenses()[2], context().expenses()[3]};
    // By amount the notes run: first, later, second, earlier. The dates are now out of order,
    // while the two expenses of 14:05 keep their places relative to each other, which is what a
    // stable sort must preserve.
    std::stable_sort(expenses.begin(), expenses.end(),
                     [](const auto& a, const auto& b) { return a->amount() < b->amount(); });
    const BackupFile file = Backup::decode(readFile(Backup::makeFile(categories, expenses)));

    std::vector<std::string> names;
    for (const auto& c : file.categories)
        names.push_back(c.name);
    // B and C share sort order 1 and the reversed list gives C first, so C has to stay ahead of B.
    // A negative sort order is valid and comes before the others.
    EXPECT_EQ(names, (std::vector<std::string>{"D", "C", "B", "A"}));
    std::vector<std::string> notes;
    for (const auto& e : file.expenses)
        notes.push_back(e.note);
    EXPECT_EQ(notes, (std::vector<std::string>{"later", "first at 14:05", "second at 14:05", "earlier"}));
}

TEST_F(BackupTest, ExpensesLinkByNameToTheLastCategoryOfThatName) {
    BackupFile file;
    file.categories = {{"Food", "🍔", "#F97316", 0, std::string("Food"), Date(1)},
                       {"Food", "🥗", "#10B981", 1, std::nullopt, Date(2)},
                       {"Café", "☕", "#000000", 2, std::nullopt, Date(3)}}; // NFC
    // Names are matched after Unicode normalization, so an e followed by a combining accent finds
    // the category written with a single é. Case is not folded: "food" does not find "Food".
    file.expenses = {{1, Date(10), "food", std::string("Food"), Date(1)},
                     {2, Date(9), "cafe, decomposed", std::string("Cafe\xCC\x81"), Date(1)}, // NFD
                     {3, Date(8), "other case", std::string("food"), Date(1)},
                     {4, Date(7), "unknown", std::string("Travel"), Date(1)},
                     {5, Date(6), "none", std::nullopt, Date(1)}};
    restore(file);

    ASSERT_EQ(context().categories().size(), 3u);
    const auto& second = context().categories()[1];
    EXPECT_EQ(second->emoji(), "🥗");
    // Returns an empty reference when no expense has the note. The calls below dereference the
    // result directly, so each note they ask for must be in the file above.
    const auto byNote = [this](const std::string& note) {
        for (const auto& e : context().expenses())
            if (e->note() == note)
                return e;
        return ExpenseRef();
    };
    EXPECT_EQ(byNote("food")->category(), second);
    // The first Food stays empty: with a name used twice, the later category in the file takes the
    // expenses.
    EXPECT_EQ(context().categories()[0]->expenseCount(), 0u);
    EXPECT_EQ(byNote("cafe, decomposed")->category(), context().categories()[2]);
    EXPECT_EQ(byNote("other case")->category(), nullptr);
    // A category name that is not in the file does not fail the restore. The expense is kept and
    // simply belongs to no category.
    EXPECT_EQ(byNote("unknown")->category(), nullptr);
    EXPECT_EQ(byNote("none")->category(), nullptr);
}

TEST_F(BackupTest, CategoriesWithoutAKeyTakeTheAliasOfTheirName) {
    BackupFile file;
    // A missing key is filled from the known names of the built-in categories, and "Еда" is
    // recognised although the interface is in English. "Groceries" is no such name and stays
    // without a key. The name itself is left as it was in the file.
    file.categories = {{"Еда", "🍔", "#F97316", 0, std::nullopt, std::nullopt},
                       {"Groceries", "🛒", "#F97316", 1, std::nullopt, std::nullopt},
                       {"Transport", "🚌", "#3B82F6", 2, std::nullopt, std::nullopt},
                       {"Связь", "📱", "#06B6D4", 3, std::string(""), std::nullopt},
                       {"Mine", "📦", "#64748B", 4, std::string("Other"), std::nullopt}};
    restore(file);
    const auto& c = context().categories();
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0]->name(), "Еда");
    EXPECT_EQ(c[0]->localizationKey(), std::optional<std::string>("Food"));
    EXPECT_EQ(c[1]->localizationKey(), std::nullopt);
    EXPECT_EQ(c[2]->localizationKey(), std::optional<std::string>("Transport"));
    EXPECT_EQ(c[3]->localizationKey(), std::optional<std::string>("")); // present, even empty: kept
    // A key in the file wins over the name: "Mine" keeps Other.
    EXPECT_EQ(c[4]->localizationKey(), std::optional<std::string>("Other"));
    // Missing creation times are the time of the restore.
    for (const auto& category : c)
        EXPECT_EQ(category->createdAt(), Date(kNow));
}

TEST_F(BackupTest, AmountsBecomeCentsRoundedHalfAwayFromZero) {
    BackupFile file;
    // 0.125 is 12.5 cents, which rounds away from zero to 13. 19.99 has no exact double, so
    // cutting the product could give 1998; rounding gives 1999. The falling dates make the stored
    // order the same as the order here.
    file.expenses = {{0.125, Date(3), "", std::nullopt, std::nullopt},
                     {12.5, Date(2), "", std::nullopt, std::nullopt},
                     {19.99, Date(1), "", std::nullopt, Date(5)}};
    restore(file);
    const auto& e = context().expenses();
    ASSERT_EQ(e.size(), 3u);
    // Only the cents are rounded. The amount keeps its third decimal, so a later backup writes
    // 0.125 again.
    EXPECT_EQ(e[0]->amount(), 0.125);
    EXPECT_EQ(e[0]->amountCents(), std::optional<std::int64_t>(13));
    EXPECT_EQ(e[1]->amountCents(), std::optional<std::int64_t>(1250));
    EXPECT_EQ(e[2]->amountCents(), std::optional<std::int64_t>(1999));
    EXPECT_EQ(e[0]->createdAt(), Date(kNow));
    EXPECT_EQ(e[2]->createdAt(), Date(5));
}

TEST_F(BackupTest, AFailedSaveLeavesExactlyWhatWasThere) {
    // A store on disk, because the last part of the test reopens it to see what was really saved.
    const fs::path storePath = m_tmp / "store.sqlite";
    m_container = ModelContainer::open(storePath);
    const auto food = addCategory("Food", 0, std::string("Food"));
    const auto lunch = addExpense(9.5, Date(kMarch7), "Lunch", food);
    context().save();

    BackupFile file;
    file.categories = {{"Books", "📚", "#3B82F6", 0, std::nullopt, std::nullopt}};
    file.expenses = {{3, Date(kMarch7), "novel", std::string("Books"), std::nullopt}};
    // Makes the save at the end of the restore fail, when the old records have already been
    // replaced in memory. It is lifted right after the attempt so that the later steps run under
    // normal conditions.
    m_container->refuseWritesForTesting(true);
    EXPECT_THROW(restore(file), StoreError);
    m_container->refuseWritesForTesting(false);

    // The rollback has to bring back the same objects with their links in both directions, the
    // expense's category and the category's count, and leave nothing pending that a later save
    // could write.
    EXPECT_EQ(context().categories(), std::vector<CategoryRef>{food});
    EXPECT_EQ(purslet::testing::copyOf(context().expenses()), std::vector<ExpenseRef>{lunch});
    EXPECT_EQ(lunch->category(), food);
    EXPECT_EQ(food->expenseCount(), 1u);
    EXPECT_FALSE(context().hasChanges());

    // Opening the file again shows what is on disk instead of what the old context still had in
    // memory.
    m_container = ModelContainer::open(storePath);
    ASSERT_EQ(context().categories().size(), 1u);
    EXPECT_EQ(context().categories()[0]->name(), "Food");
    ASSERT_EQ(context().expenses().size(), 1u);
    EXPECT_EQ(context().expenses()[0]->note(), "Lunch");
}

TEST_F(BackupTest, ARestoreIsSavedAndReplacesTheStoredRecords) {
    const fs::path storePath = m_tmp / "store.sqlite";
    m_container = ModelContainer::open(storePath);
    addExpense(9.5, Date(kMarch7), "Lunch", addCategory("Food", 0, std::string("Food")));
    context().save();

    BackupFile file;
    file.categories = {{"Books", "📚", "#3B82F6", 0, std::nullopt, std::nullopt}};
    file.expenses = {{3, Date(kMarch7), "novel", std::string("Books"), std::nullopt}};
    restore(file);
    // Nothing is pending although the test did not call save() after the restore, so apply() has
    // saved. The reopened store below confirms it.
    EXPECT_FALSE(context().hasChanges());

    m_container = ModelContainer::open(storePath);
    ASSERT_EQ(context().categories().size(), 1u);
    EXPECT_EQ(context().categories()[0]->name(), "Books");
    ASSERT_EQ(context().expenses().size(), 1u);
    EXPECT_EQ(context().expenses()[0]->note(), "novel");
    EXPECT_EQ(context().expenses()[0]->category(), context().categories()[0]);
}

TEST_F(BackupTest, AnAmountBeyondSixtyFourBitCentsIsRefusedBeforeAnythingIsDeleted) {
    const auto food = addCategory("Food", 0, std::string("Food"));
    const auto lunch = addExpense(9.5, Date(kMarch7), "Lunch", food);
    context().save();

    BackupFile file;
    file.categories = {{"Books", "📚", "#3B82F6", 0, std::nullopt, std::nullopt}};
    // The first expense is fine and only the second is too large: 9.3e16 is 9.3e18 cents, above
    // the 64-bit maximum of about 9.22e18. All amounts must therefore be checked before the first
    // record is deleted. The BackupFile is built by hand, so the check in apply() is the one at
    // work, not the one in the reader.
    file.expenses = {{3, Date(2), "", std::nullopt, std::nullopt},
                     {9.3e16, Date(1), "", std::nullopt, std::nullopt}};
    try {
        restore(file);
        FAIL();
    } catch (const BackupError& error) {
        EXPECT_EQ(error.kind(), BackupError::Kind::amountOutOfRange);
    }
    EXPECT_EQ(context().categories(), std::vector<CategoryRef>{food});
    EXPECT_EQ(purslet::testing::copyOf(context().expenses()), std::vector<ExpenseRef>{lunch});
    EXPECT_FALSE(context().hasChanges());

    // The largest amounts that still have cents pass.
    file.expenses[1].amount = 9.2e16;
    // 9.2e16 is 9.2e18 cents, just under the maximum. This restore succeeds and does replace the
    // store's records.
    EXPECT_NO_THROW(restore(file));
}

// The two sides differ on purpose here: writing an empty document is allowed, but restoring one
// would only delete what the user has, so the reader refuses it.
TEST_F(BackupTest, AnEmptyStoreIsWrittenButRefusedOnRestore) {
    const fs::path path = backUp();
    EXPECT_EQ(readFile(path),
              "{\n  \"categories\": [],\n  \"expenses\": [],\n  \"exportedAt\": \"2024-06-01T12:00:00Z\",\n"
              "  \"version\": 2\n}\n");
    try {
        (void)Backup::parse(path);
        FAIL();
    } catch (const BackupError& error) {
        EXPECT_EQ(error.kind(), BackupError::Kind::empty);
    }
}

TEST_F(BackupTest, EveryBackupIsANewFile) {
    addCategory("Food", 0);
    const fs::path first = backUp();
    const fs::path second = backUp();
    EXPECT_NE(first, second);
    // Exactly two entries also means that no temporary file of the writer is left next to the
    // finished ones.
    EXPECT_EQ(directoryEntries(m_tmp).size(), 2u);
    // The clock has not moved, so the contents agree and the names alone tell the two files apart.
    EXPECT_EQ(readFile(first), readFile(second));
}
