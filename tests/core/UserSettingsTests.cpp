/*
 * Checks UserSettings, a typed key-value store kept in a JSON file, mostly by writing through one
 * object and reading through a new one on the same path, which knows only what reached the disk.
 * The file tests share a fixture that gives each test a temporary directory of its own. They cover
 * entries that wait to be written, two live objects on one file, failed writes, and files that
 * cannot be read as settings. The other tests feed raw text to the parser, derive the default path
 * from environment variables, and swap the shared standard object.
 */
#include "Support/UserSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

#include <sys/stat.h>

using namespace purslet;
namespace fs = std::filesystem;

namespace {

class UserSettingsTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
        // afterwards pattern holds the name of the created directory.
        std::string pattern = (fs::temp_directory_path() / "purslet-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        // Neither parent folder is created here, so the first successful write has to make both.
        m_file = m_dir / "config" / "purslet" / "settings.json";
    }
    void TearDown() override {
        // The error_code overload does not throw, so a failed cleanup cannot turn into a test
        // failure.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // A file that cannot be opened reads as an empty string.
    static std::string readBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void writeBytes(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the test goes on.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static unsigned mode(const fs::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        // Keeps the nine permission bits and drops the file type, so the result compares directly
        // with values such as 0600.
        return st.st_mode & 0777;
    }

    fs::path m_dir;
    fs::path m_file;
};

// What each typed getter gives for an entry of one kind: only the stored kind answers.
struct Reading {
    std::optional<std::string> text;
    std::optional<std::int64_t> integer;
    std::optional<double> real;
    std::optional<bool> boolean;
};

// Asks all four getters for the same key, so an entry that also answered to a second type shows as
// an extra filled field.
Reading readAll(const UserSettings& s, std::string_view key) {
    return {s.string(key), s.integer(key), s.real(key), s.boolean(key)};
}

TEST_F(UserSettingsTest, EachEntryAnswersOnlyToItsOwnTypeAndKeepsItAcrossReopen) {
    // The extremes show that integers do not pass through a double, which would round
    // 9223372036854775807 up to 9223372036854775808.
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    constexpr auto small = std::numeric_limits<std::int64_t>::min();
    {
        UserSettings s(m_file);
        s.setString("text", "ru \"quoted\"\nЖ");
        s.setString("digits", "1");
        s.setInteger("selectedTab", 2);
        s.setInteger("big", big);
        s.setInteger("small", small);
        s.setReal("selectedMonth", 1709251200.0); // a whole number stays a double
        // 0.1 has no exact binary form and is compared exactly below, so the file must hold enough
        // digits to give back the same double.
        s.setReal("fraction", 0.1);
        s.setBoolean("hapticsEnabled", false);
    }
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "reopened" : "in memory");
        UserSettings s(m_file);
        struct Expected {
            const char* key;
            Reading reading;
        };
        const Expected table[] = {
            {"text", {"ru \"quoted\"\nЖ", {}, {}, {}}},
            {"digits", {"1", {}, {}, {}}},
            {"selectedTab", {{}, 2, {}, {}}},
            {"big", {{}, big, {}, {}}},
            {"small", {{}, small, {}, {}}},
            {"selectedMonth", {{}, {}, 1709251200.0, {}}},
            {"fraction", {{}, {}, 0.1, {}}},
            {"hapticsEnabled", {{}, {}, {}, false}},
            {"missing", {{}, {}, {}, {}}},
        };
        for (const auto& [key, expected] : table) {
            SCOPED_TRACE(key);
            const auto got = readAll(s, key);
            EXPECT_EQ(got.text, expected.text);
            EXPECT_EQ(got.integer, expected.integer);
            EXPECT_EQ(got.real, expected.real);
            EXPECT_EQ(got.boolean, expected.boolean);
            // Made a string_view so that the characters are compared; two plain char pointers
            // would compare by address.
            EXPECT_EQ(s.contains(key), std::string_view(key) != "missing");
        }
    }
}

TEST_F(UserSettingsTest, SettingAnotherTypeReplacesTheEntry) {
    UserSettings s(m_file);
    s.setInteger("k", 1);
    s.setString("k", "one");
    // The old integer is gone, not hidden behind the new string: a key holds one value of one
    // type.
    EXPECT_EQ(s.integer("k"), std::nullopt);
    EXPECT_EQ(UserSettings(m_file).string("k"), "one");
}

