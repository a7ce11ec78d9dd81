#include "PreviousImportSchema.h"
#include "ExchangeTesting.h"

#include "Exchange/AutomaticBackups.h"
#include "Exchange/Backup.h"
#include "Localization/DateFormatting.h"
#include "Support/AtomicFile.h"
#include "Support/FileError.h"
#include "Store/ModelContainer.h"
#include "Store/StoreDatabase.h"
#include "Support/UserDirectories.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace purslet {
namespace {

using testing_support::directoryEntries;
using testing_support::ExchangeTest;
using testing_support::readFile;
using testing_support::writeFile;

constexpr double kNoon = 1742036400; // 2025-03-15 12:00 Berlin
constexpr double kDay = 86400;
// What a backup file starts with (only such files under our names count as ours).
constexpr const char* kBackupText = "{\n  \"categories\": [],\n  \"expenses\": [],\n  \"version\": 2\n}\n";

// Sets a file's modification time.
void setModified(const std::filesystem::path& path, double seconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

ExchangeSnapshot sample() {
    ExchangeSnapshot snapshot;
    snapshot.categories.push_back({"Food", "🍔", "#F97316", 0, std::string("Food"), Date(kNoon - 10 * kDay)});
    snapshot.categoryNames.push_back("Food");
    snapshot.expenses.push_back({12.5, 1250, Date(kNoon - kDay), "lunch", 0u, Date(kNoon - kDay)});
    snapshot.expenses.push_back({3, 300, Date(kNoon - 2 * kDay), "", std::nullopt, Date(kNoon - 2 * kDay)});
    return snapshot;
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class AutomaticBackupsTest : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        setTimeZoneForTesting("Europe/Berlin");
        m_folder = m_tmp / "data" / "purslet" / "backups";
    }
    std::filesystem::path m_folder;
};

TEST(AutomaticBackupNames, OnlyOurPatternCounts) {
    struct Case {
        const char* name;
        bool ours;
    };
    const Case cases[] = {
        {"purslet-backup-2025-03-15.json", true},
        {"purslet-backup-2025-03-15-2.json", true},
        {"purslet-backup-2025-03-15-17.json", true},
        {"purslet-backup-2025-03-15-1.json", false},
        {"purslet-backup-2025-03-15-02.json", false},
        {"purslet-backup-2025-3-15.json", false},
        {"purslet-backup-2025-03-15.json.bak", false},
        {"purslet-backup-0D5A1B2C-0000-4000-8000-000000000000.json", false},
        {"my-purslet-backup-2025-03-15.json", false},
        {".purslet-backup-2025-03-15.json.ABCDEF12.partial", false},
        {"purslet-backup-2025-03-15.JSON", false},
        {"notes.json", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutomaticBackups::isBackupName(c.name), c.ours) << c.name;
}

TEST_F(AutomaticBackupsTest, WritesAPrivateBackupNamedForTheLocalDay) {
    // 23:30 UTC on the 15th is already the 16th in Berlin.
    const Date lateEvening(kNoon + 12.5 * 3600);
    const auto file = AutomaticBackups::write(m_folder, sample(), lateEvening);
    EXPECT_EQ(file.filename(), "purslet-backup-2025-03-16.json");
    EXPECT_EQ(modeOf(m_folder), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);

    // Exactly the backup format: it reads back into the snapshot's records.
    const BackupFile read = Backup::parse(file);
    EXPECT_EQ(read.exportedAt, lateEvening);
    ASSERT_EQ(read.categories.size(), 1u);
    EXPECT_EQ(read.categories[0].name, "Food");
    ASSERT_EQ(read.expenses.size(), 2u);
    EXPECT_EQ(read.expenses[0].amount, 12.5);
    EXPECT_EQ(read.expenses[0].category, std::optional<std::string>("Food"));
    EXPECT_EQ(read.expenses[1].category, std::nullopt);
    EXPECT_EQ(readFile(file), Backup::encode(sample(), lateEvening));
}

TEST_F(AutomaticBackupsTest, ASecondBackupOfTheDayNeverReplacesTheFirst) {
    const auto first = AutomaticBackups::write(m_folder, sample(), Date(kNoon));
    const std::string firstBytes = readFile(first);
    const auto second = AutomaticBackups::write(m_folder, sample(), Date(kNoon + 60));
    EXPECT_EQ(second.filename(), "purslet-backup-2025-03-15-2.json");
    EXPECT_EQ(readFile(first), firstBytes);
    const auto entries = AutomaticBackups::list(m_folder);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, second); // newest first
}

TEST_F(AutomaticBackupsTest, KeepsTheNewestTenAndTouchesNothingElse) {
    std::filesystem::create_directories(m_folder);
    // Ten days of backups, and files of the user's that look alike but are not ours.
    for (int day = 1; day <= 10; ++day)
        writeFile(m_folder / AutomaticBackups::fileName(Date(kNoon - (20 - day) * kDay)), kBackupText);
    const std::vector<std::string> foreign = {"purslet-backup-2020-01-01.json.bak", "notes.json",
                                              "purslet-backup-0D5A1B2C-0000-4000-8000-000000000000.json"};
    for (const auto& name : foreign)
        writeFile(m_folder / name, "keep");
    std::filesystem::create_directory(m_folder / "purslet-backup-2000-01-01.json"); // a folder: not ours

    const auto newest = AutomaticBackups::write(m_folder, sample(), Date(kNoon)); // the 11th
    const auto entries = AutomaticBackups::list(m_folder);
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries.front().path, newest);
    EXPECT_FALSE(std::filesystem::exists(m_folder / AutomaticBackups::fileName(Date(kNoon - 19 * kDay))))
        << "the oldest goes";
    EXPECT_TRUE(std::filesystem::exists(m_folder / AutomaticBackups::fileName(Date(kNoon - 18 * kDay))));
    for (const auto& name : foreign)
        EXPECT_EQ(readFile(m_folder / name), "keep") << name;
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "purslet-backup-2000-01-01.json"));
}

