/*
 * Compares exported expenses with exact expected bytes, which pins column order, sorting, quoting,
 * rounding and line ends. Expenses go either through text, which returns the whole CSV, or through
 * write, which puts it into a new file under m_tmp and returns the path. Both take records or a
 * snapshot, and both forms have to give the same rows. The time zone and the language are shared
 * settings that some tests switch before exporting. The last test hands the file to a separate CSV
 * reader and compares the fields it finds.
 */
#include "Exchange/CSVExport.h"

#include "ExchangeTesting.h"
#include "Localization/DateFormatting.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include <sys/stat.h>

using namespace purslet;
using namespace purslet::testing_support;
namespace fs = std::filesystem;

namespace {

using Expenses = std::vector<ExpenseRef>;

constexpr double kMarch7 = 1709820309.0; // 2024-03-07T14:05:09Z, 15:05 in Berlin
const std::string kHeader = "Date,Amount,Currency,Category,Note\n";

class CSVExportTest : public ExchangeTest {
  protected:
    // One test moves to New York; the zone goes back to Berlin here so that the days expected by
    // the others hold.
    void TearDown() override {
        setTimeZoneForTesting("Europe/Berlin");
        ExchangeTest::TearDown();
    }

    static CategoryRef category(std::string name) {
        return std::make_shared<Category>(std::move(name), "🍔", "#F97316", 0, Date(0), std::nullopt);
    }
    static ExpenseRef expense(double amount, Date date, std::string note = {},
                              CategoryRef category = nullptr) {
        return makeExpense(amount, date, std::move(note), std::move(category), Date(0));
    }
};

} // namespace

TEST_F(CSVExportTest, NoExpensesGiveTheHeaderAlone) {
    const fs::path path = CSVExport::write(std::vector<ExpenseRef>{});
    EXPECT_EQ(readFile(path), kHeader);
}

TEST_F(CSVExportTest, RowsAreNewestFirstAndEqualDatesKeepTheirOrder) {
    const auto food = category("Food");
    const std::vector<ExpenseRef> expenses = {
        expense(1, Date(kMarch7), "morning", food),
        expense(2, Date(kMarch7 + 3600), "afternoon", food),
        expense(3, Date(kMarch7), "also morning"),
        expense(4, Date(kMarch7 - 86400 * 31), "February"),
    };
    // The row of 2.00 is an hour later and comes first; 1.00 and 3.00 share a date, so the sort
    // has to be stable to keep them in this order. 31 days before 2024-03-07 is 2024-02-05, as
    // that February has 29 days.
    EXPECT_EQ(CSVExport::text(expenses), kHeader + "2024-03-07,2.00,EUR,Food,afternoon\n"
                                                   "2024-03-07,1.00,EUR,Food,morning\n"
                                                   "2024-03-07,3.00,EUR,Uncategorized,also morning\n"
                                                   "2024-02-05,4.00,EUR,Uncategorized,February\n");
}

TEST_F(CSVExportTest, CategoryAndNoteAreQuotedOnlyForCommaQuoteLineFeedAndCarriageReturn) {
    struct Case {
        std::string text;
        std::string field;
    };
    // Each text with the field it must become: inner quotes are doubled and line breaks kept as
    // they are, while tabs, semicolons and non-ASCII letters need no quotes.
    const Case cases[] = {
        {"plain letters", "plain letters"},
        {"Lunch, \"Luigi's\"", "\"Lunch, \"\"Luigi's\"\"\""},
        {"a\"b", "\"a\"\"b\""},
        {"two\nlines", "\"two\nlines\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {"windows\r\nline", "\"windows\r\nline\""},
        {"tab\there; semicolon", "tab\there; semicolon"},
        {"", ""},
        {"Еда 🍔", "Еда 🍔"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CSVExport::text(Expenses{expense(1, Date(kMarch7), c.text)}),
                  kHeader + "2024-03-07,1.00,EUR,Uncategorized," + c.field + "\n");
        // An empty category name stays an empty field; only a missing category becomes
        // Uncategorized.
        EXPECT_EQ(CSVExport::text(Expenses{expense(1, Date(kMarch7), "", category(c.text))}),
                  kHeader + "2024-03-07,1.00,EUR," + c.field + ",\n");
    }
    // Six characters: quote, a, two quotes, b, closing quote.
    EXPECT_EQ(std::string("\"a\"\"b\"").size(), 6u);
}

