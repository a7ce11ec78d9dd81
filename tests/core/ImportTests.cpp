/*
 * Tests the expense import from raw bytes to stored rows and back out through undo. A file is read
 * into an ImportSource, which a preview combines with a snapshot of the store and the user's
 * choices into staged rows; records made from that preview are then saved directly, through the
 * import history, or by a worker on its own connection. The fixture class supplies a seeded store
 * and flattens both staged and stored expenses to the same plain row type, so the two can be
 * compared. Amount cells, date cells and remembered column mappings are tested without a store.
 * Time zone and language are process-wide settings here, so tests that depend on them set them
 * first.
 */
#include "Import/ImportCommit.h"
#include "Import/ImportError.h"
#include "Import/ImportHistory.h"
#include "Import/ImportPreview.h"
#include "Import/ImportSnapshot.h"
#include "Import/RememberedMappings.h"

#include "EnvironmentVariable.h"
#include "ExchangeTesting.h"
#include "Exchange/CSVExport.h"
#include "Localization/DateFormatting.h"
#include "Store/ModelContainer.h"
#include "Store/SeedData.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <thread>

using namespace purslet;
using namespace purslet::testing_support;
namespace fs = std::filesystem;

namespace {

// Input that the tests just read. Tests that create files of their own put them under m_tmp, which
// keeps this folder unchanged between runs.
const fs::path kFixtures = fs::path(PURSLET_TEST_SOURCE_DIR) / "core" / "fixtures" / "import";

// A row as the store would keep it: the local day, the cents, the category's name, the note.
struct Row {
    std::string day; // yyyy-MM-dd, local
    std::int64_t cents;
    // In rows built by staged() a leading "+" marks a category that the import would create, so
    // "+Books" is new and "Food" is already in the store. Rows built by stored() carry plain
    // names, and a comparison between the two has to strip the mark first.
    std::string category; // "" for none
    std::string note;
    // Memberwise equality lets whole vectors of rows be compared in one expectation, which checks
    // order and count along with the contents.
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print the rows of a
// failed comparison; without it a failure would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << "{" << r.day << ", " << r.cents << ", '" << r.category << "', '" << r.note << "'}";
}

// Gives its tests an in-memory store with the seed categories and a fixed time zone. Tests that
// need a file, or a fresh store per loop pass, assign a new container to m_container; context()
// then refers to the new one, and references taken from the old context must not be used any more.
class ImportTest : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        // The zone decides which local day an instant falls on, and so what isoDay() gives in the
        // rows compared. It is fixed before the store is seeded and before a test builds dates.
        setTimeZoneForTesting("Europe/Berlin");
        m_container = ModelContainer::openInMemory();
        seedIfNeeded(context());
    }
    void TearDown() override {
        // The container goes first because some tests open a store under m_tmp, and its file
        // should be closed before the base class finishes its own teardown. The zone is put back
        // next, since a test may have changed it.
        m_container.reset();
        setTimeZoneForTesting("Europe/Berlin");
        ExchangeTest::TearDown();
    }
    ModelContext& context() { return m_container->mainContext(); }

    // Takes a new snapshot on each call, so a preview built after an import sees what that import
    // stored. The source is left untouched, which lets a test read a file once and preview it
    // repeatedly with different choices.
    ImportPreview preview(const ImportSource& source, const ImportChoices& choices = {}) {
        return buildImportPreview(source, takeImportSnapshot(context()), choices);
    }
    // Both steps can throw ImportError: readImportFile for a file that is too large,
    // ImportSource::read for bytes that hold no usable table. Tests of refused files rely on the
    // exception passing through here.
    static ImportSource fixture(const std::string& name) { return ImportSource::read(readImportFile(kFixtures / name)); }

    // The ticked rows as they would be stored.
    std::vector<Row> staged(const ImportPreview& p) {
        std::vector<Row> rows;
        for (const auto& r : p.rows) {
            if (!r.ticked)
                continue;
            // Stays empty for a row without a category. An existing target holds a persistent id,
            // looked up among the context's categories; a created target holds an index into the
            // preview's newCategories, so two rows with the same index share one new category.
            std::string category;
            if (r.category.kind == CategoryTarget::Kind::existing) {
                for (const auto& c : context().categories())
                    if (c->persistentModelID() == r.category.existing)
                        category = c->name();
            } else if (r.category.kind == CategoryTarget::Kind::created) {
                category = "+" + p.newCategories[r.category.created].name;
            }
            // The note is asked of the preview and not of the row, so a staged row has to be read
            // together with the preview it came from.
            rows.push_back({isoDay(r.date), r.cents, category, p.note(r)});
        }
        return rows;
    }

    // The store's expenses, oldest first.
    std::vector<Row> stored() {
        std::vector<Row> rows;
        for (const auto& e : context().expenses())
            rows.push_back({isoDay(e->date()), e->cents(), e->category() ? e->category()->name() : "", std::string(e->note())});
        // The context lists expenses newest first, so the reversal gives the oldest first.
        // Expenses with the same date come out in reverse too: of two saved for the same instant,
        // the one inserted later stands first here.
        std::reverse(rows.begin(), rows.end());
        return rows;
    }

    // Saves the records without going through ImportHistory::saveImport. Tests about undo and the
    // last import call that function themselves; this shortcut serves those that look just at the
    // resulting expenses. The fixed date keeps runs repeatable.
    void importAll(const ImportPreview& p) {
        saveImportRecords(context(), makeImportRecords(context(), p, Date(1'700'000'000)));
    }

    std::unique_ptr<ModelContainer> m_container;
};

// One fixture file and what its preview must hold. The defaults describe a plain UTF-8 file with
// nothing left out, so a case spells out just what differs; since the fields are filled by
// position, a case with another encoding must also write out the ones before it.
struct FixtureCase {
    const char* file;
    std::vector<Row> rows;      // the ticked rows, in file order
    // Rows on the other side from spending, such as a refund. They are counted but not ticked, so
    // they do not appear in the expected rows.
    std::size_t incoming = 0;
    std::size_t otherCurrency = 0;
    // Line numbers in the file, not positions among the staged rows. Failed lines were staged with
    // a problem; skipped lines, such as a preamble or a totals line, did not become rows.
    std::vector<std::size_t> failedLines = {};
    std::vector<std::size_t> skippedLines = {};
    const char* encoding = "UTF-8";
};

} // namespace

TEST_F(ImportTest, EachFixtureStagesExactlyTheRowsItHolds) {
    const std::vector<FixtureCase> cases = {
        {"bom.csv", {{"2024-03-07", 1250, "", "Café"}}},
        {"crlf.csv", {{"2024-03-07", 1250, "", "Bread"}, {"2024-03-08", 320, "", "Milk"}}},
        {"quoted_linebreak.csv",
         {{"2024-03-07", 400, "", "two\nlines, and \"quotes\""}, {"2024-03-08", 100, "", "after"}}},
        {"cp1251.csv",
         {{"2024-03-07", 1250, "Food", "Хлеб и молоко"}, {"2024-03-08", 300, "Transport", "Проезд в метро"}},
         0, 0, {}, {}, "windows-1251"},
        {"utf16.csv", {{"2024-03-07", 500, "", "Tea"}}, 0, 0, {}, {}, "UTF-16LE"},
        {"preamble_totals.csv", {{"2024-03-01", 80000, "", "Rent"}, {"2024-03-03", 4510, "", "Shop"}}, 1, 0, {}, {1, 2, 9}},
        {"semicolon_decimal_comma.csv", {{"2024-03-07", 123456, "", "Laptop"}, {"2024-03-08", 750, "", "Coffee"}}},
        {"debit_credit.csv", {{"2024-03-01", 4510, "", "Groceries"}, {"2024-03-03", 6000, "", "Fuel"}}, 1},
        {"trailing_minus.csv", {{"2024-03-07", 1250, "", "Taxi"}, {"2024-03-08", 300, "", "Bus"}}, 1},
        {"parentheses.csv", {{"2024-03-07", 1250, "", "Lunch"}, {"2024-03-08", 300, "", "Snack"}}, 1},
        {"nbsp_groups.csv", {{"2024-03-07", 123450, "", "TV"}, {"2024-03-08", 200000, "", "Sofa"}}},
        {"ambiguous_dates.csv", {{"2024-01-02", 500, "", "A"}, {"2024-03-04", 600, "", "B"}}},
        {"feb29_common_year.csv", {{"2023-02-28", 500, "", "ok"}}, 0, 0, {3}},
        {"russian_genitive.csv", {{"2024-05-12", 45000, "", "Обед"}, {"2024-03-01", 12000, "", "Кофе"}}},
        {"three_fraction_digits.csv", {{"2024-03-08", 150, "", "ok"}}, 0, 0, {2}},
        {"usd_rows.csv", {{"2024-03-07", 1250, "", "a"}}, 0, 2},
        {"homebank.csv",
         {{"2024-03-15", 4510, "+Groceries", "Supermarket — weekly"},
          {"2024-03-16", 1200, "+Movies", "Cinema"},
          {"2024-03-18", 800, "+Groceries", "Market"}},
         1},
        {"homebank_status.csv",
         {{"2024-03-15", 4510, "+Groceries", "Supermarket — weekly"}, {"2024-03-16", 1200, "+Movies", "Cinema"}}},
        {"homebank_all_accounts.csv",
         {{"2024-03-15", 4510, "+Groceries", "Supermarket — weekly"}, {"2024-03-16", 1200, "+Movies", "Cinema"}}},
        {"ragged_row.csv", {{"2024-03-07", 100, "", "a"}, {"2024-03-09", 300, "", "c"}}, 0, 0, {3}},
    };
    for (const auto& c : cases) {
        // Names the file in the message of a failed expectation, which would otherwise point at
        // the same line for the whole table.
        SCOPED_TRACE(c.file);
        const ImportSource source = fixture(c.file);
        EXPECT_EQ(source.encoding, c.encoding);
        const ImportPreview p = preview(source);
        EXPECT_EQ(staged(p), c.rows);
        EXPECT_EQ(p.incoming, c.incoming);
        EXPECT_EQ(p.otherCurrency, c.otherCurrency);
        std::vector<std::size_t> failed, skipped;
        for (const auto& r : p.rows)
            if (r.status == RowStatus::failed)
                failed.push_back(r.line);
        for (const auto& s : p.skippedLines)
            skipped.push_back(s.line);
        EXPECT_EQ(failed, c.failedLines);
        EXPECT_EQ(skipped, c.skippedLines);
        // The preview's own count must agree with the number of ticked rows, as it is kept apart
        // from the list that staged() walks.
        EXPECT_EQ(p.toImport, c.rows.size());
    }
}

TEST_F(ImportTest, FailedRowsSayWhy) {
    const struct {
        const char* file;
        std::size_t line;
        RowProblem problem;
    } cases[] = {
        {"feb29_common_year.csv", 3, RowProblem::badDate},
        {"three_fraction_digits.csv", 2, RowProblem::tooManyFractionDigits},
        {"ragged_row.csv", 3, RowProblem::raggedRow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ImportPreview p = preview(fixture(c.file));
        // Searches by line number because the header, and a preamble if there is one, shift the
        // position in p.rows away from the line in the file.
        const auto row = std::find_if(p.rows.begin(), p.rows.end(), [&](const StagedRow& r) { return r.line == c.line; });
        // An assertion and not an expectation, because the next lines dereference the iterator,
        // which must not be done with end().
        ASSERT_NE(row, p.rows.end());
        EXPECT_EQ(row->problem, c.problem);
        EXPECT_FALSE(row->ticked);
    }
}

TEST_F(ImportTest, AmbiguousDatesAskOnceWithTheLanguagesOrderPreselected) {
    // The cells fit both slash orders, so the file alone cannot settle them: 01/02/2024 is January
    // 2 with the month first and February 1 with the day first. The language merely picks the
    // order offered first, and both stay on the list.
    const ImportSource source = fixture("ambiguous_dates.csv");
    ImportChoices choices;
    choices.languageCode = "en";
    ImportPreview p = preview(source, choices);
    ASSERT_EQ(p.dateFormats.size(), 2u);
    EXPECT_EQ(p.dateFormat, DateFormat::monthDayYearSlashes);
    ASSERT_EQ(p.dateSamples.size(), 2u);
    EXPECT_EQ(p.dateSamples[0].cell, "01/02/2024");

    choices.languageCode = "ru";
    p = preview(source, choices);
    // The same source with another language now reads 01/02/2024 as 2024-02-01. The dates are
    // therefore worked out while building the preview, not while reading the file.
    EXPECT_EQ(p.dateFormat, DateFormat::dayMonthYearSlashes);
    EXPECT_EQ(staged(p), (std::vector<Row>{{"2024-02-01", 500, "", "A"}, {"2024-04-03", 600, "", "B"}}));

    // The user's answer holds whatever the language.
    choices.dateFormat = DateFormat::monthDayYearSlashes;
    // Guards the index on the next line. The language is still "ru" here, so getting January 2
    // back shows that the explicit choice outranks the one derived from the language.
    ASSERT_EQ(staged(preview(source, choices)).size(), 2u);
    EXPECT_EQ(staged(preview(source, choices))[0].day, "2024-01-02");
}

TEST_F(ImportTest, AColumnOfThousandsAsksForTheDecimalMark) {
    // Neither cell tells whether the point groups thousands or starts a fraction. With a comma as
    // the decimal mark, 1.000 is one thousand euros, or 100000 cents; with a point it would be 1
    // euro with three fraction digits.
    const ImportSource source = ImportSource::read(std::string("Date;Amount\n2024-03-07;1.000\n2024-03-08;2.500\n"));
    ImportChoices choices;
    choices.languageCode = "ru";
    ImportPreview p = preview(source, choices);
    EXPECT_TRUE(p.decimalMarkOpen);
    EXPECT_EQ(p.decimalMark, DecimalMark::comma); // read as 1000 and 2500 euros
    EXPECT_EQ(staged(p), (std::vector<Row>{{"2024-03-07", 100000, "", ""}, {"2024-03-08", 250000, "", ""}}));
    // Read with a point, they hold three fraction digits: errors, never rounded.
    choices.decimalMark = DecimalMark::point;
    p = preview(source, choices);
    // The rows remain in the preview with their problem, so they can be shown to the user, but
    // none of them counts towards the import.
    EXPECT_EQ(p.toImport, 0u);
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[1].problem, RowProblem::tooManyFractionDigits);
}

TEST_F(ImportTest, FlippingTheSpendingSideSwapsWhatIsSkipped) {
    const ImportSource source = fixture("trailing_minus.csv");
    ImportChoices choices;
    ImportPreview p = preview(source, choices);
    EXPECT_TRUE(p.spendingNegative);
    // The file has two spending rows and one refund. With the sign turned round, the refund of
    // 100.00 is staged as 10000 cents and the two former expenses are counted as incoming.
    choices.spendingNegative = false;
    p = preview(source, choices);
    EXPECT_EQ(staged(p), (std::vector<Row>{{"2024-03-09", 10000, "", "Refund"}}));
    EXPECT_EQ(p.incoming, 2u);
}

TEST_F(ImportTest, CategoriesMapByNameInEitherLanguageAndNewOnesAreMadeOnce) {
    // Covers a stored category in other capitals, a Russian name for a seeded one, a new name in
    // two spellings, a name that means no category, an empty cell and a second new name. Seven
    // rows thus need just two new categories, Books and Pets.
    const ImportSource source = ImportSource::read(std::string(
        "Date,Amount,Category\n2024-03-01,1.00,FOOD\n2024-03-02,1.00,здоровье\n2024-03-03,1.00,Books\n"
        "2024-03-04,1.00,books\n2024-03-05,1.00,Uncategorized\n2024-03-06,1.00,\n2024-03-07,1.00,Pets\n"));
    ImportPreview p = preview(source);
    const auto rows = staged(p);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].category, "Food");
    EXPECT_EQ(rows[1].category, "Health");
    EXPECT_EQ(rows[2].category, "+Books");
    EXPECT_EQ(rows[3].category, "+Books");
    EXPECT_EQ(rows[4].category, "");
    EXPECT_EQ(rows[5].category, "");
    ASSERT_EQ(p.newCategories.size(), 2u);
    EXPECT_EQ(p.newCategories[0].emoji, "\U0001F4E6");
    // Two categories made by one import must be told apart by colour, so the second cannot simply
    // repeat the first one's.
    EXPECT_NE(p.newCategories[0].colorHex, p.newCategories[1].colorHex);

    // The user sends "Pets" to no category and renames the new "Books".
    ImportChoices choices;
    // Choices are keyed by the category text in the file. The last field is the new name; left
    // empty, as further down, it keeps the name from the file.
    choices.categories["Pets"] = {CategoryTarget::Kind::none, 0, ""};
    choices.categories["Books"] = {CategoryTarget::Kind::created, 0, "Reading"};
    p = preview(source, choices);
    ASSERT_EQ(staged(p).size(), 7u);
    EXPECT_EQ(staged(p)[6].category, "");
    EXPECT_EQ(staged(p)[2].category, "+Reading");
    // With Pets sent to no category, one new category is left. The count also shows that the
    // choice made for "Books" covers the row spelled "books", which would otherwise need a second
    // one.
    EXPECT_EQ(p.newCategories.size(), 1u);

    // Renamed to a stored category's name, whatever its case, the rows go to that category and
    // no second "Food" is made; asked for under its own name, a new one is made beside it.
    choices.categories["Books"] = {CategoryTarget::Kind::created, 0, "  fOOD "};
    choices.categories["FOOD"] = {CategoryTarget::Kind::created, 0, ""};
    p = preview(source, choices);
    EXPECT_EQ(staged(p)[2].category, "Food");
    EXPECT_EQ(staged(p)[0].category, "+FOOD");
    // The one new category is "+FOOD". The renamed Books rows went to the stored category and so
    // add nothing to this list.
    EXPECT_EQ(p.newCategories.size(), 1u);
}