TEST_F(UserSettingsTest, RemoveForgetsTheEntryOnDisk) {
    UserSettings s(m_file);
    s.setBoolean("a", true);
    s.setBoolean("b", true);
    s.remove("a");
    // Opened while s is still alive, so the removal must have been written by remove() itself and
    // not by a destructor.
    const UserSettings reopened(m_file);
    EXPECT_FALSE(reopened.contains("a"));
    EXPECT_EQ(reopened.boolean("b"), true);
}

// A batch sets and removes entries together; one that changes nothing does not touch the file.
TEST_F(UserSettingsTest, ApplySetsAndRemovesInOneWrite) {
    UserSettings s(m_file);
    // A batch with nothing to do still counts as a success.
    EXPECT_TRUE(s.apply({{"absent", std::nullopt}}));
    EXPECT_FALSE(fs::exists(m_file)) << "removing what is not there writes nothing";

    // Gives the batch below one entry to remove and one to overwrite.
    ASSERT_TRUE(s.setString("lastError", "disk full"));
    ASSERT_TRUE(s.setBoolean("changed", true));
    // A value sets its key and std::nullopt removes it. This batch adds lastAt, drops lastError,
    // flips changed, and names a key that does not exist, which must not make it fail.
    ASSERT_TRUE(s.apply({{"lastAt", 12.5}, {"lastError", std::nullopt}, {"changed", false},
                         {"absent", std::nullopt}}));
    const UserSettings reopened(m_file);
    EXPECT_EQ(reopened.real("lastAt"), 12.5);
    EXPECT_FALSE(reopened.contains("lastError"));
    EXPECT_EQ(reopened.boolean("changed"), false);
    EXPECT_FALSE(reopened.contains("absent"));
}

// An entry set unwritten is read at once and reaches the file with the next write of any
// entry or with flush(); a failed flush keeps it waiting.
TEST_F(UserSettingsTest, AnUnwrittenEntryWaitsForTheNextWriteOrAFlush) {
    UserSettings s(m_file);
    ASSERT_TRUE(s.setReal("selectedMonth", 100.0));
    s.setRealUnwritten("selectedMonth", 200.0);
    EXPECT_EQ(s.real("selectedMonth"), 200.0);
    EXPECT_TRUE(s.hasUnwritten());
    // The file still has the earlier 100 while s already answers 200.
    EXPECT_EQ(UserSettings(m_file).real("selectedMonth"), 100.0);
    ASSERT_TRUE(s.flush());
    EXPECT_FALSE(s.hasUnwritten());
    EXPECT_EQ(UserSettings(m_file).real("selectedMonth"), 200.0);

    s.setRealUnwritten("selectedMonth", 300.0);
    // Writing one entry takes the waiting one along, so 300 reaches the file without a flush().
    ASSERT_TRUE(s.setInteger("selectedTab", 1));
    EXPECT_FALSE(s.hasUnwritten());
    EXPECT_EQ(UserSettings(m_file).real("selectedMonth"), 300.0);

    // Nothing waits: no write (the file another process replaced stays as it is).
    writeBytes(m_file, "{\"other\": true}\n");
    EXPECT_TRUE(s.flush());
    EXPECT_EQ(readBytes(m_file), "{\"other\": true}\n");
}

TEST_F(UserSettingsTest, AnUnwrittenIntegerIsReadAsOneAndWrittenByAFlush) {
    UserSettings s(m_file);
    s.setIntegerUnwritten("selectedTab", 2);
    EXPECT_EQ(s.integer("selectedTab"), 2);
    // Nothing has been written at all yet, so a new object finds no entry.
    EXPECT_EQ(UserSettings(m_file).integer("selectedTab"), std::nullopt);
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(UserSettings(m_file).integer("selectedTab"), 2);
}

TEST_F(UserSettingsTest, AFailedFlushKeepsTheEntryWaiting) {
    // A regular file stands where a folder is needed. Unlike a folder without write permission,
    // this also stops a test run as root.
    writeBytes(m_dir / "blocker", "x");
    const fs::path file = m_dir / "blocker" / "purslet" / "settings.json";
    UserSettings s(file);
    s.setRealUnwritten("selectedMonth", 200.0);
    EXPECT_FALSE(s.flush());
    EXPECT_TRUE(s.hasUnwritten());
    EXPECT_TRUE(s.lastWriteError());
    fs::remove(m_dir / "blocker");
    // The same object tries again with the value it kept; nothing has to be set a second time.
    EXPECT_TRUE(s.flush());
    EXPECT_EQ(UserSettings(file).real("selectedMonth"), 200.0);
}