TEST_F(CSVExportTest, AmountsHaveTwoDecimalsAndNoGrouping) {
    struct Case {
        double amount;
        const char* text;
    };
    // 0.125 is exact in binary, so it is a true tie and must round away from zero to 0.13, where
    // rounding half to even would give 0.12.
    const Case cases[] = {{0.01, "0.01"},      {-0.01, "-0.01"}, {1000, "1000.00"}, {12.5, "12.50"},
                          {0.05, "0.05"},      {-3, "-3.00"},    {0, "0.00"},       {0.125, "0.13"},
                          {1e6, "1000000.00"}, {19.99, "19.99"}};
    setLanguage("ru"); // the amount never follows the language
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CSVExport::text(Expenses{expense(c.amount, Date(kMarch7))}),
                  kHeader + "2024-03-07," + c.text + ",EUR,Uncategorized,\n");
    }
}

TEST_F(CSVExportTest, UncategorizedIsWrittenAsIsInEveryLanguage) {
    setLanguage("ru");
    // Makes sure a translation exists, since without one the untranslated word below would prove
    // nothing.
    ASSERT_EQ(L10n::t("Uncategorized"), "Без категории");
    EXPECT_EQ(CSVExport::text(Expenses{expense(1, Date(kMarch7))}),
              kHeader + "2024-03-07,1.00,EUR,Uncategorized,\n");
    // The category's stored name, not its display name.
    auto food = std::make_shared<Category>("Food", "🍔", "#F97316", 0, Date(0), std::string("Food"));
    EXPECT_EQ(CSVExport::text(Expenses{expense(1, Date(kMarch7), "", food)}),
              kHeader + "2024-03-07,1.00,EUR,Food,\n");
}

TEST_F(CSVExportTest, DaysAreThoseOfTheDeviceTimeZone) {
    // Berlin is at UTC+1 on this date, giving 00:30 on 8 March; New York is at UTC-5, giving 18:30
    // on 7 March.
    const Date lateEvening(1709854200.0); // 2024-03-07T23:30:00Z
    EXPECT_EQ(CSVExport::text(Expenses{expense(1, lateEvening)}),
              kHeader + "2024-03-08,1.00,EUR,Uncategorized,\n");
    setTimeZoneForTesting("America/New_York");
    EXPECT_EQ(CSVExport::text(Expenses{expense(1, lateEvening)}),
              kHeader + "2024-03-07,1.00,EUR,Uncategorized,\n");
}

TEST_F(CSVExportTest, TextThatIsNotUTF8IsRefusedAndNothingIsWritten) {
    // A lone lead byte, an encoded surrogate and a four-byte sequence cut after three bytes, each
    // invalid UTF-8 in its own way.
    for (const char* bad : {"caf\xE9", "\xED\xA0\x80", "\xF0\x9F\x8D"}) {
        try {
            (void)CSVExport::write(Expenses{expense(1, Date(kMarch7), bad)});
            FAIL();
        } catch (const ExportError& error) {
            EXPECT_EQ(error, ExportError(ExportError::Kind::encodingFailed));
            EXPECT_EQ(error.description(), "Could not prepare the export file.");
            // The same error object answers in the new language, so its text must be looked up
            // when asked for. English is set again because the next round expects it first.
            setLanguage("ru");
            EXPECT_EQ(error.description(), "Не удалось подготовить файл экспорта.");
            setLanguage("en");
        }
        EXPECT_THROW((void)CSVExport::write(Expenses{expense(1, Date(kMarch7), "", category(bad))}),
                     ExportError);
    }
    EXPECT_TRUE(directoryEntries(m_tmp).empty());
}

