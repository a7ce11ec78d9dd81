#include "AppEnvironment.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "Platform/Scheduler.h"
#include "Store/ModelContainer.h"
#include "Store/SeedData.h"
#include "Support/Clock.h"
#include "Support/UserSettings.h"
#include "Import/ImportDates.h"
#include "Import/RememberedMappings.h"
#include "Platform/SlicedTask.h"
#include "Views/Import/ImportViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVariant>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace purslet {
namespace {

template <typename Condition> bool processEventsUntil(Condition condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// The import screen on a store file: its commit is written by a worker and adopted here.
class ImportCommitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
        m_settings.setString("appLanguage", "en");
        m_container = ModelContainer::open((m_directory.path() + QStringLiteral("/store.sqlite")).toStdString());
        seedIfNeeded(m_container->mainContext());
        m_environment = std::make_unique<AppEnvironment>(AppEnvironment::Services{
            &m_container->mainContext(), &m_settings, &m_language, &m_scheduler, {}, {}, {}, true});
    }
    void TearDown() override {
        m_environment.reset();
        m_container.reset();
        UserSettings::setStandard(nullptr);
    }
    QString writeFile(const QString& name, const std::string& bytes) {
        const QString path = m_directory.path() + QStringLiteral("/") + name;
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.data(), qint64(bytes.size()));
        return path;
    }
    static bool settled(const ImportViewModel& vm) {
        return vm.phase() != ImportViewModel::Phase::Reading && !vm.busy();
    }
    static bool imported(const ImportViewModel& vm) {
        return vm.phase() != ImportViewModel::Phase::Importing;
    }
    std::string categoryOf(const std::string& note) const {
        for (const auto& e : m_container->mainContext().expenses())
            if (e->note() == note)
                return e->category() ? e->category()->name() : std::string();
        return "(missing)";
    }
    std::set<std::string> notes() const {
        std::set<std::string> result;
        for (const auto& e : m_container->mainContext().expenses())
            result.insert(std::string(e->note()));
        return result;
    }

    QTemporaryDir m_directory;
    UserSettings m_settings{(m_directory.path() + QStringLiteral("/settings.json")).toStdString()};
    LanguageStore m_language{m_settings, {}};
    ManualScheduler m_scheduler;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<AppEnvironment> m_environment;
};

TEST_F(ImportCommitTest, AnImportOnDiskIsWrittenElsewhereListedAndUndone) {
    const QString path = m_directory.path() + QStringLiteral("/bank.csv");
    std::string csv = "Date,Amount,Category,Note\n";
    for (int i = 0; i < 300; ++i)
        csv += "2024-03-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1) + "," +
               std::to_string(i + 1) + ".25,Books,row " + std::to_string(i) + "\n";
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(csv.data(), qint64(csv.size()));
    }
    ImportViewModel vm;
    vm.setEnvironment(m_environment.get());
    vm.openFile(path);
    ASSERT_TRUE(processEventsUntil([&] { return vm.phase() == ImportViewModel::Phase::Ready; }))
        << vm.errorMessage().toStdString();
    ASSERT_EQ(vm.toImport(), 300);
    const std::size_t categories = m_container->mainContext().categories().size();

    std::vector<double> progress;
    QObject::connect(&vm, &ImportViewModel::progressChanged, [&] { progress.push_back(vm.progress()); });
    vm.confirm();
    EXPECT_EQ(vm.phase(), ImportViewModel::Phase::Importing);
    EXPECT_TRUE(m_container->mainContext().expenses().empty()) << "nothing is taken in before the worker commits";
    ASSERT_TRUE(processEventsUntil([&] { return vm.phase() != ImportViewModel::Phase::Importing; }));
    ASSERT_EQ(vm.phase(), ImportViewModel::Phase::Imported) << vm.errorMessage().toStdString();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_EQ(vm.bannerText(), QStringLiteral("Imported 300 expenses"));
    EXPECT_EQ(m_container->mainContext().expenses().size(), 300u);
    EXPECT_TRUE(notes().count("row 0") && notes().count("row 299"));
    EXPECT_EQ(m_container->mainContext().categories().size(), categories + 1) << "Books is made";
    EXPECT_FALSE(m_container->mainContext().writesLeased());

    // Stored in the file, not only in the context.
    {
        auto reopened = ModelContainer::open((m_directory.path() + QStringLiteral("/store.sqlite")).toStdString());
        EXPECT_EQ(reopened->mainContext().expenseCount(), 300u);
    }

    vm.undo();
    EXPECT_TRUE(m_container->mainContext().expenses().empty());
    EXPECT_EQ(m_container->mainContext().categories().size(), categories);
    auto reopened = ModelContainer::open((m_directory.path() + QStringLiteral("/store.sqlite")).toStdString());
    EXPECT_EQ(reopened->mainContext().expenseCount(), 0u);
}