// Two windows (sessions on two stores) share the file: what each set is kept by the other's
// writes, and each one's own latest entry wins over what it read at its start.
TEST_F(UserSettingsTest, TwoProcessesWritingTheFileKeepEachOthersEntries) {
    UserSettings first(m_file);
    UserSettings second(m_file); // read before the first wrote anything
    ASSERT_TRUE(first.setReal("automaticBackupLastAt.aaaa", 1.5));
    ASSERT_TRUE(first.setBoolean("automaticBackupStoreChanged.aaaa", true));
    // second started from an empty file, so it has to merge with what is there now. Writing just
    // its own view would lose the aaaa entries.
    ASSERT_TRUE(second.setReal("automaticBackupLastAt.bbbb", 2.5));
    ASSERT_TRUE(first.remove("automaticBackupStoreChanged.aaaa"));
    // This write comes after first removed its flag. If second wrote back a copy of the flag from
    // its previous write, the removed entry would return.
    ASSERT_TRUE(second.setString("appLanguage", "ru"));

    const UserSettings reopened(m_file);
    EXPECT_EQ(reopened.real("automaticBackupLastAt.aaaa"), 1.5);
    EXPECT_EQ(reopened.real("automaticBackupLastAt.bbbb"), 2.5);
    EXPECT_FALSE(reopened.contains("automaticBackupStoreChanged.aaaa")) << "a removal is kept too";
    EXPECT_EQ(reopened.string("appLanguage"), "ru");
    // Each sees the other's entries after its own next write.
    EXPECT_EQ(first.real("automaticBackupLastAt.bbbb"), 2.5);
    // The file says "ru" by now, and the value being set must win over the one merged in.
    ASSERT_TRUE(first.setString("appLanguage", "en"));
    EXPECT_EQ(UserSettings(m_file).string("appLanguage"), "en");
    EXPECT_EQ(UserSettings(m_file).real("automaticBackupLastAt.bbbb"), 2.5);
}

TEST_F(UserSettingsTest, WritesAtomicallyWithPrivateModesAndNoSideFiles) {
    UserSettings s(m_file);
    // Several writes in a row, so that a side file left behind by any of them would show in the
    // listing below.
    for (int i = 0; i < 5; ++i)
        s.setInteger("n", i);
    EXPECT_EQ(mode(m_file), 0600u);
    EXPECT_EQ(mode(m_file.parent_path()), 0700u);
    // Both folders made for the file must be private, not just the innermost one.
    EXPECT_EQ(mode(m_file.parent_path().parent_path()), 0700u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_file.parent_path()))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
    // The loop ends at 4, so the last write is the one that stayed.
    EXPECT_EQ(UserSettings(m_file).integer("n"), 4);
}

TEST_F(UserSettingsTest, UnreadableFileReadsEmptyAndIsLeftAloneUntilTheNextWrite) {
    const std::string corrupt[] = {
        "{\"appLanguage\": \"ru\"",  // cut short
        "[\"appLanguage\", \"ru\"]", // root not an object
        "\"ru\"",
        "",
        "\xFF\xFE garbage",
    };
    for (const auto& bytes : corrupt) {
        SCOPED_TRACE(bytes);
        writeBytes(m_file, bytes);
        UserSettings s(m_file);
        EXPECT_FALSE(s.contains("appLanguage"));
        EXPECT_EQ(s.string("appLanguage"), std::nullopt);
        // Opening and reading must not repair or replace the file; its bytes are still exactly
        // those written above.
        EXPECT_EQ(readBytes(m_file), bytes);

        s.setString("selectedTab", "x");
        const UserSettings reopened(m_file);
        EXPECT_EQ(reopened.string("selectedTab"), "x");
        // The new file starts from nothing: even the text that was merely cut short does not get
        // its "ru" back.
        EXPECT_FALSE(reopened.contains("appLanguage"));
    }
}