TEST_F(ImportTest, BadFilesAreRefusedWithOneReasonEach) {
    const struct {
        const char* file;
        ImportError::Kind kind;
    } cases[] = {
        {"empty.csv", ImportError::Kind::empty},
        {"binary.csv", ImportError::Kind::binary},
        {"header_only.csv", ImportError::Kind::headerOnly},
        {"no_date_column.csv", ImportError::Kind::noDateColumn},
        {"no_amount_column.csv", ImportError::Kind::noAmountColumn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Written as try and catch instead of EXPECT_THROW so that the kind and the wording of the
        // caught error can be checked. The ADD_FAILURE line reports a file that was read without
        // an error.
        try {
            (void)fixture(c.file);
            ADD_FAILURE() << "read";
        } catch (const ImportError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_FALSE(error.description().empty());
        }
    }
    // Blank lines alone are an empty file.
    EXPECT_THROW((void)ImportSource::read(std::string("\n\r\n\n")), ImportError);
}

TEST_F(ImportTest, AFileOver256MegabytesIsRefusedBeforeItIsRead) {
    const fs::path big = m_tmp / "big.csv";
    {
        std::ofstream out(big, std::ios::binary);
        out << "Date,Amount\n";
    }
    // One byte above the limit is the smallest size that has to be refused.
    fs::resize_file(big, maximumImportBytes + 1); // sparse: nothing is written
    try {
        (void)readImportFile(big);
        ADD_FAILURE() << "read";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.kind(), ImportError::Kind::tooLarge);
        EXPECT_EQ(error.description(), "The file is larger than 256 MB and cannot be imported.");
    }
}