// Cancelled at once after the confirmation, while the records are still being made on a worker
// (or written), the import stores nothing, and the same rows can be imported afterwards.
TEST_F(ImportCommitTest, AnImportCancelledAtOnceStoresNothing) {
    std::string csv = "Date,Amount,Note\n";
    for (int i = 0; i < 2000; ++i)
        csv += "2024-03-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1) + "," +
               std::to_string(i + 1) + ".50,row " + std::to_string(i) + "\n";
    ImportViewModel vm;
    vm.setEnvironment(m_environment.get());
    vm.openFile(writeFile("cancelled.csv", csv));
    ASSERT_TRUE(processEventsUntil([&] { return vm.phase() == ImportViewModel::Phase::Ready; }))
        << vm.errorMessage().toStdString();
    vm.confirm();
    ASSERT_EQ(vm.phase(), ImportViewModel::Phase::Importing);
    vm.cancelImport();
    EXPECT_EQ(vm.phase(), ImportViewModel::Phase::Ready);
    // Whatever the worker was doing has ended and been answered.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(vm.phase(), ImportViewModel::Phase::Ready);
    EXPECT_TRUE(m_container->mainContext().expenses().empty());
    EXPECT_FALSE(m_container->mainContext().writesLeased());
    {
        auto reopened = ModelContainer::open((m_directory.path() + QStringLiteral("/store.sqlite")).toStdString());
        EXPECT_EQ(reopened->mainContext().expenseCount(), 0u);
    }

    vm.confirm();
    ASSERT_TRUE(processEventsUntil([&] { return imported(vm); }));
    ASSERT_EQ(vm.phase(), ImportViewModel::Phase::Imported) << vm.errorMessage().toStdString();
    EXPECT_EQ(m_container->mainContext().expenses().size(), 2000u);
}