TEST_F(UserSettingsTest, FailedWriteKeepsTheValueInMemoryAndTellsTheCaller) {
    // The settings directory cannot be created: its parent is a regular file.
    writeBytes(m_dir / "blocker", "x");
    UserSettings s(m_dir / "blocker" / "purslet" / "settings.json");
    EXPECT_FALSE(s.setString("appLanguage", "ru"));
    // The false result tells of the disk only; the new value is in force for this object.
    EXPECT_EQ(s.string("appLanguage"), "ru");
    // Asserted because the next line dereferences the result.
    ASSERT_TRUE(s.lastWriteError());
    EXPECT_EQ(s.lastWriteError()->path().filename(), "settings.json");
    EXPECT_FALSE(s.setBoolean("hapticsEnabled", false));
    // The removal fails on disk as well but holds in memory, which is why appLanguage is absent
    // from the file written later.
    EXPECT_FALSE(s.remove("appLanguage"));

    // Once the folder can be made, the next write persists everything held in memory.
    fs::remove(m_dir / "blocker");
    EXPECT_TRUE(s.setInteger("selectedTab", 2));
    // A successful write clears the error left by the earlier ones.
    EXPECT_FALSE(s.lastWriteError());
    const UserSettings reopened(m_dir / "blocker" / "purslet" / "settings.json");
    EXPECT_EQ(reopened.boolean("hapticsEnabled"), false);
    EXPECT_EQ(reopened.integer("selectedTab"), 2);
    EXPECT_FALSE(reopened.contains("appLanguage"));
}