TEST_F(ImportTest, ErrorsAreWordedInTheInterfaceLanguage) {
    setLanguage("ru");
    EXPECT_NE(ImportError(ImportError::Kind::empty).description(), "The file is empty.");
}

TEST_F(ImportTest, AnotherEncodingReadsTheBytesAgain) {
    const auto bytes = readImportFile(kFixtures / "cp1251.csv");
    // An encoding given by the caller replaces detection, which is why encodingDetected must be
    // false. KOI8-R assigns characters to these bytes too, so the read succeeds, but the header
    // comes out as different letters.
    const ImportSource koi = ImportSource::read(bytes, std::string("KOI8-R"));
    EXPECT_EQ(koi.encoding, "KOI8-R");
    EXPECT_FALSE(koi.encodingDetected);
    EXPECT_NE(koi.header[0], "Дата");
    // In UTF-8 a lead byte must be followed by continuation bytes. The Cyrillic letters of
    // windows-1251 do not form such sequences, so the read fails instead of returning replacement
    // characters.
    EXPECT_THROW((void)ImportSource::read(bytes, std::string("UTF-8")), ImportError);
}

TEST_F(ImportTest, OwnExportRoundTripsInBothLanguagesAndAnyTimeZone) {
    // Two zones on either side of UTC and two languages give four passes. Each starts from a new
    // store, so nothing imported in one pass can count as a duplicate in the next.
    for (const char* zone : {"Europe/Berlin", "America/Sao_Paulo"}) {
        for (const char* language : {"en", "ru"}) {
            SCOPED_TRACE(std::string(zone) + " " + language);
            setTimeZoneForTesting(zone);
            setLanguage(language);
            m_container = ModelContainer::openInMemory();
            seedIfNeeded(context());
            // This reference belongs to the container opened just above, so it has to be taken
            // again in each pass.
            const auto& cats = context().categories();
            const auto add = [&](std::int64_t cents, double seconds, std::string note, CategoryRef category) {
                context().insert(makeExpense(double(cents) / 100.0, Date(seconds), note, std::move(category), Date(0)));
            };
            // Zero and negative amounts, a lone CR and a semicolon, a quote, a comma, a line
            // feed; a late-evening time that another zone would move to the next day.
            add(1250, 1709820309.0, "plain", cats[0]);
            add(-300, 1709820309.0 - 86400, "refund; \"quoted\", with comma", cats[1]);
            add(0, 1709820309.0 - 2 * 86400, "line\nfeed", nullptr);
            // The instant is 22:36:40 UTC on March 7, which is 23:36:40 the same day in Berlin.
            // Reading or writing it in a zone a little further east would shift the row to March
            // 8.
            add(99, 1709851000.0, "late\revening", cats[2]);
            context().save();
            const std::vector<Row> before = stored();
            const std::string csv = CSVExport::text(context().expenses());

            // Works on a copy of the handles, because remove() changes the context's own list
            // while the loop is running. The store must be emptied before the preview, or the
            // exported rows would be found again as duplicates and left unticked.
            for (const auto& e : std::vector<ExpenseRef>(context().expenses().begin(), context().expenses().end()))
                context().remove(e);
            context().save();

            const ImportPreview p = preview(ImportSource::read(csv));
            // The export must be recognised as the program's own layout in both languages, not
            // merely read as some table with fitting columns.
            EXPECT_EQ(p.layout, ImportLayout::purslet);
            importAll(p);
            EXPECT_EQ(stored(), before);
            // Still the eight seeded categories: the names in the export were matched to the
            // stored ones and no copies were made.
            EXPECT_EQ(context().categories().size(), 8u);
        }
    }
}