TEST_F(ImportCommitTest, OnlyTheLatestEncodingChosenIsShown) {
    // "Дата;Сумма;Описание" and a row in windows-1251.
    const std::string cp1251 = "\xC4\xE0\xF2\xE0;\xD1\xF3\xEC\xEC\xE0;\xCE\xEF\xE8\xF1\xE0\xED\xE8\xE5\n"
                               "07.03.2024;12,50;\xCA\xEE\xF4\xE5 \xE8 \xEF\xE8\xF0\xEE\xE6\xEA\xE8\n"
                               "08.03.2024;310,00;\xCF\xF0\xEE\xE4\xF3\xEA\xF2\xFB \xE2 \xEC\xE0\xE3\xE0\xE7\xE8\xED\xE5\n"
                               "09.03.2024;95,00;\xCE\xE1\xE5\xE4 \xE2 \xF1\xF2\xEE\xEB\xEE\xE2\xEE\xE9\n";
    ImportViewModel vm;
    vm.setEnvironment(m_environment.get());
    vm.openFile(writeFile("cp1251.csv", cp1251));
    ASSERT_TRUE(processEventsUntil([&] { return settled(vm); }));
    ASSERT_EQ(vm.phase(), ImportViewModel::Phase::Ready) << vm.errorMessage().toStdString();
    EXPECT_EQ(vm.encoding(), QStringLiteral("windows-1251"));
    EXPECT_EQ(vm.columns().value(2), QStringLiteral("Описание"));

    // Two choices in a row: the first one's result, whenever it arrives, is not shown.
    const int koi8 = static_cast<int>(vm.encodings().indexOf(QStringLiteral("KOI8-R")));
    const int cp1252 = static_cast<int>(vm.encodings().indexOf(QStringLiteral("windows-1252")));
    vm.chooseEncoding(koi8);
    vm.chooseEncoding(cp1252);
    ASSERT_TRUE(processEventsUntil([&] { return settled(vm); }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(vm.encoding(), QStringLiteral("windows-1252"));
    EXPECT_EQ(vm.columns().value(2), QString::fromUtf8("\xC3\x8E\xC3\xAF\xC3\xA8\xC3\xB1\xC3\xA0\xC3\xAD\xC3\xA8\xC3\xA5"))
        << vm.columns().value(2).toStdString();
}

TEST_F(ImportCommitTest, AMappingUsedForAnImportIsOfferedForTheNextFileWithThatHeader) {
    const std::string header = "Wann;Wer;Ausgabe;Einnahme;Kommentar\n";
    ImportViewModel vm;
    vm.setEnvironment(m_environment.get());
    vm.openFile(writeFile("first.csv", header + "2024-03-07;Bakery;2,50;;Rolls\n2024-03-08;Employer;;900,00;Pay\n"));
    ASSERT_TRUE(processEventsUntil([&] { return settled(vm); }));
    ASSERT_EQ(vm.phase(), ImportViewModel::Phase::Ready) << vm.errorMessage().toStdString();
    EXPECT_FALSE(vm.mappingRemembered());

    using Role = ImportViewModel::ColumnRole;
    const auto map = [&](int column, Role role) {
        vm.setColumnRole(column, static_cast<int>(role));
        EXPECT_EQ(vm.columnRoles().value(column).toInt(), static_cast<int>(role)) << "shown at once";
        ASSERT_TRUE(processEventsUntil([&] { return settled(vm); }));
    };
    map(0, Role::Date);
    map(2, Role::Debit);
    map(3, Role::Credit);
    map(1, Role::Note);
    map(4, Role::Note);
    ASSERT_TRUE(vm.mappingComplete());
    EXPECT_EQ(vm.toImport(), 1);
    EXPECT_EQ(vm.incomingText(), QStringLiteral("1 incoming payments skipped"));
    vm.confirm();
    ASSERT_TRUE(processEventsUntil([&] { return imported(vm); }));
    ASSERT_EQ(vm.phase(), ImportViewModel::Phase::Imported) << vm.errorMessage().toStdString();
    EXPECT_EQ(notes(), std::set<std::string>{"Bakery \xE2\x80\x94 Rolls"});

    // Kept in the settings file, under that header: written a moment after the import.
    const auto inFile = [&] {
        UserSettings reread((m_directory.path() + QStringLiteral("/settings.json")).toStdString());
        return RememberedMappings::parse(reread.string(rememberedMappingsKey).value_or(""));
    };
    ASSERT_TRUE(processEventsUntil([&] { return inFile().size() == 1u; }));
    const auto kept = inFile();
    EXPECT_TRUE(kept.find("Wann\x1FWer\x1F" "Ausgabe\x1F" "Einnahme\x1F" "Kommentar", 5).has_value());

    // The next file with the same header is offered the same columns; another header is not.
    ImportViewModel next;
    next.setEnvironment(m_environment.get());
    next.openFile(writeFile("second.csv", header + "2024-04-01;Kiosk;1,20;;Paper\n"));
    ASSERT_TRUE(processEventsUntil([&] { return settled(next); }));
    ASSERT_EQ(next.phase(), ImportViewModel::Phase::Ready) << next.errorMessage().toStdString();
    EXPECT_TRUE(next.mappingRemembered());
    EXPECT_EQ(next.columnRoles(), vm.columnRoles());
    EXPECT_EQ(next.toImport(), 1);
    next.openFile(writeFile("other.csv", "Wann;Ausgabe\n2024-04-01;1,20\n"));
    ASSERT_TRUE(processEventsUntil([&] { return settled(next); }));
    EXPECT_FALSE(next.mappingRemembered());
}

TEST_F(ImportCommitTest, EachSourceCategoryGoesWhereTheUserSendsIt) {
    ImportViewModel vm;
    vm.setEnvironment(m_environment.get());
    vm.openFile(writeFile("categories.csv", "Date,Amount,Category,Note\n2024-03-01,1.00,Lebensmittel,a\n"
                                            "2024-03-02,2.00,Books,b\n2024-03-03,3.00,Pets,c\n"
                                            "2024-03-04,4.00,Food,d\n"));
    ASSERT_TRUE(processEventsUntil([&] { return settled(vm); }));
    ASSERT_EQ(vm.phase(), ImportViewModel::Phase::Ready) << vm.errorMessage().toStdString();
    const QVariantList mappings = vm.categoryMappings();
    ASSERT_EQ(mappings.size(), 4);
    const auto entry = [&](int i) { return vm.categoryMappings().value(i).toMap(); };
    EXPECT_EQ(entry(0).value("source").toString(), QStringLiteral("Lebensmittel"));
    EXPECT_EQ(entry(0).value("option").toInt(), 1) << "a new category at first";
    EXPECT_EQ(entry(0).value("newName").toString(), QStringLiteral("Lebensmittel"));
    const QStringList options = vm.categoryOptions();
    EXPECT_EQ(options.value(0), QStringLiteral("No category"));
    EXPECT_EQ(options.value(1), QStringLiteral("New category"));
    const int food = entry(3).value("option").toInt();
    ASSERT_GE(food, 2) << "Food is stored already";
    EXPECT_TRUE(options.value(food).endsWith(QStringLiteral("Food")));

    // Lebensmittel to the stored Food, Books renamed, Pets to none.
    vm.setCategoryOption(0, food);
    ASSERT_TRUE(processEventsUntil([&] { return settled(vm); }));
    vm.renameNewCategory(1, QStringLiteral(" Reading "));
    ASSERT_TRUE(processEventsUntil([&] { return settled(vm); }));
    vm.setCategoryOption(2, 0);
    ASSERT_TRUE(processEventsUntil([&] { return settled(vm); }));
    EXPECT_EQ(entry(0).value("option").toInt(), food);
    EXPECT_EQ(entry(1).value("option").toInt(), 1);
    EXPECT_EQ(entry(1).value("newName").toString(), QStringLiteral("Reading"));
    EXPECT_EQ(entry(2).value("option").toInt(), 0);
    EXPECT_EQ(vm.rows()->data(vm.rows()->index(1), ImportRowsModel::CategoryTextRole).toString(),
              QStringLiteral("Reading (new)"));

    const std::size_t categories = m_container->mainContext().categories().size();
    vm.confirm();
    ASSERT_TRUE(processEventsUntil([&] { return imported(vm); }));
    ASSERT_EQ(vm.phase(), ImportViewModel::Phase::Imported) << vm.errorMessage().toStdString();
    EXPECT_EQ(categoryOf("a"), "Food");
    EXPECT_EQ(categoryOf("b"), "Reading");
    EXPECT_EQ(categoryOf("c"), "");
    EXPECT_EQ(categoryOf("d"), "Food");
    EXPECT_EQ(m_container->mainContext().categories().size(), categories + 1) << "only Reading is made";
}

// The store's values are taken a slice per turn; records changed between two slices make the
// taking start again, so the rows are compared with the records as they are when the preview is
// built. A store of several slices, each file row equal to one stored expense; after the first
// slice the newest record is added (its row must then be a duplicate) or removed (its row must be
// new), either of which also shifts every later record by one place in the list.
TEST_F(ImportCommitTest, RecordsChangedWhileTheStoresValuesAreTakenAreComparedAsTheyAreThen) {
    enum class Change { addNewest, removeNewest };
    constexpr int kStored = 25'000;
    for (const Change change : {Change::addNewest, Change::removeNewest}) {
        SCOPED_TRACE(change == Change::addNewest ? "a record added" : "a record removed");
        ModelContext& context = m_container->mainContext();
        for (const auto& e : context.expenses())
            context.remove(e);
        context.save();
        LocalDates dates;
        const auto noon = [&](int year, int month, int day) {
            ParsedDate d;
            d.year = year;
            d.month = month;
            d.day = day;
            return *dates.instant(d);
        };
        char line[64];
        std::string csv = "Date,Amount,Note\n";
        {
            const ModelContext::Batch batch(context);
            for (int i = 0; i < kStored; ++i) {
                const int month = i % 12 + 1, day = i / 12 % 28 + 1, cents = 100 + i;
                context.insert(makeExpense(cents / 100.0, noon(2023, month, day), "stored " + std::to_string(i),
                                           nullptr, noon(2023, month, day)));
                std::snprintf(line, sizeof line, "2023-%02d-%02d,%d.%02d,stored %d\n", month, day, cents / 100,
                              cents % 100, i);
                csv += line;
            }
        }
        context.save();
        csv += "2024-06-01,42.42,added\n";
        const std::string newest = change == Change::addNewest ? "added" : std::string(context.expenses().front()->note());

        ImportViewModel vm;
        vm.setEnvironment(m_environment.get());
        for (SlicedTask* task : vm.findChildren<SlicedTask*>())
            task->setBudget(std::chrono::microseconds(0)); // one slice per turn
        vm.openFile(writeFile("store-changes.csv", csv));
        // One turn: the first slice is taken, the others are still to come.
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(context.expenses().size(), std::size_t(kStored));
        if (change == Change::addNewest)
            context.insert(makeExpense(42.42, noon(2024, 6, 1), "added", nullptr, noon(2024, 6, 1)));
        else
            context.remove(context.expenses().front());
        context.save();
        ASSERT_TRUE(processEventsUntil([&] { return settled(vm); }));
        ASSERT_EQ(vm.phase(), ImportViewModel::Phase::Ready) << vm.errorMessage().toStdString();

        // Every row equal to a record the store holds now is "Already in Purslet" and unticked;
        // the others are ticked.
        std::set<std::string> storedNotes;
        for (const auto& e : context.expenses())
            storedNotes.insert(std::string(e->note()));
        const ImportRowsModel& rows = *vm.rows();
        ASSERT_EQ(rows.rowCount(), kStored + 1);
        std::map<std::string, std::string> wrong; // note -> what its row shows
        for (int r = 0; r < rows.rowCount(); ++r) {
            const std::string note = rows.data(rows.index(r), ImportRowsModel::NoteRole).toString().toStdString();
            const std::string status = rows.data(rows.index(r), ImportRowsModel::StatusTextRole).toString().toStdString();
            const bool ticked = rows.data(rows.index(r), ImportRowsModel::TickedRole).toBool();
            const bool stored = storedNotes.count(note) > 0;
            if (stored != (status == "Already in Purslet") || stored == ticked)
                wrong.emplace(note, status.empty() ? (ticked ? "ticked" : "unticked") : status);
        }
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " rows marked wrongly, first: " << wrong.begin()->first
                                   << " (" << wrong.begin()->second << ")";
        EXPECT_EQ(vm.toImport(), change == Change::addNewest ? 0 : 2) << newest << " and 'added' are new";
    }
}

// The rows are shown and the user has unticked one; then the records change before the import
// is confirmed. The marks are worked out again: the confirmation imports exactly the rows the
// screen shows ticked, never a copy of a record added meanwhile, and the user's own untick stays.
TEST_F(ImportCommitTest, RecordsChangedAfterTheRowsAreShownAreMarkedAgainBeforeTheImport) {
    enum class Change { addCopyOfARow, removeTheStoredCopy, editIntoACopy };
    ModelContext& context = m_container->mainContext();
    LocalDates dates;
    const auto noon = [&](int day) {
        ParsedDate d;
        d.year = 2024;
        d.month = 5;
        d.day = day;
        return *dates.instant(d);
    };
    const auto byNote = [&](const std::string& note) {
        for (const auto& e : context.expenses())
            if (e->note() == note)
                return e;
        return ExpenseRef();
    };
    const std::string csv = "Date,Amount,Note\n2024-05-01,1.10,tea\n2024-05-02,2.20,bread\n"
                            "2024-05-03,3.30,stored\n2024-05-04,4.40,skipped by me\n";
    for (const Change change : {Change::addCopyOfARow, Change::removeTheStoredCopy, Change::editIntoACopy}) {
        SCOPED_TRACE(static_cast<int>(change));
        for (const auto& e : std::vector<ExpenseRef>(context.expenses().begin(), context.expenses().end()))
            context.remove(e);
        context.insert(makeExpense(3.30, noon(3), "stored", nullptr, noon(3)));
        context.insert(makeExpense(9.99, noon(9), "other", nullptr, noon(9)));
        context.save();

        ImportViewModel vm;
        vm.setEnvironment(m_environment.get());
        vm.openFile(writeFile("changes-after-preview.csv", csv));
        ASSERT_TRUE(processEventsUntil([&] { return settled(vm); }));
        ASSERT_EQ(vm.phase(), ImportViewModel::Phase::Ready) << vm.errorMessage().toStdString();
        ASSERT_EQ(vm.toImport(), 3);
        vm.toggleRow(3); // "skipped by me"
        ASSERT_EQ(vm.toImport(), 2);

        switch (change) {
        case Change::addCopyOfARow:
            context.insert(makeExpense(2.20, noon(2), "Bread ", nullptr, noon(2)));
            break;
        case Change::removeTheStoredCopy:
            context.remove(byNote("stored"));
            break;
        case Change::editIntoACopy: {
            const ExpenseRef other = byNote("other");
            other->setAmount(1.10);
            other->setDate(noon(1));
            other->setNote("tea");
            break;
        }
        }
        context.save();
        EXPECT_TRUE(vm.busy()) << "the rows are worked out again";
        vm.confirm(); // not while the rows shown are out of date
        EXPECT_NE(vm.phase(), ImportViewModel::Phase::Importing);
        ASSERT_TRUE(processEventsUntil([&] { return settled(vm); }));
        ASSERT_EQ(vm.phase(), ImportViewModel::Phase::Ready) << vm.errorMessage().toStdString();

        // What the screen shows now, row by row.
        const ImportRowsModel& rows = *vm.rows();
        std::map<std::string, std::pair<std::string, bool>> shown;
        for (int r = 0; r < rows.rowCount(); ++r)
            shown[rows.data(rows.index(r), ImportRowsModel::NoteRole).toString().toStdString()] = {
                rows.data(rows.index(r), ImportRowsModel::StatusTextRole).toString().toStdString(),
                rows.data(rows.index(r), ImportRowsModel::TickedRole).toBool()};
        const std::pair<std::string, bool> fresh{"", true}, already{"Already in Purslet", false};
        EXPECT_EQ(shown["tea"], change == Change::editIntoACopy ? already : fresh);
        EXPECT_EQ(shown["bread"], change == Change::addCopyOfARow ? already : fresh);
        EXPECT_EQ(shown["stored"], change == Change::removeTheStoredCopy ? fresh : already);
        EXPECT_FALSE(shown["skipped by me"].second) << "the user's untick stays";
        const int expected = change == Change::removeTheStoredCopy ? 3 : 1;
        EXPECT_EQ(vm.toImport(), expected);

        const std::size_t before = context.expenses().size();
        vm.confirm();
        ASSERT_TRUE(processEventsUntil([&] { return imported(vm); }));
        ASSERT_EQ(vm.phase(), ImportViewModel::Phase::Imported) << vm.errorMessage().toStdString();
        EXPECT_EQ(context.expenses().size(), before + static_cast<std::size_t>(expected));
        std::map<std::string, int> copies; // by note, trimmed and in lower case
        for (const auto& e : context.expenses()) {
            std::string note(e->note());
            note.erase(note.find_last_not_of(' ') + 1);
            std::transform(note.begin(), note.end(), note.begin(), [](unsigned char c) { return std::tolower(c); });
            ++copies[note];
        }
        for (const char* note : {"tea", "bread", "stored"})
            EXPECT_EQ(copies[note], 1) << note;
        EXPECT_EQ(copies["skipped by me"], 0);
    }
}

} // namespace
} // namespace purslet