TEST_F(AutomaticBackupsTest, AFolderThatCannotHoldBackupsFailsAndRemovesNothing) {
    // The backups folder is a file.
    std::filesystem::create_directories(m_folder.parent_path());
    writeFile(m_folder, "not a folder");
    EXPECT_THROW((void)AutomaticBackups::write(m_folder, sample(), Date(kNoon)), FileError);
    EXPECT_EQ(readFile(m_folder), "not a folder");

    // An unwritable folder keeps the backups it has (root writes anywhere: nothing to see).
    const auto other = m_tmp / "locked";
    std::filesystem::create_directories(other);
    for (int day = 0; day < 12; ++day)
        writeFile(other / AutomaticBackups::fileName(Date(kNoon - (day + 1) * kDay)), kBackupText);
    ::chmod(other.c_str(), 0500);
    if (::geteuid() != 0) {
        try {
            (void)AutomaticBackups::write(other, sample(), Date(kNoon));
            ADD_FAILURE() << "wrote into a read-only folder";
        } catch (const FileError& error) {
            EXPECT_FALSE(error.description().empty());
        }
        EXPECT_EQ(directoryEntries(other).size(), 12u) << "a failed backup rotates nothing away";
    }
    ::chmod(other.c_str(), 0700);
}

// A clock that was once ahead dated names in the future: the files written since are the newest
// all the same, and the one just written is never the one rotated away. Order is by writing.
TEST_F(AutomaticBackupsTest, RotationFollowsTheOrderOfWritingNotTheDatesInNames) {
    std::filesystem::create_directories(m_folder);
    // Ten backups from a clock years ahead, written (by their times) a month ago, before the
    // folder kept its order.
    for (int day = 1; day <= 10; ++day) {
        const auto file = m_folder / AutomaticBackups::fileName(Date(kNoon + (3000 + day) * kDay));
        writeFile(file, kBackupText);
        setModified(file, kNoon - 30 * kDay + day * 60);
    }
    const auto first = AutomaticBackups::write(m_folder, sample(), Date(kNoon));
    EXPECT_TRUE(std::filesystem::exists(first)) << "the new backup is kept";
    auto entries = AutomaticBackups::list(m_folder);
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries.front().path, first);
    EXPECT_FALSE(std::filesystem::exists(m_folder / AutomaticBackups::fileName(Date(kNoon + 3001 * kDay))))
        << "the oldest written goes, whatever its name says";

    // Now the clock goes back a week at each backup: every new one is kept, the oldest written go.
    std::vector<std::filesystem::path> written{first};
    for (int i = 1; i <= 12; ++i)
        written.push_back(AutomaticBackups::write(m_folder, sample(), Date(kNoon - i * 7 * kDay)));
    entries = AutomaticBackups::list(m_folder);
    ASSERT_EQ(entries.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(entries[i].path, written[written.size() - 1 - i]) << i;
    EXPECT_FALSE(std::filesystem::exists(first));
}