TEST_F(UserSettingsTest, ReadsOnlyARegularFileWithinTheLimit) {
    // The cases create their object at m_file directly, so its folder has to exist first.
    fs::create_directories(m_file.parent_path());
    // A file that is no settings file: each reads as empty, quickly, and is not replaced until
    // a setting is written.
    struct Case {
        const char* what;
        // Returns void because ASSERT_EQ, used in the FIFO case, leaves its function with a plain
        // return.
        std::function<void()> make;
    };
    // A plain blocking open of a FIFO would wait for a writer, and reading /dev/zero would never
    // reach an end, so either could hang the program at its start.
    const Case cases[] = {
        {"a FIFO without writer", [&] { ASSERT_EQ(::mkfifo(m_file.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", m_file); }},
        {"a link to /dev/null", [&] { fs::create_symlink("/dev/null", m_file); }},
        {"a directory", [&] { fs::create_directory(m_file); }},
        {"a file over the limit",
         [&] {
             writeBytes(m_file, "{\"appLanguage\": \"ru\", \"pad\": \"");
             // Extends the file with zero bytes to one byte past the limit.
             fs::resize_file(m_file, UserSettings::maxFileSize + 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears whatever the previous case left, including a directory. For a symbolic link it
        // removes the link and not its target.
        fs::remove_all(m_file);
        c.make();
        const UserSettings s(m_file);
        EXPECT_FALSE(s.contains("appLanguage"));
        EXPECT_FALSE(s.contains("pad"));
    }

    // A link to a regular settings file is followed, and a file of exactly the limit is read.
    fs::remove_all(m_file);
    std::string bytes = "{\"appLanguage\": \"ru\"}";
    // Trailing spaces are legal JSON whitespace, so the text reaches the limit exactly and still
    // parses.
    bytes.resize(UserSettings::maxFileSize, ' ');
    writeBytes(m_dir / "real.json", bytes);
    fs::create_symlink(m_dir / "real.json", m_file);
    EXPECT_EQ(UserSettings(m_file).string("appLanguage"), "ru");
}

TEST_F(UserSettingsTest, FailedRenameLeavesNoSideFile) {
    // A directory sits where the file should go, so the final rename fails.
    fs::create_directories(m_file / "occupied");
    UserSettings s(m_file);
    EXPECT_FALSE(s.setInteger("selectedTab", 1));
    // As with other failed writes, the value stays readable from memory.
    EXPECT_EQ(s.integer("selectedTab"), 1);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_file.parent_path()))
        names.push_back(entry.path().filename());
    // The one name listed is the blocking directory itself; a temporary file left by the failed
    // write would be a second.
    EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
    EXPECT_TRUE(fs::is_directory(m_file / "occupied"));
}

TEST_F(UserSettingsTest, EmptyPathKeepsSettingsInMemoryOnly) {
    // No path is given, so the value has to be answered from memory.
    UserSettings s;
    s.setReal("x", 1.5);
    EXPECT_EQ(s.real("x"), 1.5);
    EXPECT_TRUE(fs::is_empty(m_dir));
}

struct ParseCase {
    const char* name;
    const char* json;
    // The comparator is part of the map's type, and EXPECT_EQ needs the same type as parse
    // returns.
    std::map<std::string, UserSettings::Value, std::less<>> expected;
};

TEST(UserSettingsParse, KeepsScalarMembersAndSkipsOtherKinds) {
    // The spelling of a number decides its kind: 7 is an integer, while 2.0 and 1e3 are reals.
    // 18446744073709551615 is above 9223372036854775807, the largest std::int64_t, and is dropped,
    // not turned into a real that would lose digits.
    const ParseCase cases[] = {
        {"each kind",
         R"({"s":"t","i":-3,"u":7,"d":2.0,"e":1e3,"b":true})",
         {{"s", std::string("t")},
          {"i", std::int64_t{-3}},
          {"u", std::int64_t{7}},
          {"d", 2.0},
          {"e", 1000.0},
          {"b", true}}},
        {"null, array and object members skipped",
         R"({"n":null,"a":[1,2],"o":{"x":1},"k":false})",
         {{"k", false}}},
        {"integer beyond 64 bits skipped",
         R"({"big":18446744073709551615,"max":9223372036854775807})",
         {{"max", std::int64_t{9223372036854775807}}}},
        {"duplicate key: last wins", R"({"k":1,"k":"two"})", {{"k", std::string("two")}}},
        {"later member of another kind removes an earlier one", R"({"k":1,"k":[1]})", {}},
        {"empty object", "{}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UserSettings::parse(c.json), c.expected);
    }
}

TEST(UserSettingsParse, ThrowsOnMalformedInput) {
    // A root that is not an object is an error, although an array as a member is merely skipped.
    // 1e999 is beyond the range of a double and fails the whole text, whereas a too large integer
    // costs only its own member.
    const char* cases[] = {"",
                           "[]",
                           "1",
                           "null",
                           "\"x\"",
                           "{",
                           "{\"a\":}",
                           "{\"a\":1,}",
                           "{\"a\":\"\xC3\x28\"}",
                           "{\"a\":1e999}",
                           "{} {}"};
    for (const char* bytes : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_ANY_THROW((void)UserSettings::parse(bytes));
    }
}

TEST(UserSettingsParse, DeepNestingInAMemberIsSkippedWithoutRecursion) {
    // A parser that called itself for each bracket would need 200000 nested calls and could
    // exhaust the stack. The member k comes after the brackets to show that reading resumes
    // correctly.
    const std::string deep = "{\"deep\":" + std::string(200000, '[') + std::string(200000, ']') + ",\"k\":1}";
    const auto values = UserSettings::parse(deep);
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(values.count("k"), 1u);
}

// Sets an environment variable, or unsets it for a null value, and puts the former state back when
// the scope ends. The environment belongs to the whole process, so without this one test would
// change the next.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // Copied before the change, because setenv and unsetenv may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        // An empty m_old means the variable did not exist, which is different from one set to an
        // empty string, so it is unset again.
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // A copy would restore the variable a second time, possibly in the middle of another scope.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(UserSettingsLocation, FollowsXdgConfigHomeElseHome) {
    const ScopedEnv home("HOME", "/home/tester");
    {
        const ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/xdg");
        EXPECT_EQ(UserSettings::defaultLocation(), fs::path("/tmp/xdg/purslet/settings.json"));
    }
    // The cast lets the list deduce const char* for its elements. Unset, empty and relative values
    // must all fall back to .config under HOME.
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        const ScopedEnv xdg("XDG_CONFIG_HOME", unusable);
        EXPECT_EQ(UserSettings::defaultLocation(), fs::path("/home/tester/.config/purslet/settings.json"));
    }
}

TEST(UserSettingsStandard, SetStandardRedirectsAndNullRestoresTheInMemoryDefault) {
    // Taken before the redirect, so the last check can tell that the very same default object
    // returns.
    UserSettings& fallback = UserSettings::standard();
    UserSettings mine;
    UserSettings::setStandard(&mine);
    EXPECT_EQ(&UserSettings::standard(), &mine);
    // standard() hands out mine itself, a local object, so the redirect has to be undone before
    // the test ends.
    UserSettings::setStandard(nullptr);
    EXPECT_EQ(&UserSettings::standard(), &fallback);
}

} // namespace