// A large snapshot's file is written as its rows are made, a piece at a time: the same bytes as
// the whole text, and a row that cannot be written, even the last, leaves no file.
TEST_F(CSVExportTest, ALargeSnapshotIsWrittenInPiecesWholeOrNotAtAll) {
    // Filled by hand from an empty snapshot: even rows point to the one category name by its index
    // 0, odd rows have none. The name needs quotes, so quoting is checked on the snapshot's path
    // too.
    ExchangeSnapshot snapshot = ExchangeSnapshot::take({}, {});
    snapshot.categoryNames = {"Food, \"fresh\""};
    // Each row is a minute older than the one before, so the rows are already newest first and the
    // last one made is the last one written.
    for (int i = 0; i < 30000; ++i)
        snapshot.expenses.push_back({0, 125 * (i % 90), Date(kMarch7 - i * 60.0),
                                     "note " + std::to_string(i) + std::string(std::size_t(i % 50), 'n'),
                                     i % 2 ? std::optional<std::uint32_t>() : std::optional<std::uint32_t>(0),
                                     Date(kMarch7)});
    const std::string whole = CSVExport::text(snapshot);
    // 2 << 20 is 2097152 bytes, about 70 for each of the 30000 rows; a smaller text would not
    // count as a large snapshot here.
    ASSERT_GT(whole.size(), std::size_t(2) << 20);
    std::vector<std::size_t> told;
    // Only the last report is checked, and it must be the full row count, not the size of the last
    // piece.
    const fs::path path = CSVExport::write(snapshot, [&](std::size_t rows) { told.push_back(rows); });
    EXPECT_EQ(readFile(path), whole);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), 30000u);
    fs::remove(path);

    snapshot.expenses.back().note = "caf\xE9";
    EXPECT_THROW((void)CSVExport::write(snapshot), ExportError);
    EXPECT_TRUE(directoryEntries(m_tmp).empty());
}

TEST_F(CSVExportTest, EachExportIsANewPrivateFile) {
    const std::vector<ExpenseRef> expenses = {expense(1, Date(kMarch7), "x")};
    const fs::path first = CSVExport::write(expenses);
    const fs::path second = CSVExport::write(expenses);
    EXPECT_NE(first, second);
    const std::regex name("expenses-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.csv");
    for (const auto& path : {first, second}) {
        EXPECT_TRUE(std::regex_match(path.filename().string(), name)) << path;
        // Both sides are resolved, since a temporary folder may be reached through a symbolic
        // link.
        EXPECT_EQ(fs::weakly_canonical(path.parent_path()), fs::weakly_canonical(m_tmp));
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // The mask drops the file type bits; 0600 lets only the owner read and write.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(readFile(path), kHeader + "2024-03-07,1.00,EUR,Uncategorized,x\n");
    }
    EXPECT_EQ(directoryEntries(m_tmp).size(), 2u);
}

TEST_F(CSVExportTest, ASpreadsheetReaderSeesTheFieldsAsStored) {
    // Each character that needs quoting, alone, at either end and mixed, in both fields.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Food, drinks", "Lunch, \"Luigi's\""},
        {"Еда", "two\nlines"},
        {"\"Quoted\"", "a\"b"},
        {"Uncategorized", ""},
        {"Связь 📱", "semi;colon\ttab"},
        {"Home", "lone\rcarriage return"},
        {"Cr\rin a name", "\r"},
        {"Other", "\rleading and trailing\r"},
        {"Health", "windows\r\nline end"},
        {"Phone", ","},
        {"Shopping", "\""},
        {"Transport", "\n"},
        {"Mixed", "all of them: ,\"\n\r end"},
    };
    std::vector<ExpenseRef> expenses;
    // Each row is a day older than the one before, so newest first keeps the index order, and the
    // amount i + 0.5 ties a row to its index: row 3 is 3.50.
    for (std::size_t i = 0; i < rows.size(); ++i)
        expenses.push_back(expense(static_cast<double>(i) + 0.5,
                                   Date(kMarch7 - static_cast<double>(i) * 86400), rows[i].second,
                                   rows[i].first == "Uncategorized" ? nullptr : category(rows[i].first)));
    // The same file from the records and from a snapshot of them (the worker's form).
    for (const bool fromSnapshot : {false, true}) {
        SCOPED_TRACE(fromSnapshot ? "snapshot" : "records");
        const fs::path path = fromSnapshot ? CSVExport::write(ExchangeSnapshot::take({}, expenses))
                                           : CSVExport::write(expenses);

        const auto [status, output] = runChecker("read_csv.py", path);
        ASSERT_EQ(status, 0) << output;
        const auto read = nlohmann::json::parse(output);
        // One more for the header. A line break left unquoted would split a row and change this
        // count.
        ASSERT_EQ(read.size(), rows.size() + 1);
        EXPECT_EQ(read[0], nlohmann::json::array({"Date", "Amount", "Currency", "Category", "Note"}));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(read[i + 1][0], isoDay(Date(kMarch7 - static_cast<double>(i) * 86400)));
            EXPECT_EQ(read[i + 1][1], std::to_string(i) + ".50");
            EXPECT_EQ(read[i + 1][2], "EUR");
            EXPECT_EQ(read[i + 1][3], rows[i].first);
            EXPECT_EQ(read[i + 1][4], rows[i].second);
        }
    }
}