// A huge sparse file under a backup's name, another user's kind of file, is not ours: it is not
// counted among the newest ten and pushes no real backup out.
TEST_F(AutomaticBackupsTest, OnlyFilesThatAreBackupsCount) {
    std::filesystem::create_directories(m_folder);
    for (int day = 1; day <= 10; ++day)
        writeFile(m_folder / AutomaticBackups::fileName(Date(kNoon - (20 - day) * kDay)), kBackupText);
    const auto sparse = m_folder / AutomaticBackups::fileName(Date(kNoon - kDay));
    {
        const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(10) << 30), 0);
        ::close(fd);
    }
    EXPECT_EQ(AutomaticBackups::list(m_folder).size(), 10u);
    const auto newest = AutomaticBackups::write(m_folder, sample(), Date(kNoon));
    const auto entries = AutomaticBackups::list(m_folder);
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries.front().path, newest);
    EXPECT_TRUE(std::filesystem::exists(sparse)) << "not ours to remove";
    EXPECT_TRUE(std::filesystem::exists(m_folder / AutomaticBackups::fileName(Date(kNoon - 18 * kDay))));
}

// A backups folder that is a symbolic link is refused, and the reason says so.
TEST_F(AutomaticBackupsTest, ABackupsFolderThatIsALinkIsRefusedWithWhatItIs) {
    const auto elsewhere = m_tmp / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(m_folder.parent_path());
    std::filesystem::create_directory_symlink(elsewhere, m_folder);
    try {
        (void)AutomaticBackups::write(m_folder, sample(), Date(kNoon));
        ADD_FAILURE() << "wrote through a link";
    } catch (const FileError& error) {
        EXPECT_NE(error.description().find("symbolic link"), std::string::npos) << error.description();
    }
    EXPECT_TRUE(directoryEntries(elsewhere).empty());
}

// Two writers choosing the same name at once: the second never replaces the first's file.
TEST_F(AutomaticBackupsTest, ANewFileNeverReplacesOneThatIsThere) {
    std::filesystem::create_directories(m_folder);
    const auto target = m_folder / "purslet-backup-2025-03-15.json";
    writeFile(target, "the first writer's");
    EXPECT_FALSE(writeNewFileAtomically(target, "the second writer's"));
    EXPECT_EQ(readFile(target), "the first writer's");
    EXPECT_EQ(directoryEntries(m_folder), std::vector<std::string>{"purslet-backup-2025-03-15.json"});
    EXPECT_TRUE(writeNewFileAtomically(m_folder / "purslet-backup-2025-03-15-2.json", "new"));
}

} // namespace
} // namespace purslet