TEST_F(ImportTest, OlderExportsKeepALoneCarriageReturnInTheNote) {
    // The carriage return stands unquoted inside the note while the rows end in line feeds.
    // Treating it as a row end would cut the note after "a" and leave a broken row behind it.
    const ImportSource source =
        ImportSource::read(std::string("Date,Amount,Currency,Category,Note\n2024-03-07,1.00,EUR,Food,a\rb;c\n"));
    EXPECT_EQ(staged(preview(source)), (std::vector<Row>{{"2024-03-07", 100, "Food", "a\rb;c"}}));
}

TEST_F(ImportTest, ReimportingTheSameFileAddsNothing) {
    const ImportSource source = fixture("homebank.csv");
    importAll(preview(source));
    const std::size_t count = context().expenses().size();
    ASSERT_EQ(count, 3u);
    const ImportPreview again = preview(source);
    // The three expenses stored by the first import turn up as duplicates and are not ticked.
    // Their categories are stored by now, so the second preview has no new ones to offer either.
    EXPECT_EQ(again.toImport, 0u);
    EXPECT_EQ(again.duplicates, 3u);
    EXPECT_TRUE(again.newCategories.empty());
    // Importing a preview with nothing ticked must work and leave the store unchanged.
    importAll(again);
    EXPECT_EQ(context().expenses().size(), count);
}

TEST_F(ImportTest, TwoEqualRowsAgainstOneStoredImportOne) {
    // The stored expense carries a time, 15:05:09 in Berlin, while the file rows have just the
    // day. The match must therefore go by local day and not by instant.
    context().insert(makeExpense(5.0, Date(1709820309.0), "Coffee", context().categories()[0], Date(0)));
    context().save();
    const ImportSource source = ImportSource::read(
        std::string("Date,Amount,Category,Note\n2024-03-07,5.00,Food,  coffee \n2024-03-07,5.00,Food,Coffee\n"));
    const ImportPreview p = preview(source);
    // A stored expense accounts for one file row and is then used up. The first row takes the
    // match although its note differs in case and surrounding spaces; the second has no partner
    // left and is imported.
    EXPECT_EQ(p.duplicates, 1u);
    EXPECT_EQ(p.toImport, 1u);
    EXPECT_EQ(p.rows[0].status, RowStatus::duplicate);
    EXPECT_FALSE(p.rows[0].ticked);
    EXPECT_TRUE(p.rows[1].ticked);
}

// Stored rows are found again whether the file's days lie close together or centuries apart, and
// rows on days before, between and after the stored ones stay new.
TEST_F(ImportTest, StoredRowsAreFoundHoweverFarApartTheFilesDaysAre) {
    const struct {
        const char* name;
        std::vector<const char*> stored; // imported first
        std::vector<const char*> fresh;  // in the second file beside them
    } cases[] = {
        {"a week", {"2024-03-07", "2024-03-09", "2024-03-09"}, {"2024-03-01", "2024-03-08", "2024-03-20"}},
        {"two centuries", {"1905-03-01", "2024-03-07", "2095-12-31"}, {"1900-01-02", "2050-06-15", "2099-12-30"}},
        {"one day", {"2024-03-07"}, {"2024-03-06", "2024-03-08"}},
        {"stored at both ends", {"2024-03-01", "2024-03-31"}, {"2024-03-15"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : std::vector<ExpenseRef>(context().expenses().begin(), context().expenses().end()))
            context().remove(e);
        context().save();
        // Both texts start with the same header. The second gets the stored rows first and the
        // fresh ones after them, so a row's index alone tells which status to expect.
        std::string first = "Date,Amount,Note\n", second = first;
        int n = 0;
        for (const char* day : c.stored) {
            // The counter makes the amount and the note unique: the first row is 1.10 with "row
            // 0", the next 1.11 with "row 1". The repeated 2024-03-09 thus gives two different
            // expenses on one day. The counter runs on into the fresh rows, so they differ from
            // the stored ones in more than the day.
            first += std::string(day) + ",1." + std::to_string(10 + n) + ",row " + std::to_string(n) + "\n";
            second += std::string(day) + ",1." + std::to_string(10 + n) + ",row " + std::to_string(n) + "\n";
            ++n;
        }
        importAll(preview(ImportSource::read(first)));
        ASSERT_EQ(context().expenses().size(), c.stored.size());
        for (const char* day : c.fresh) {
            second += std::string(day) + ",1." + std::to_string(10 + n) + ",row " + std::to_string(n) + "\n";
            ++n;
        }
        const ImportPreview p = preview(ImportSource::read(second));
        ASSERT_EQ(p.rows.size(), c.stored.size() + c.fresh.size());
        for (std::size_t i = 0; i < p.rows.size(); ++i)
            EXPECT_EQ(p.rows[i].status, i < c.stored.size() ? RowStatus::duplicate : RowStatus::ready) << p.note(p.rows[i]);
        EXPECT_EQ(p.toImport, c.fresh.size());
    }
}

TEST_F(ImportTest, ATickTurnedOverByTheUserStays) {
    const ImportSource source = fixture("crlf.csv");
    ImportChoices choices;
    // The set holds record numbers taken from an earlier preview and inverts the tick a row would
    // get by default. The first row starts out ticked, so it ends up unticked, and one of the two
    // rows remains.
    choices.toggled.insert(preview(source).rows[0].record);
    const ImportPreview p = preview(source, choices);
    EXPECT_FALSE(p.rows[0].ticked);
    EXPECT_EQ(p.toImport, 1u);
}

TEST_F(ImportTest, FilesWrittenByPythonsCsvModuleReadInEveryDialect) {
    // The script writes its files into m_tmp, and the loop below reads whatever lies there.
    // Nothing else may be put into that folder in this test.
    const auto [status, output] = runChecker("write_csv_dialects.py", m_tmp);
    ASSERT_EQ(status, 0) << output;
    const std::vector<Row> expected = {
        {"2024-03-07", 1250, "Food", "He said \"hi\", twice"},
        {"2024-03-08", 300, "Transport", "line one\nline two"},
        {"2024-03-09", 725, "+Books", "tab\there; semicolon"},
        {"2024-03-10", 100, "", ""},
    };
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_tmp)) {
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(staged(preview(ImportSource::read(readImportFile(entry.path())))), expected);
        ++files;
    }
    // Without this count the test would pass on an empty folder, since the loop would then check
    // nothing.
    EXPECT_EQ(files, 3u);
}

