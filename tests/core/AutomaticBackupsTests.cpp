#include "ExchangeTesting.h"

#include "Exchange/AutomaticBackups.h"
#include "Exchange/Backup.h"
#include "Localization/DateFormatting.h"
#include "Support/FileError.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
        writeFile(m_folder / AutomaticBackups::fileName(Date(kNoon - (20 - day) * kDay)), "{}");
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
        writeFile(other / AutomaticBackups::fileName(Date(kNoon - (day + 1) * kDay)), "{}");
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

} // namespace
} // namespace purslet