namespace purslet {
namespace {

// Each store's backups live in a folder of its own, named by the identity written into it.
class StoreBackupsFolderTest : public AutomaticBackupsTest {
  protected:
    std::filesystem::path makeStore(const std::string& name) {
        const auto file = m_tmp / "stores" / name;
        ModelContainer::createIfMissing(file);
        return file;
    }
    AutomaticBackups::StorePlace place(const std::filesystem::path& file) {
        auto container = ModelContainer::open(file);
        return AutomaticBackups::placeStore(*container, file, m_folder, m_tmp / "stores" / "main.sqlite");
    }
};

TEST_F(StoreBackupsFolderTest, EveryStoreHasItsOwnIdentityAndFolder) {
    const auto main = makeStore("main.sqlite");
    const auto other = makeStore("other.sqlite");
    const auto mainPlace = place(main);
    const auto otherPlace = place(other);
    ASSERT_EQ(mainPlace.identity.size(), 32u);
    EXPECT_EQ(mainPlace.folder, m_folder / mainPlace.identity);
    EXPECT_NE(mainPlace.identity, otherPlace.identity);
    EXPECT_TRUE(mainPlace.mainStore);
    EXPECT_FALSE(otherPlace.mainStore);
    EXPECT_EQ(modeOf(otherPlace.folder), 0700u);
    // Reopened, a store finds the same folder.
    EXPECT_EQ(place(other).folder, otherPlace.folder);

    // Twelve backups of the other store, written at the same time as three of the main one,
    // never push the main store's out of its newest ten.
    std::vector<std::thread> writers;
    writers.emplace_back([&] {
        for (int i = 0; i < 3; ++i)
            (void)AutomaticBackups::write(mainPlace.folder, sample(), Date(kNoon));
    });
    writers.emplace_back([&] {
        for (int i = 0; i < 12; ++i)
            (void)AutomaticBackups::write(otherPlace.folder, sample(), Date(kNoon));
    });
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(AutomaticBackups::list(mainPlace.folder).size(), 3u);
    EXPECT_EQ(AutomaticBackups::list(otherPlace.folder).size(), AutomaticBackups::keptCount);
}

TEST_F(StoreBackupsFolderTest, ACopyOfAStoreGetsANewIdentityAndAMovedStoreKeepsItsOwn) {
    const auto original = makeStore("other.sqlite");
    const auto first = place(original);
    const auto copy = m_tmp / "stores" / "copy.sqlite";
    std::filesystem::copy_file(original, copy);
    const auto copied = place(copy);
    EXPECT_NE(copied.identity, first.identity);
    EXPECT_EQ(ModelContainer::open(copy)->storeIdentity(), copied.identity); // written into the copy
    EXPECT_EQ(place(original).folder, first.folder);
    // Another name of the same file is the same store.
    const auto link = m_tmp / "stores" / "link.sqlite";
    std::filesystem::create_hard_link(original, link);
    EXPECT_EQ(place(link).identity, first.identity);
    // A store moved elsewhere keeps its folder.
    std::filesystem::remove(link);
    const auto moved = m_tmp / "stores" / "moved.sqlite";
    std::filesystem::rename(original, moved);
    EXPECT_EQ(place(moved).identity, first.identity);
    EXPECT_EQ(place(moved).folder, first.folder);
}

TEST_F(StoreBackupsFolderTest, TheMainStoreAdoptsTheSharedFolderAndNothingElseIsTouched) {
    // Backups written before each store had a folder of its own.
    const auto a = AutomaticBackups::write(m_folder, sample(), Date(kNoon - 2 * kDay));
    const auto b = AutomaticBackups::write(m_folder, sample(), Date(kNoon - kDay));
    writeFile(m_folder / "notes.txt", "mine");
    const std::string bBytes = readFile(b);

    const auto other = place(makeStore("other.sqlite"));
    EXPECT_EQ(other.adopted, 0u);
    EXPECT_TRUE(AutomaticBackups::list(other.folder).empty());

    const auto main = makeStore("main.sqlite");
    auto container = ModelContainer::open(main);
    // A file of the same name already in the main store's folder is kept; the adopted one takes
    // the day's next name.
    const auto own = AutomaticBackups::storeFolder(m_folder, container->storeIdentity());
    ASSERT_FALSE(own.empty());
    ASSERT_FALSE(createPrivateDirectories(own));
    writeFile(own / b.filename(), kBackupText);
    const auto mainPlace = AutomaticBackups::placeStore(*container, main, m_folder, main);
    EXPECT_EQ(mainPlace.adopted, 2u);
    const auto entries = AutomaticBackups::list(mainPlace.folder);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(readFile(own / b.filename()), kBackupText);
    EXPECT_EQ(readFile(own / AutomaticBackups::fileName(Date(kNoon - kDay), 2)), bBytes);
    EXPECT_TRUE(std::filesystem::exists(own / a.filename()));
    // Newest written first: the adopted order came along.
    EXPECT_EQ(entries[0].written, 2u);
    EXPECT_EQ(readFile(m_folder / "notes.txt"), "mine");
    EXPECT_TRUE(AutomaticBackups::list(m_folder).empty());
}

TEST_F(StoreBackupsFolderTest, AStoreOfTheEarlierLayoutIsGivenAnIdentityOnMigration) {
    const auto file = makeStore("old.sqlite");
    {
        SQLite::Database database(file.string(), SQLite::OPEN_READWRITE);
        // Back to that version's schema: no identity, and imports linked to their expenses by
        // a table of their own.
        database.exec("DROP TABLE storeIdentity");
        restorePreviousImportSchema(database);
        database.exec("PRAGMA user_version = 4");
    }
    EXPECT_EQ(StoreDatabase::identityOf(file), "");
    const auto opened = place(file);
    EXPECT_EQ(opened.identity.size(), 32u);
    EXPECT_EQ(StoreDatabase::identityOf(file), opened.identity);
    // A damaged identity never names a folder outside the backups.
    EXPECT_TRUE(AutomaticBackups::storeFolder(m_folder, "../../etc").empty());
    EXPECT_TRUE(AutomaticBackups::storeFolder(m_folder, "").empty());
}

} // namespace
} // namespace purslet

