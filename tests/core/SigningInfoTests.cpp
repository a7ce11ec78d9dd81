/*
 * Checks how the remaining life of an installed build is worked out from the modification time of
 * its executable, and when an executable counts as running from its build tree. The fixture points
 * SigningInfo at a small temporary file and freezes Clock at a fixed moment, so a test picks the
 * days left by setting that file's time. Both overrides are static state that outlives a test, so
 * teardown clears them. Tests about the real binary first drop the path override, which makes
 * SigningInfo look at the running executable.
 */
#include "Support/SigningInfo.h"

#include "Support/Clock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace purslet {
namespace {

constexpr double day = 86400.0;
constexpr double hour = 3600.0;
// A whole number of seconds, so dates derived from it survive setModified's cast to time_t and
// compare exactly.
const Date now(1'700'000'000.0);

// A file standing for the installed build, with a chosen modification time.
class SigningInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name keep tests that run in parallel processes out of each other's
        // directory.
        m_directory = std::filesystem::temp_directory_path() /
                      ("purslet-signing-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_directory);
        m_file = m_directory / "purslet";
        std::ofstream(m_file) << "build";
        SigningInfo::setExecutablePathForTesting(m_file);
        Clock::setOverride([] { return now; });
    }
    void TearDown() override {
        SigningInfo::setExecutablePathForTesting(std::nullopt);
        Clock::clearOverride();
        std::filesystem::remove_all(m_directory);
    }
    void setModified(Date when) {
        // Drops any fraction of a second. The failed assertion only leaves this helper, not the
        // calling test.
        timespec times[2];
        times[0].tv_sec = static_cast<time_t>(when.seconds);
        times[0].tv_nsec = 0;
        times[1] = times[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, m_file.c_str(), times, 0), 0);
    }

    std::filesystem::path m_directory;
    std::filesystem::path m_file;
};

TEST_F(SigningInfoTest, DaysLeftRoundsUpTheTimeToSevenDaysAfterInstallation) {
    // The expected days are the ceiling of secondsLeft / day: an hour past the end is -0.04 and
    // gives 0, a day and an hour past is -1.04 and gives -1.
    const struct {
        double secondsLeft;
        std::int64_t days;
    } cases[] = {
        {6 * day + hour, 7},
        {2 * day, 2},
        {1, 1},
        {-hour, 0},
        {-(day + hour), -1},
        {7 * day, 7},      // installed just now
        {2 * day - 60, 2}, // installed 5 days and 1 minute ago
        {-day, -1},        // installed 8 days ago
        {0, 0},            // lapsing this very second
    };
    for (const auto& c : cases) {
        // With 2 * day - 60 seconds left, the file is dated 5 days and 60 seconds before now.
        const Date installed = now - (7 * day - c.secondsLeft);
        setModified(installed);
        // Confirms the file's time took effect before the days are judged by it.
        ASSERT_EQ(SigningInfo::installedAt(), installed);
        EXPECT_EQ(SigningInfo::daysLeft(), c.days) << c.secondsLeft << " seconds left";
    }
}

TEST_F(SigningInfoTest, ComputedAfreshOnEveryRead) {
    setModified(now - 3 * day);
    EXPECT_EQ(SigningInfo::daysLeft(), 4);
    // Three days old left 4 of 7; moving only the clock on by two days must leave 2, which a
    // remembered result would miss.
    Clock::setOverride([] { return now + 2 * day; });
    EXPECT_EQ(SigningInfo::daysLeft(), 2);
    setModified(now + 2 * day);
    EXPECT_EQ(SigningInfo::daysLeft(), 7);
}

TEST_F(SigningInfoTest, AnUnreadableFileGivesNoDateAndNoDays) {
    SigningInfo::setExecutablePathForTesting(m_directory / "missing");
    EXPECT_FALSE(SigningInfo::installedAt().has_value());
    EXPECT_FALSE(SigningInfo::daysLeft().has_value());
}

TEST_F(SigningInfoTest, DefaultsToTheRunningExecutable) {
    SigningInfo::setExecutablePathForTesting(std::nullopt);
    // stat follows the link to the binary itself, whose time has nanoseconds, hence the comparison
    // as doubles below.
    struct stat attributes {};
    ASSERT_EQ(::stat("/proc/self/exe", &attributes), 0);
    const auto installed = SigningInfo::installedAt();
    ASSERT_TRUE(installed.has_value());
    EXPECT_DOUBLE_EQ(installed->seconds,
                     static_cast<double>(attributes.st_mtim.tv_sec) + attributes.st_mtim.tv_nsec / 1e9);
}

TEST_F(SigningInfoTest, OnlyAnExecutableInItsBuildTreeCounts) {
    namespace fs = std::filesystem;
    const fs::path tree = m_directory / "build" / "bin";
    fs::create_directories(tree / "sub");
    fs::create_directories(m_directory / "usr" / "bin");
    for (const fs::path& file :
         {tree / "purslet", tree / "sub" / "purslet", m_directory / "usr" / "bin" / "purslet"})
        std::ofstream(file) << "build";
    fs::create_directory_symlink(tree, m_directory / "tree-link");
    // Links are resolved on either side, the executable must sit directly in the tree's folder,
    // and both must exist: "missing" fails although its path lies in the tree.
    const struct {
        const char* name;
        fs::path executable;
        std::optional<fs::path> buildTree;
        bool counts;
    } cases[] = {
        {"run from the build tree", tree / "purslet", tree, true},
        {"through a symbolic link", m_directory / "tree-link" / "purslet", tree, true},
        {"tree named through a link", tree / "purslet", m_directory / "tree-link", true},
        {"installed elsewhere", m_directory / "usr" / "bin" / "purslet", tree, false},
        {"in a folder below the tree", tree / "sub" / "purslet", tree, false},
        {"a packaged build has no tree", tree / "purslet", std::nullopt, false},
        {"the executable is gone", tree / "missing", tree, false},
        {"the tree is gone", tree / "purslet", m_directory / "gone", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SigningInfo::runsFromBuildTree(c.executable, c.buildTree), c.counts) << c.name;
}

TEST_F(SigningInfoTest, ThisBuildKnowsItsTreeAndThisTestRunsFromIt) {
    SigningInfo::setExecutablePathForTesting(std::nullopt);
    const auto tree = SigningInfo::buildTreeDirectory();
    ASSERT_TRUE(tree.has_value()) << "the default build estimates the expiry";
    // With an error code, read_symlink returns an empty path on failure instead of throwing.
    std::error_code error;
    EXPECT_TRUE(SigningInfo::runsFromBuildTree(std::filesystem::read_symlink("/proc/self/exe", error), tree));
    EXPECT_TRUE(SigningInfo::daysLeft().has_value());
}

} // namespace
} // namespace purslet