TEST(ImportAmounts, CellsReadAsWholeCents) {
    // The sign may be a leading hyphen or U+2212, a trailing minus, or parentheses, so
    // "(1,234.56)" gives -123456, and the two minuses of "--5" cancel out. A group mark must
    // separate full groups, which makes "1,5" invalid with a point as the decimal mark. Fifteen
    // nines are still read, as 99999999999999900 cents; sixteen are too large, though their cents
    // would fit into 64 bits.
    const struct {
        // The cell with U+2212 is written as two adjacent literals because a hex escape takes in
        // the hex digits that follow it: joined together, the last escape would swallow the 3 of
        // "3.00".
        const char* cell;
        DecimalMark mark;
        AmountCell::Status status;
        std::int64_t cents;
        // Stays empty for a cell without a currency and also for the euro, as "EUR 7" shows. Just
        // another currency is named, such as USD for a dollar sign.
        const char* currency;
    } cases[] = {
        {"12.50", DecimalMark::point, AmountCell::Status::ok, 1250, ""},
        {"-12,5", DecimalMark::comma, AmountCell::Status::ok, -1250, ""},
        {"12,50-", DecimalMark::comma, AmountCell::Status::ok, -1250, ""},
        {"\xE2\x88\x92" "3.00", DecimalMark::point, AmountCell::Status::ok, -300, ""},
        {"(1,234.56)", DecimalMark::point, AmountCell::Status::ok, -123456, ""},
        {"1'234.56", DecimalMark::point, AmountCell::Status::ok, 123456, ""},
        {"1.234.567,89 €", DecimalMark::comma, AmountCell::Status::ok, 123456789, ""},
        {"EUR 7", DecimalMark::point, AmountCell::Status::ok, 700, ""},
        {"$5.00", DecimalMark::point, AmountCell::Status::ok, 500, "USD"},
        {"5,00 руб", DecimalMark::comma, AmountCell::Status::ok, 500, "RUB"},
        {"12.345", DecimalMark::point, AmountCell::Status::tooManyDigits, 0, ""},
        {"1.2.3", DecimalMark::point, AmountCell::Status::invalid, 0, ""},
        {"12,34,5", DecimalMark::point, AmountCell::Status::invalid, 0, ""},
        {"abc", DecimalMark::point, AmountCell::Status::invalid, 0, ""},
        {"  ", DecimalMark::point, AmountCell::Status::empty, 0, ""},
        {"9999999999999999", DecimalMark::point, AmountCell::Status::tooLarge, 0, ""},
        // Plain cells of digits, a minus and the mark, at their edges.
        {"0", DecimalMark::point, AmountCell::Status::ok, 0, ""},
        {"-0,05", DecimalMark::comma, AmountCell::Status::ok, -5, ""},
        {"007", DecimalMark::comma, AmountCell::Status::ok, 700, ""},
        {"12.", DecimalMark::point, AmountCell::Status::ok, 1200, ""},
        {"999999999999999", DecimalMark::point, AmountCell::Status::ok, 99999999999999900, ""},
        {"1,5", DecimalMark::point, AmountCell::Status::invalid, 0, ""},
        {"-12,345", DecimalMark::comma, AmountCell::Status::tooManyDigits, 0, ""},
        {"-", DecimalMark::point, AmountCell::Status::invalid, 0, ""},
        {"--5", DecimalMark::point, AmountCell::Status::ok, 500, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        const AmountCell cell = parseAmountCell(c.cell, c.mark);
        EXPECT_EQ(cell.status, c.status);
        // The cents are compared just for cells that were read; for the other statuses the zero in
        // the table is a filler and not an expected value.
        if (c.status == AmountCell::Status::ok) {
            EXPECT_EQ(cell.cents, c.cents);
        }
        EXPECT_EQ(cell.currency, c.currency);
    }
}

TEST(ImportDates, EachFormatReadsItsOwnCellsOnly) {
    // Two-digit years turn at 70: 69 is read as 2069 and 70 as 1970. ISO dates need their zeros,
    // so "2024-3-7" is refused. A date that does not exist, such as 29.02.2023, is refused as well
    // and not moved to a neighbouring day.
    const struct {
        const char* cell;
        DateFormat format;
        int year, month, day; // 0: not read
    } cases[] = {
        {"2024-03-07", DateFormat::iso, 2024, 3, 7},
        {"2024-03-07T23:30:00+02:00", DateFormat::iso, 2024, 3, 7},
        {"07.03.24", DateFormat::dayMonthYearDots, 2024, 3, 7},
        {"07.03.69", DateFormat::dayMonthYearDots, 2069, 3, 7},
        {"07.03.70", DateFormat::dayMonthYearDots, 1970, 3, 7},
        {"7/3/2024", DateFormat::dayMonthYearSlashes, 2024, 3, 7},
        {"3/7/2024", DateFormat::monthDayYearSlashes, 2024, 3, 7},
        {"20240307", DateFormat::compact, 2024, 3, 7},
        {"Thu, 7 Mar 2024", DateFormat::dayMonthNameYear, 2024, 3, 7},
        {"7-Mar-2024", DateFormat::dayMonthNameYear, 2024, 3, 7},
        {"12 МАЯ 2024", DateFormat::dayMonthNameYear, 2024, 5, 12},
        {"пт, 1 марта 2024 г.", DateFormat::dayMonthNameYear, 2024, 3, 1},
        {"March 7, 2024", DateFormat::monthNameDayYear, 2024, 3, 7},
        {"29.02.2023", DateFormat::dayMonthYearDots, 0, 0, 0},
        {"2024-3-7", DateFormat::iso, 0, 0, 0},
        {"13/13/2024", DateFormat::monthDayYearSlashes, 0, 0, 0},
        {"07.03.2024", DateFormat::dayMonthYearSlashes, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        const auto parsed = parseDate(c.cell, c.format);
        // A year of 0 in the table means that the cell must not be read. The assertion stops the
        // test on a mismatch between that and the parsed result.
        ASSERT_EQ(parsed.has_value(), c.year != 0);
        if (parsed) {
            EXPECT_EQ(parsed->year, c.year);
            EXPECT_EQ(parsed->month, c.month);
            EXPECT_EQ(parsed->day, c.day);
        }
    }
}

TEST(ImportDates, ADayIsNoonLocalAndADateTimeKeepsItsTime) {
    // This test does not use the fixture class, so it sets the zone itself and puts it back at the
    // end for the tests that follow.
    setTimeZoneForTesting("America/Sao_Paulo");
    LocalDates dates;
    // Noon keeps a date without a time well away from both midnights, so a shift of a few hours
    // does not change its day.
    const auto noon = dates.instant(*parseDate("2024-03-07", DateFormat::iso));
    EXPECT_EQ(noon->seconds, 1709823600.0); // 12:00 at UTC-3
    const auto withOffset = dates.instant(*parseDate("2024-03-07T23:30:00+02:00", DateFormat::iso));
    // The written offset wins over the local zone: 23:30 at UTC+2 is 21:30 UTC. The next cell has
    // no offset and is taken as local time, so 08:15 at UTC-3 becomes 11:15 UTC.
    EXPECT_EQ(withOffset->seconds, 1709847000.0);
    const auto local = dates.instant(*parseDate("2024-03-07 08:15", DateFormat::iso));
    EXPECT_EQ(local->seconds, 1709810100.0);
    setTimeZoneForTesting("Europe/Berlin");
}

// Noons are remembered per day: a day read again, inside the usual years or far outside them,
// and the day whose noon is the epoch itself, give the instant they gave the first time.
TEST(ImportDates, ADayReadAgainIsTheSameInstant) {
    const struct {
        const char* zone;
        const char* day;
        // The first case expects exactly 0.0, a real instant that must not be taken for a missing
        // entry. The years 1850 and 2150 stand for days far outside the usual range.
        double seconds;
    } cases[] = {
        {"Pacific/Auckland", "1970-01-01", 0.0}, // NZST (+12): noon is 00:00 UTC
        {"America/Sao_Paulo", "2024-03-07", 1709823600.0},
        {"UTC", "1850-06-01", -3773736000.0},
        {"UTC", "2150-01-01", 5680324800.0},
    };
    for (const auto& c : cases) {
        setTimeZoneForTesting(c.zone);
        LocalDates dates;
        const ParsedDate day = *parseDate(c.day, DateFormat::iso);
        // The second pass asks the same LocalDates object again, so a remembered noon has to equal
        // the one first worked out.
        for (int reading = 0; reading < 2; ++reading) {
            const auto noon = dates.instant(day);
            ASSERT_TRUE(noon) << c.day;
            EXPECT_EQ(noon->seconds, c.seconds) << c.zone << " " << c.day << " reading " << reading;
        }
    }
    setTimeZoneForTesting("Europe/Berlin");
}

TEST_F(ImportTest, UndoRemovesExactlyTheImportEditedOrNotAndTheCategoriesOnlyItUses) {
    // An expense that does not belong to the import, in a seeded category. It must survive the
    // undo at the end.
    context().insert(makeExpense(9.0, Date(1709820309.0), "mine", context().categories()[0], Date(0)));
    context().save();
    EXPECT_FALSE(ImportHistory::lastImport(context()));

    const ImportPreview p = preview(fixture("homebank.csv")); // Groceries (twice) and Movies, both new
    const ImportedRecords records = makeImportRecords(context(), p, Date(1'700'000'000));
    ImportHistory::saveImport(context(), records, Date(1'710'000'000));
    ASSERT_EQ(context().expenses().size(), 4u);
    ASSERT_EQ(context().categories().size(), 10u);

    const auto last = ImportHistory::lastImport(context());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->expenseCount, 3);
    EXPECT_EQ(last->importedAt, Date(1'710'000'000));

    // An imported expense edited since goes too; a category the user gave one of their own
    // expenses stays.
    records.expenses[0]->setNote("edited");
    records.expenses[0]->setAmount(1.0);
    CategoryRef movies;
    for (const auto& c : context().categories())
        if (c->name() == "Movies")
            movies = c;
    ASSERT_TRUE(movies);
    context().insert(makeExpense(4.0, Date(1709820309.0), "popcorn", movies, Date(0)));
    context().save();

    // The plan is worked out first and then carried out. Groceries is listed because no expense
    // outside the import uses it; Movies is left out on account of the popcorn expense.
    const auto plan = ImportHistory::planUndo(context(), last->id);
    EXPECT_EQ(plan.expenses.size(), 3u);
    ASSERT_EQ(plan.categories.size(), 1u);
    EXPECT_EQ(plan.categories[0]->name(), "Groceries");
    ImportHistory::undo(context(), plan);

    EXPECT_EQ(stored(), (std::vector<Row>{{"2024-03-07", 400, "Movies", "popcorn"}, {"2024-03-07", 900, "Food", "mine"}}));
    // Ten categories less Groceries. Movies stays with the user's expense, next to the eight
    // seeded ones.
    EXPECT_EQ(context().categories().size(), 9u);
    EXPECT_FALSE(ImportHistory::lastImport(context()));
}

// An imported expense deleted and made again (the Undo of its deletion, under a new identity)
// is still the import's: undoing the import removes it too. The user's own expense stays theirs,
// and an import undone in between is not brought back by it.
TEST_F(ImportTest, AnImportedExpenseDeletedAndMadeAgainStaysTheImports) {
    // The cases are one imported expense deleted, the whole import deleted, one deleted with the
    // import undone before it is made again, and the user's own expense deleted.
    enum class Deleted { one, everyImported, oneThenImportUndone, theUsersOwn };
    for (const Deleted deleted : {Deleted::one, Deleted::everyImported, Deleted::oneThenImportUndone, Deleted::theUsersOwn}) {
        SCOPED_TRACE(static_cast<int>(deleted));
        m_container = ModelContainer::openInMemory();
        seedIfNeeded(context());
        const ExpenseRef mine = makeExpense(9.0, Date(1709820309.0), "mine", context().categories()[0], Date(0));
        context().insert(mine);
        context().save();
        const ImportedRecords records = makeImportRecords(context(), preview(fixture("homebank.csv")), Date(0));
        ImportHistory::saveImport(context(), records, Date(1'710'000'000));
        const std::int64_t import = ImportHistory::lastImport(context())->id;

        // These handles keep the removed expenses readable after the save, and the fields for the
        // new expense are copied from them further down.
        std::vector<ExpenseRef> gone;
        if (deleted == Deleted::theUsersOwn)
            gone = {mine};
        else if (deleted == Deleted::everyImported)
            gone = records.expenses;
        else
            gone = {records.expenses[1]};
        // As the list's Undo does: what the expense was, taken before it is deleted.
        std::vector<std::optional<std::int64_t>> tags;
        for (const auto& e : gone) {
            tags.push_back(ImportHistory::importOf(context(), *e));
            context().remove(e);
        }
        context().save();
        // The user's own expense has no import to name; the imported ones name the import just
        // saved.
        EXPECT_EQ(tags.front(), deleted == Deleted::theUsersOwn ? std::nullopt : std::optional(import));
        if (deleted == Deleted::everyImported) {
            EXPECT_FALSE(ImportHistory::lastImport(context())) << "nothing of it left to undo";
        }
        if (deleted == Deleted::oneThenImportUndone)
            ImportHistory::undo(context(), ImportHistory::planUndo(context(), import));

        const ExpenseRef& original = gone.front();
        // Just the first of the deleted expenses is made again, even where the whole import was
        // deleted. One returning expense is enough for the import to be offered again.
        const ExpenseRef again = makeExpense(original->amount(), original->date(), std::string(original->note()),
                                             original->category(), original->createdAt());
        context().insert(again);
        // The link is handed to the save, so the new row and its tie to the import are written
        // together. Without a tag an empty write is passed. Where the import was undone in
        // between, the tag still names it, but the link must not bring it back.
        context().save(tags.front() ? ImportHistory::rejoin(*tags.front(), again) : StoreWrite{});
        EXPECT_NE(again->persistentModelID(), original->persistentModelID()) << "made again, not the same row";
        EXPECT_EQ(ImportHistory::importOf(context(), *again),
                  deleted == Deleted::theUsersOwn || deleted == Deleted::oneThenImportUndone ? std::nullopt
                                                                                           : std::optional(import));

        const auto last = ImportHistory::lastImport(context());
        if (deleted == Deleted::oneThenImportUndone) {
            EXPECT_FALSE(last) << "the import stays undone";
            EXPECT_EQ(stored().size(), 2u) << "the expense made again is the user's now";
            continue;
        }
        ASSERT_TRUE(last);
        EXPECT_EQ(last->id, import);
        // The count tells how many expenses were imported, not how many are left, so it stays 3
        // even when just one of them was made again.
        EXPECT_EQ(last->expenseCount, 3) << "as imported";
        ImportHistory::undo(context(), ImportHistory::planUndo(context(), import));
        EXPECT_EQ(stored(), (std::vector<Row>{{"2024-03-07", 900, "Food", "mine"}})) << "nothing of the import left";
        EXPECT_EQ(context().categories().size(), 8u);
    }
}

TEST_F(ImportTest, DeletingEveryExpenseEndsTheUndoOffer) {
    ImportHistory::saveImport(context(), makeImportRecords(context(), preview(fixture("crlf.csv")), Date(0)), Date(5));
    ASSERT_TRUE(ImportHistory::lastImport(context()));
    for (const auto& e : std::vector<ExpenseRef>(context().expenses().begin(), context().expenses().end()))
        context().remove(e);
    context().save();
    EXPECT_FALSE(ImportHistory::lastImport(context()));
}

TEST_F(ImportTest, AnImportIsKeptInTheStoreFileAndOnlyTheLatestIsOffered) {
    const fs::path file = m_tmp / "store" / "purslet.sqlite";
    {
        auto container = ModelContainer::open(file);
        ModelContext& c = container->mainContext();
        seedIfNeeded(c);
        const auto first = buildImportPreview(fixture("crlf.csv"), takeImportSnapshot(c), {});
        ImportHistory::saveImport(c, makeImportRecords(c, first, Date(0)), Date(10));
        // The second preview takes its own snapshot, which includes the first import. This file
        // has one expense and the first had two, so the count of 1 checked below belongs to the
        // later import.
        const auto second = buildImportPreview(fixture("bom.csv"), takeImportSnapshot(c), {});
        ImportHistory::saveImport(c, makeImportRecords(c, second, Date(0)), Date(20));
    }
    auto container = ModelContainer::open(file);
    const auto last = ImportHistory::lastImport(container->mainContext());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->importedAt, Date(20));
    EXPECT_EQ(last->expenseCount, 1);
}

TEST_F(ImportTest, AFailedSaveLeavesTheStoreAsItWas) {
    const ImportPreview p = preview(fixture("homebank.csv"));
    // Refusing writes makes the save fail after the records exist. The expectations that follow
    // show that the context drops them again: no expenses, no added categories and no pending
    // changes.
    m_container->refuseWritesForTesting(true);
    EXPECT_THROW(ImportHistory::saveImport(context(), makeImportRecords(context(), p, Date(0)), Date(1)), StoreError);
    m_container->refuseWritesForTesting(false);
    EXPECT_TRUE(context().expenses().empty());
    EXPECT_EQ(context().categories().size(), 8u);
    EXPECT_FALSE(context().hasChanges());
    EXPECT_FALSE(ImportHistory::lastImport(context()));
}

TEST_F(ImportTest, UndoKeepsANewCategoryThatABudgetNames) {
    const ImportSource source = ImportSource::read(std::string("Date,Amount,Category\n2024-03-01,1.00,Books\n"));
    const ImportedRecords records = makeImportRecords(context(), preview(source), Date(0));
    ImportHistory::saveImport(context(), records, Date(1));
    ASSERT_EQ(records.categories.size(), 1u);
    // The id exists once the import is saved. It is copied into the callback below, which passes
    // it to the database as a plain number.
    const std::int64_t books = records.categories[0]->persistentModelID();
    // The budget is written in SQL as part of a save, so the context holds no object for it. The
    // plan has to find the reference in the store itself, and keeps the category although no other
    // expense uses it.
    context().save([books](SQLite::Database& db) {
        SQLite::Statement budget(db, "INSERT INTO budgetVersion (category, firstMonth, amountCents, carryOver) "
                                     "VALUES (?, '2024-03', 5000, 0)");
        budget.bind(1, books);
        budget.exec();
    });
    const auto plan = ImportHistory::planUndo(context(), ImportHistory::lastImport(context())->id);
    EXPECT_EQ(plan.expenses.size(), 1u);
    EXPECT_TRUE(plan.categories.empty());
}

// ---- the commit written by a worker on its own connection

namespace {

// Opens a read-only connection of its own, so it counts what is committed to the file and not what
// the context holds in memory. The table name is pasted into the text because SQL parameters
// cannot stand for names.
std::int64_t countRows(const fs::path& store, const std::string& table) {
    SQLite::Database db(store.string(), SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT count(*) FROM \"" + table + "\"").getInt64();
}

// Expenses that name the import they came from.
std::int64_t importedRows(const fs::path& store) {
    SQLite::Database db(store.string(), SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT count(*) FROM expense WHERE import IS NOT NULL").getInt64();
}

StoreAppend::Written writeOnWorker(ImportHistory::AppendJob job, const std::function<void(std::size_t)>& progress) {
    std::optional<StoreAppend::Written> written;
    std::exception_ptr failure;
    // An exception that leaves a thread's function ends the process, so it is caught here, carried
    // over and thrown again on the calling thread. The join comes before either result is read,
    // which also makes it sound for the progress callback to change the caller's locals.
    std::thread([&] {
        try {
            written = ImportHistory::writeAppend(std::move(job), progress);
        } catch (...) {
            failure = std::current_exception();
        }
    }).join();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*written);
}

} // namespace

TEST_F(ImportTest, AnAppendedImportStoresEveryRowWithItsLinksAndUndoes) {
    const fs::path file = m_tmp / "append" / "purslet.sqlite";
    // A store file is needed, since an append is written over a second connection; a store in
    // memory refuses it, as the next test shows.
    m_container = ModelContainer::open(file);
    seedIfNeeded(context());
    context().insert(makeExpense(9.0, Date(1709820309.0), "mine", context().categories()[0], Date(0)));
    context().save();
    const ImportPreview p = preview(fixture("homebank.csv"));
    const std::vector<Row> expected = staged(p);
    ImportedRecords records = makeImportRecords(context(), p, Date(1'700'000'000));
    // The handles are copied before the records are moved into the job, because the test edits one
    // of these expenses after the append.
    const std::vector<ExpenseRef> expenses = records.expenses;
    auto job = ImportHistory::beginAppend(context(), std::move(records), Date(1'710'000'000));
    ASSERT_TRUE(job);
    // The context's writes are leased from here until the result is adopted, so the worker has the
    // file to itself in the meantime.
    EXPECT_TRUE(context().writesLeased());
    std::size_t reported = 0;
    StoreAppend::Written written = writeOnWorker(std::move(*job), [&](std::size_t n) { reported = n; });
    EXPECT_EQ(reported, 5u) << "two new categories and three expenses";
    // Adoption goes in steps and returns false while work is left, so it is repeated until it
    // reports the end. It runs on the test's thread, after the worker has finished.
    while (!StoreAppend::adopt(context(), written, 1)) {
    }
    EXPECT_FALSE(context().writesLeased());
    EXPECT_FALSE(context().hasChanges());

    std::vector<Row> rows = stored();
    ASSERT_EQ(rows.size(), 4u);
    // Compares just the number of rows, four less the user's own. The loop below looks for the
    // contents, wherever a row stands.
    EXPECT_EQ(std::vector<Row>(rows.begin() + 1, rows.end()).size(), expected.size());
    for (const Row& r : expected) {
        // The expected rows come from the preview, where new categories carry a "+". It is removed
        // from a copy, since the stored names do not have it.
        Row asStored = r;
        if (!asStored.category.empty() && asStored.category[0] == '+')
            asStored.category.erase(0, 1);
        EXPECT_NE(std::find(rows.begin(), rows.end(), asStored), rows.end()) << asStored;
    }
    EXPECT_EQ(countRows(file, "expense"), 4);
    EXPECT_EQ(countRows(file, "import"), 1);
    EXPECT_EQ(importedRows(file), 3);
    EXPECT_EQ(countRows(file, "import_category"), 2);
    const auto last = ImportHistory::lastImport(context());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->expenseCount, 3);

    // Undo finds the appended records, live in the context.
    expenses[0]->setNote("edited");
    context().save();
    ImportHistory::undo(context(), ImportHistory::planUndo(context(), last->id));
    EXPECT_EQ(stored(), (std::vector<Row>{{"2024-03-07", 900, "Food", "mine"}}));
    EXPECT_EQ(context().categories().size(), 8u);
    // Opened again, the store must show the same rows from the file alone, which rules out an undo
    // that changed just the context.
    m_container = ModelContainer::open(file);
    EXPECT_EQ(stored(), (std::vector<Row>{{"2024-03-07", 900, "Food", "mine"}}));
    EXPECT_EQ(countRows(file, "import_category"), 0);
}

// Where the store cannot take an append nothing is touched (the caller saves instead); a write
// given up or failing on the worker leaves the file and the context exactly as they were.
TEST_F(ImportTest, ARefusedOrCancelledAppendChangesNothing) {
    {
        const ImportedRecords records = makeImportRecords(context(), preview(fixture("homebank.csv")), Date(0));
        EXPECT_FALSE(ImportHistory::beginAppend(context(), records, Date(1))) << "in memory";
        // An empty id shows that the refused call left the records unsaved, so the caller can
        // still save them the ordinary way.
        EXPECT_EQ(records.expenses[0]->persistentModelID(), PersistentID{});
    }
    const fs::path file = m_tmp / "refused" / "purslet.sqlite";
    m_container = ModelContainer::open(file);
    seedIfNeeded(context());
    context().save();
    const ImportPreview p = preview(fixture("homebank.csv"));
    context().insert(makeExpense(9.0, Date(1709820309.0), "unsaved", nullptr, Date(0)));
    EXPECT_FALSE(ImportHistory::beginAppend(context(), makeImportRecords(context(), p, Date(0)), Date(1)))
        << "unsaved changes";
    // Drops the unsaved expense. It would otherwise make the appends in the loop below refuse to
    // start as well.
    context().rollback();

    // The import writes five records, two categories and three expenses. Cancelling at 1 stops it
    // right at the start, cancelling at 5 when the last record is already written.
    for (const std::size_t cancelAt : {std::size_t(1), std::size_t(5)}) {
        SCOPED_TRACE(cancelAt);
        context().save(); // checkpoint-free: the bytes compared are the committed state
        const std::string bytes = readFile(file);
        const std::vector<Row> before = stored();
        const std::size_t categories = context().categories().size();
        auto job = ImportHistory::beginAppend(context(), makeImportRecords(context(), p, Date(0)), Date(1));
        ASSERT_TRUE(job);
        EXPECT_THROW((void)writeOnWorker(std::move(*job),
                                         [&](std::size_t n) {
                                             // The exception starts inside the progress callback
                                             // on the worker and reaches the test through
                                             // writeOnWorker. It must end the lease as well, or
                                             // later saves would stay blocked.
                                             if (n >= cancelAt)
                                                 throw std::runtime_error("cancelled");
                                         }),
                     std::runtime_error);
        EXPECT_FALSE(context().writesLeased());
        EXPECT_EQ(readFile(file), bytes);
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(context().categories().size(), categories);
        EXPECT_FALSE(ImportHistory::lastImport(context()));
        EXPECT_EQ(importedRows(file), 0);
    }
    // Saves work again.
    context().insert(makeExpense(2.0, Date(1709820309.0), "later", nullptr, Date(0)));
    // trySave returns the failure, if there is one, so a false result means that the save went
    // through.
    EXPECT_FALSE(context().trySave());
}

TEST(RememberedMappings, AMappingIsOfferedForTheSameHeaderOnlyWhileItFits) {
    ColumnMapping debitCredit;
    debitCredit.date = 0;
    debitCredit.amountKind = ColumnMapping::AmountKind::debitCredit;
    debitCredit.debit = 2;
    debitCredit.credit = 3;
    // Category and note columns are optional in this mapping type: the second mapping below leaves
    // them out, and a note may be joined from several columns.
    debitCredit.category = 4;
    debitCredit.note = {1, 5};
    ColumnMapping single;
    single.date = 1;
    single.amount = 0;

    RememberedMappings kept;
    // The key is the header's cells joined by the unit separator 0x1F, a character that is not
    // expected inside a cell, so different headers do not run together into one key.
    kept.remember("When\x1FWhat\x1FOut\x1FIn\x1FKind\x1FMemo", debitCredit);
    kept.remember("Sum\x1F\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0", single);
    // Goes through the saved text instead of asking the first object, so writing and parsing are
    // tested along with the lookup.
    const RememberedMappings read = RememberedMappings::parse(kept.text());
    EXPECT_EQ(read.find("When\x1FWhat\x1FOut\x1FIn\x1FKind\x1FMemo", 6), debitCredit);
    EXPECT_EQ(read.find("Sum\x1F\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0", 2), single);
    EXPECT_EQ(read.find("When\x1FWhat", 6), std::nullopt) << "another header";
    // The second argument is the number of columns in the file. The mapping uses column 5, counted
    // from 0, so it fits six columns but not five.
    EXPECT_EQ(read.find("When\x1FWhat\x1FOut\x1FIn\x1FKind\x1FMemo", 5), std::nullopt)
        << "a column it names is not in the file";

    // Remembering a header again replaces its mapping; the oldest header goes beyond the capacity.
    RememberedMappings many = read;
    many.remember("Sum\x1F\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0", debitCredit);
    EXPECT_EQ(many.size(), 2u);
    // Two headers are kept already, and capacity - 1 more make one too many. The one to go is the
    // header remembered first; the other was renewed above and stays. Writing the bound as i + 1
    // avoids subtracting from an unsigned value.
    for (std::size_t i = 0; i + 1 < RememberedMappings::capacity; ++i)
        many.remember("h" + std::to_string(i), single);
    EXPECT_EQ(many.size(), RememberedMappings::capacity);
    const RememberedMappings reread = RememberedMappings::parse(many.text());
    EXPECT_EQ(reread.find("When\x1FWhat\x1FOut\x1FIn\x1FKind\x1FMemo", 6), std::nullopt);
    EXPECT_EQ(reread.find("Sum\x1F\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0", 6), debitCredit);

    // A damaged setting forgets what it cannot read and keeps the rest.
    for (const char* text : {"", "{", "{}", "[1, \"x\"]", "[{\"header\": \"a\", \"mapping\": {\"date\": \"0\"}}]",
                             "[{\"header\": \"a\", \"mapping\": {\"date\": 0, \"amountKind\": \"both\"}}]",
                             "[{\"header\": \"a\", \"mapping\": {\"date\": -5, \"amountKind\": \"single\"}}]"})
        EXPECT_EQ(RememberedMappings::parse(text).size(), 0u) << text;
    // The first entry has no mapping and is dropped, while the second is complete and survives.
    // Its columns 1 and 0 equal those of the single-amount mapping above, so the two can be
    // compared directly.
    const auto mixed = RememberedMappings::parse(
        "[{\"header\": \"a\"}, {\"header\": \"b\", \"mapping\": {\"date\": 1, \"amount\": 0, "
        "\"amountKind\": \"single\"}}]");
    EXPECT_EQ(mixed.size(), 1u);
    EXPECT_EQ(mixed.find("b", 2), single);
}