namespace purslet {
namespace {

// What the store's own data does to every backup of it, found from the failure of a real write
// and named so the user can find the record.
class DataBlockerTest : public AutomaticBackupsTest {
  protected:
    // What the write of `snapshot` found to blame, or none (a write that succeeds fails the test).
    std::optional<AutomaticBackups::DataBlocker> blame(const ExchangeSnapshot& snapshot, Date at = Date(kNoon)) {
        try {
            (void)AutomaticBackups::write(m_folder, snapshot, at);
        } catch (const BackupError& error) {
            return AutomaticBackups::findDataBlocker(snapshot, error.kind());
        }
        ADD_FAILURE() << "the backup was written";
        return std::nullopt;
    }
    static constexpr double kYear10000 = 253402300800.0 + 10 * kDay; // 10000-01-11 UTC
    static constexpr double kYearMinus1 = -62167219200.0 - 100 * kDay; // -0001-09 UTC
};

TEST_F(DataBlockerTest, NamesTheRecordThatNoBackupCanHold) {
    struct Case {
        const char* name;
        std::function<void(ExchangeSnapshot&)> spoil;
        std::vector<std::string> says;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"an expense in the year 10000",
         [](ExchangeSnapshot& s) { s.expenses.push_back({7, 700, Date(kYear10000), "far", std::nullopt, Date(kNoon)}); },
         {"cannot be made for this store", "an expense dated in the year 10000", "“far”",
          "Change that expense's date or delete it"}},
        {"an expense before the year 0000",
         [](ExchangeSnapshot& s) { s.expenses.push_back({7, 700, Date(kYearMinus1), "", std::nullopt, Date(kNoon)}); },
         {"an expense dated in the year -1", "The expense: "}},
        {"an expense whose date is no time",
         [nan](ExchangeSnapshot& s) { s.expenses.push_back({7, 700, Date(nan), "x", std::nullopt, Date(kNoon)}); },
         {"whose date is not a valid time"}},
        {"an expense created in the year 10000",
         [](ExchangeSnapshot& s) { s.expenses.push_back({7, 700, Date(kNoon), "made", std::nullopt, Date(kYear10000)}); },
         {"an expense created in the year 10000", "“made”", "add it again"}},
        {"a category created in the year 10000",
         [](ExchangeSnapshot& s) {
             s.categories.push_back({"Later", "🚀", "#000000", 1, std::nullopt, Date(kYear10000)});
         },
         {"the category “Later”", "create it again"}},
        {"an amount that is not a number",
         [nan](ExchangeSnapshot& s) { s.expenses.push_back({nan, 0, Date(kNoon), "odd", std::nullopt, Date(kNoon)}); },
         {"whose amount is not a number", "“odd”"}},
    };
    for (const Case& c : cases) {
        ExchangeSnapshot snapshot = sample();
        c.spoil(snapshot);
        const auto blocker = blame(snapshot);
        ASSERT_TRUE(blocker) << c.name;
        const std::string text = blocker->description();
        for (const std::string& part : c.says)
            EXPECT_NE(text.find(part), std::string::npos) << c.name << ": " << text;
    }
    EXPECT_TRUE(directoryEntries(m_folder).empty()) << "no failed write leaves a file";

    // The same notice in Russian names the same year.
    ExchangeSnapshot far = sample();
    far.expenses.push_back({7, 700, Date(kYear10000), "far", std::nullopt, Date(kNoon)});
    const auto blocker = blame(far);
    ASSERT_TRUE(blocker);
    setLanguage("ru");
    const std::string russian = blocker->description();
    EXPECT_EQ(russian.find("Automatic"), std::string::npos) << russian;
    EXPECT_NE(russian.find("10000"), std::string::npos) << russian;
}

TEST_F(DataBlockerTest, AClockOutsideTheYearsBlamesNoData) {
    // A clock in the year 10000 dates the backup itself: the next backup, at a right time, works.
    EXPECT_FALSE(blame(sample(), Date(kYear10000)));
}

TEST_F(DataBlockerTest, TooMuchDataSaysWhetherNotesAreMostOfIt) {
    // The writer's size limit is not met here: what is blamed for it is.
    ExchangeSnapshot notes = sample();
    const std::string longNote(3000, 'n');
    std::string cyrillic;
    for (int i = 0; i < 5000; ++i)
        cyrillic += "ж"; // two bytes, one character
    notes.expenses.push_back({1, 100, Date(kNoon), longNote, std::nullopt, Date(kNoon)});
    notes.expenses.push_back({1, 100, Date(kNoon), cyrillic, std::nullopt, Date(kNoon)});
    const auto blocker = AutomaticBackups::findDataBlocker(notes, BackupError::Kind::tooLarge);
    ASSERT_TRUE(blocker);
    const std::string text = blocker->description();
    EXPECT_NE(text.find("more than one backup file can hold (256 MB)"), std::string::npos) << text;
    EXPECT_NE(text.find("Most of it is in notes (the longest: 5000 characters)"), std::string::npos) << text;

    ExchangeSnapshot many = sample();
    for (int i = 0; i < 100; ++i)
        many.expenses.push_back({1, 100, Date(kNoon), "short", std::nullopt, Date(kNoon)});
    const std::string plain = AutomaticBackups::findDataBlocker(many, BackupError::Kind::tooLarge)->description();
    EXPECT_EQ(plain.find("notes ("), std::string::npos) << plain;
    EXPECT_NE(plain.find("Shorten long notes or delete expenses"), std::string::npos) << plain;

    // A note quoted in the notice is cut after its first words.
    ExchangeSnapshot far = sample();
    far.expenses.push_back({7, 700, Date(kYear10000), longNote, std::nullopt, Date(kNoon)});
    const std::string quoted = blame(far)->description();
    EXPECT_NE(quoted.find("“" + std::string(60, 'n') + "…”"), std::string::npos) << quoted;
}

} // namespace
} // namespace purslet
