/*
 * Checks language choice, text lookup and placeholder filling against a throwaway bundle, then
 * checks the shipped tables themselves. L10n and the standard settings are process-wide, so the
 * fixture points both at its own directory and settings object before a test and puts them back
 * afterwards. Fixture tests store a language code and then look texts up. Tables and the list of
 * preferred languages are cached, so a changed environment counts only after resetForTesting. The
 * shipped-table tests skip the fixture and parse the resource files directly, because a lookup
 * through L10n would answer a missing key with the key itself and hide the gap.
 */
#include "Localization/L10n.h"

#include "Localization/AppLanguage.h"
#include "Localization/StringsTable.h"
#include "Support/UserSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace purslet;
namespace fs = std::filesystem;

namespace {

// The variables that can steer the language choice. They are saved, cleared and restored as a
// group, so the locale of the machine running the tests cannot change a result.
constexpr const char* kLocaleVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Replaces an existing file. The stream is a temporary, so it is flushed and closed by the end of
// the statement and the next lookup sees the whole content.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string instead of an error, so callers have to check
// what they got.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A bundle with an English table that lacks one key, a Russian table, and no German table; the
// locale variables are cleared and the settings are a fresh in-memory instance.
class L10nTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : kLocaleVariables) {
            const char* value = std::getenv(name);
            // The value is copied before unsetenv, which may invalidate the pointer from getenv.
            // nullopt keeps "was not set" apart from "was set to an empty string", so TearDown can
            // restore either.
            m_savedEnv.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        m_savedBundle = L10n::bundleDirectory();
        // mkdtemp writes the final name over the X characters, so the pattern has to be a
        // modifiable string and becomes the root path afterwards.
        std::string pattern = (fs::temp_directory_path() / "purslet-l10n-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // Two levels below the root, so that paths climbing out of the bundle with "../" still
        // land inside the temporary directory, where a test can plant tables.
        m_bundle = m_root / "share" / "purslet";
        writeFile(m_bundle / "en.lproj" / "Localizable.strings",
                  "\"Today\" = \"Today\";\n\"Items: %lld\" = \"Items: %lld\";\n");
        writeFile(m_bundle / "ru.lproj" / "Localizable.strings",
                  "/* Russian */\n\"Today\" = \"Сегодня\";\n\"Items: %lld\" = \"Записей: %lld\";\n"
                  "\"Could not read the backup: %@\" = \"Не удалось прочитать резервную копию: %@\";\n"
                  "\"Only Russian\" = \"Только русский\";\n");
        fs::create_directories(m_bundle / "notalanguage"); // not a .lproj directory
        // The name looks like a French table, but there is no directory behind it. The language
        // choice must therefore pass French over, which the fr cases below rely on.
        writeFile(m_bundle / "fr.lproj", "a file, not a directory");
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(m_bundle);
        // Comes last, once environment, bundle and settings are in place, so nothing cached by an
        // earlier test is used with the new setup.
        L10n::resetForTesting();
    }

    void TearDown() override {
        // The standard settings point at a member of this fixture, so they are detached before the
        // fixture is destroyed.
        UserSettings::setStandard(nullptr);
        L10n::setBundleDirectory(m_savedBundle);
        L10n::resetForTesting();
        for (const auto& [name, value] : m_savedEnv) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(m_root, ec);
    }

    // Writes to the object installed as the standard settings. No reset is needed after it: the
    // next lookup must already use the new code.
    void setLanguage(const char* code) { m_settings.setString("appLanguage", code); }

    UserSettings m_settings;
    fs::path m_root;
    fs::path m_bundle;
    fs::path m_savedBundle;
    // The names point to the string literals in kLocaleVariables, so only the values need their
    // own copies.
    std::vector<std::pair<const char*, std::optional<std::string>>> m_savedEnv;
};

TEST_F(L10nTest, LooksUpTheStoredLanguageAndFallsBackToTheKey) {
    struct Case {
        const char* code;
        const char* key;
        const char* expected;
    };
    // "Only Russian" exists in the Russian table alone. Asking for it in English or German must
    // give the key, which shows that a lookup does not wander into another language's table.
    const Case cases[] = {
        {"ru", "Today", "Сегодня"},
        {"ru", "Not translated", "Not translated"},
        {"en", "Today", "Today"},
        {"en", "Only Russian", "Only Russian"}, // missing from the English table: the key
        {"de", "Today", "Today"},               // no German table: English texts
        {"de", "Only Russian", "Only Russian"},
        {"ru", "", ""},
        {"ru", "today", "today"}, // keys are exact
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.key);
        setLanguage(c.code);
        EXPECT_EQ(L10n::t(c.key), c.expected);
    }
}

TEST_F(L10nTest, EachTableIsReadOnceAndNeverAgain) {
    setLanguage("ru");
    EXPECT_EQ(L10n::t("Today"), "Сегодня");
    EXPECT_EQ(L10n::t("Items: %lld"), "Записей: %lld");
    // Two lookups in one language cost one load.
    EXPECT_EQ(L10n::tableLoadCountForTesting(), 1);

    // A file that changes while the process runs is not re-read.
    writeFile(m_bundle / "ru.lproj" / "Localizable.strings", "\"Today\" = \"Changed\";");
    setLanguage("en");
    EXPECT_EQ(L10n::t("Today"), "Today");
    setLanguage("ru");
    // "Changed" here would mean that switching away and back had read the file again. The count of
    // 2 below is one load each for Russian and English.
    EXPECT_EQ(L10n::t("Today"), "Сегодня");
    EXPECT_EQ(L10n::tableLoadCountForTesting(), 2);

    // A missing table is cached as empty too.
    setLanguage("de");
    EXPECT_EQ(L10n::t("Today"), "Today");
    // With the whole bundle gone, the lookups that follow can be answered from memory only.
    fs::remove_all(m_bundle);
    EXPECT_EQ(L10n::t("Today"), "Today");
    setLanguage("ru");
    EXPECT_EQ(L10n::t("Today"), "Сегодня");
    // The failed attempt for German counts as the third load, and it is not repeated on the second
    // German lookup.
    EXPECT_EQ(L10n::tableLoadCountForTesting(), 3);
}

TEST_F(L10nTest, UnreadableOrMalformedTableShowsKeys) {
    // Overwritten before the first Russian lookup, so the broken version is the one loaded. Its
    // first entry is well formed, yet "Today" must show its key: one bad entry discards the whole
    // table.
    writeFile(m_bundle / "ru.lproj" / "Localizable.strings", "\"Today\" = \"Сегодня\";\n\"broken\" = ");
    setLanguage("ru");
    EXPECT_EQ(L10n::t("Today"), "Today");
    fs::create_directories(m_bundle / "uk.lproj" / "Localizable.strings"); // a directory, not a file
    setLanguage("uk");
    EXPECT_EQ(L10n::t("Today"), "Today");
}

TEST_F(L10nTest, CodeCannotReachOutsideTheBundle) {
    // From the bundle, "../evil" leads to this table and "../../evil" to the next one. Both files
    // exist and are valid, so simply joining the code to the bundle path would show "pwned".
    writeFile(m_bundle.parent_path() / "evil.lproj" / "Localizable.strings", "\"Today\" = \"pwned\";");
    writeFile(m_root / "evil.lproj" / "Localizable.strings", "\"Today\" = \"pwned\";");
    for (const char* code : {"../evil", "../../evil", "/tmp/x"}) {
        setLanguage(code);
        // The stored code comes back unchanged, so the refusal has to happen when the table is
        // looked up and not when the code is chosen.
        EXPECT_EQ(L10n::effectiveCode(), code);
        EXPECT_EQ(L10n::t("Today"), "Today");
    }
}

// One row of the test below. In stored, nullopt means the setting is absent and "" means an empty
// string is stored; both must behave like "system". Variables not listed in env are unset.
struct CodeCase {
    const char* name;
    std::optional<std::string> stored;
    std::vector<std::pair<const char*, const char*>> env;
    std::string expected;
};

TEST_F(L10nTest, EffectiveCode) {
    // Stored codes and environment codes follow different rules: a stored "de" is kept although it
    // has no table, while environment languages must be shipped. For "de:fr_FR:ru", de has no
    // directory and fr is a plain file, so ru is chosen.
    const CodeCase cases[] = {
        {"nothing stored, no locale", {}, {}, "en"},
        {"stored system, no locale", "system", {}, "en"},
        {"stored empty, no locale", "", {}, "en"},
        {"stored code wins over the environment", "ru", {{"LANGUAGE", "en"}}, "ru"},
        {"stored unshipped code is kept", "de", {{"LANG", "ru_RU.UTF-8"}}, "de"},
        {"system follows LANGUAGE", "system", {{"LANGUAGE", "ru:en"}, {"LANG", "en_US.UTF-8"}}, "ru"},
        {"empty follows the environment", "", {{"LANG", "ru_RU.UTF-8"}}, "ru"},
        {"unshipped languages are passed over", "system", {{"LANGUAGE", "de:fr_FR:ru"}}, "ru"},
        {"LC_ALL before LANG", {}, {{"LC_ALL", "ru_RU.UTF-8"}, {"LANG", "en_GB.UTF-8"}}, "ru"},
        {"LC_MESSAGES before LANG", {}, {{"LC_MESSAGES", "ru_RU"}, {"LANG", "en_GB"}}, "ru"},
        {"C and POSIX mean nothing",
         {},
         {{"LC_ALL", "C.UTF-8"}, {"LC_MESSAGES", "POSIX"}, {"LANG", "ru"}},
         "ru"},
        {"modifier stripped", {}, {{"LANG", "ru@latin"}}, "ru"},
        {"no shipped language in the environment",
         "system",
         {{"LANGUAGE", "de:fr"}, {"LANG", "ja_JP.UTF-8"}},
         "en"},
        {"a .lproj file is not a language", "system", {{"LANG", "fr_FR.UTF-8"}}, "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All four are cleared, not just those the row sets, or a variable from the previous row
        // would leak into this one.
        for (const char* name : kLocaleVariables)
            ::unsetenv(name);
        for (const auto& [name, value] : c.env)
            ::setenv(name, value, 1);
        // The preferred languages are computed once, so without this a row could be answered from
        // an earlier row's environment.
        L10n::resetForTesting();
        if (c.stored)
            setLanguage(c.stored->c_str());
        else
            m_settings.remove("appLanguage");
        EXPECT_EQ(L10n::effectiveCode(), c.expected);
    }
}

TEST_F(L10nTest, PreferredLocalizationsListShippedLanguagesOnceAndAreComputedOnce) {
    ::setenv("LANGUAGE", "fr:ru_RU:en_GB:ru", 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    // fr is skipped because it is a plain file, ru_RU gives ru and en_GB gives en. The later ru
    // and the en_US from LANG are repeats and add nothing.
    EXPECT_EQ(L10n::preferredLocalizations(), (std::vector<std::string>{"ru", "en"}));
    ::setenv("LANGUAGE", "en", 1);
    // The changed variable is ignored until the reset, after which LANGUAGE and LANG both give en,
    // listed once.
    EXPECT_EQ(L10n::preferredLocalizations(), (std::vector<std::string>{"ru", "en"}));
    L10n::resetForTesting();
    EXPECT_EQ(L10n::preferredLocalizations(), (std::vector<std::string>{"en"}));
}

TEST_F(L10nTest, SelectingALanguageTakesEffectAtOnce) {
    // Nothing is stored and no locale is set, so the Russian text below can come only from the
    // argument, which takes effect as soon as the store is constructed.
    LanguageStore store(m_settings, {"purslet", "-appLanguage=ru"});
    EXPECT_EQ(L10n::t("Today"), "Сегодня");
    std::string seenByObserver;
    // The callback does its own lookup to fix the order inside select: the new language must
    // already be in force when it runs. seenByObserver starts empty, so a callback that never ran
    // would fail the check too.
    store.willChange = [&](AppLanguage) { seenByObserver = L10n::t("Today"); };
    store.select(AppLanguage::english);
    EXPECT_EQ(seenByObserver, "Today");
    EXPECT_EQ(L10n::effectiveCode(), "en");
}

TEST_F(L10nTest, FormatFillsTheFirstPlaceholderAfterLookup) {
    setLanguage("ru");
    EXPECT_EQ(L10n::format("Items: %lld", std::int64_t{5}), "Записей: 5");
    EXPECT_EQ(L10n::format("Items: %lld", std::int64_t{-12}), "Записей: -12");
    // The inserted text contains a placeholder of its own, which must stay as it is: arguments are
    // not scanned again.
    EXPECT_EQ(L10n::format("Could not read the backup: %@", "bad %lld file"),
              "Не удалось прочитать резервную копию: bad %lld file");
    // This key is in no table, so the key itself serves as the format. One argument fills one
    // placeholder and the second stays visible.
    EXPECT_EQ(L10n::format("%lld of %lld", std::int64_t{1}), "1 of %lld");
    // An argument with no placeholder to fill is dropped without an error.
    EXPECT_EQ(L10n::format("No placeholder", std::int64_t{1}), "No placeholder");
    EXPECT_EQ(L10n::format("Today", "x"), "Сегодня");
    setLanguage("en");
    // The smallest value has no positive counterpart in 64 bits, so code that negates first and
    // then prints the digits would overflow here.
    EXPECT_EQ(L10n::format("Items: %lld", std::numeric_limits<std::int64_t>::min()),
              "Items: -9223372036854775808");
}

// The shipped tables.

fs::path shippedResources() {
    // Starts from the source directory supplied by the build, so the tables are checked as they
    // stand in the source tree.
    return fs::path(PURSLET_TEST_SOURCE_DIR) / ".." / "src" / "app" / "resources";
}

StringsTable shippedTable(const char* code) {
    return parseStringsTable(
        readFile(shippedResources() / (std::string(code) + ".lproj") / "Localizable.strings"));
}

// The printf-style conversions of a text, in order ("%lld", "%@", ...).
std::vector<std::string> placeholders(std::string_view text) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        // Skips flags, width, precision and length modifiers; the first character outside that set
        // ends the conversion. In "%lld" it passes both l characters and stops at d, giving the
        // whole "%lld". A space counts as a flag, so "100% sure" gives "% s".
        std::size_t j = i + 1;
        while (j < text.size() &&
               std::string_view("0123456789.$-+# hlqLjzt").find(text[j]) != std::string_view::npos) {
            ++j;
        }
        // A text that ends in the middle of a conversion adds nothing.
        if (j < text.size())
            found.emplace_back(text.substr(i, j - i + 1));
        // Continues after the conversion character, so "%%" is found once and its second % does
        // not start another.
        i = j;
    }
    return found;
}

TEST(ShippedStringTables, EnglishAndRussianHaveTheSameKeysAndPlaceholders) {
    const auto en = shippedTable("en");
    const auto ru = shippedTable("ru");
    // An empty table would let the loops below pass without comparing anything, so the test stops
    // here.
    ASSERT_FALSE(en.empty()) << "en.lproj is missing or malformed";
    ASSERT_FALSE(ru.empty()) << "ru.lproj is missing or malformed";
    // A plural form's key is its text's key, "|" and the form ("Every %lld days|few"): each
    // language has the forms its plural rules use, and every text with forms has "|other".
    auto pluralBase = [](const std::string& key) {
        // Splits at the last bar: "Every %lld days|few" gives "Every %lld days". An empty result
        // means the key is not a plural form.
        const auto bar = key.rfind('|');
        return bar == std::string::npos ? std::string() : key.substr(0, bar);
    };
    for (const auto& [key, value] : en) {
        const std::string base = pluralBase(key);
        if (!base.empty()) {
            EXPECT_TRUE(en.count(base + "|other")) << "no |other form in en.lproj: " << key;
            EXPECT_TRUE(ru.count(base + "|other")) << "no |other form in ru.lproj: " << key;
            // Plural forms skip the checks below, since their text cannot equal a key that ends in
            // the form's name.
            continue;
        }
        EXPECT_EQ(value, key) << "English texts are their own keys";
        EXPECT_TRUE(ru.count(key)) << "missing in ru.lproj: " << key;
    }
    for (const auto& [key, value] : ru) {
        const std::string base = pluralBase(key);
        // Russian may have forms that English lacks, so a key such as "Every %lld days|few" is
        // matched with the English "|other" form instead of an identical key.
        EXPECT_TRUE(en.count(base.empty() ? key : base + "|other")) << "missing in en.lproj: " << key;
        EXPECT_FALSE(value.empty()) << key;
        // The form suffix contains no %, so a plural key still yields its text's placeholders, and
        // a form that leaves out the number fails.
        auto want = placeholders(key);
        auto got = placeholders(value);
        // Sorted because a translation may need another word order; only the kinds and how often
        // they occur must agree.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << "placeholders differ for: " << key;
    }
}

TEST(ShippedStringTables, HoldEveryInterfaceText) {
    const char* keys[] = {
        "Food",
        "Transport",
        "Home",
        "Health",
        "Entertainment",
        "Shopping",
        "Phone",
        "Other",
        "Expenses",
        "Analysis",
        "Settings",
        "Time to rebuild",
        "Could not open the database",
        "The app is running with temporary data. Expenses will not be saved.",
        "This build's signature expires in %lld days. Rebuild from Xcode to keep the app running.",
        "Today",
        "Yesterday",
        "The backup file has no categories and no expenses.",
        "The backup contains an invalid amount.",
        "This backup was created by a newer version of the app (format %lld).",
        "Could not prepare the export file.",
        "Items: %lld",
        "Month total",
        "No expenses yet",
        "Add your first expense for this month.",
        "Add expense",
        "Delete",
        "Expense deleted",
        "Undo",
        "New expense",
        "Category",
        "0.00",
        "Date",
        "Note",
        "Cancel",
        "Save",
        "Uncategorized",
        "No expenses this month.",
        "Total",
        "By month",
        "New category",
        "Name",
        "Icon",
        "Color",
        "e.g. Food",
        "Custom emoji",
        "Delete category",
        "Categories",
        "Add category",
        "Data",
        "Export CSV",
        "Backup (JSON)",
        "Restore",
        "Restore from backup",
        "Restore from backup?",
        "Current expenses and categories will be replaced.",
        "Could not read the backup: %@",
        "Could not restore the backup: %@",
        "Delete all expenses",
        "Delete all expenses?",
        "Categories will stay; only expense records will be deleted.",
        "Error",
        "Language",
        "System",
        "Haptic feedback",
        "Currency",
        "About",
        "Version",
        "Build date",
        "Signature expires",
        "Expires in %lld days",
        "Open Folder",
        "Copy Path",
        "The file is ready to share.",
        "Folder",
        "Path copied",
    };
    // Only the Russian table is searched. The test above requires each Russian key to have its
    // English counterpart, which covers the other side.
    const auto ru = shippedTable("ru");
    for (const char* key : keys)
        EXPECT_TRUE(ru.count(key)) << key;
    // These Russian names must stay as the category-name aliases expect them.
    EXPECT_EQ(ru.at("Food"), "Еда");
    EXPECT_EQ(ru.at("Other"), "Прочее");
    EXPECT_EQ(ru.at("Items: %lld"), "Записей: %lld");
}

// The titles and buttons that came after the original screens are written in header
// capitalization, as GNOME's writing guidelines ask: every word capitalized except articles,
// coordinating conjunctions and prepositions of up to three letters that are neither the first
// nor the last word. (The original screens' own texts keep the form they were given.) Each is
// looked up in the shipped English table, so a text changed there is checked as shipped.
TEST(ShippedStringTables, NewTitlesAndButtonsUseHeaderCapitalization) {
    const char* titles[] = {
        // header bar, menu, shortcuts and About
        "Main Menu", "Import CSV…", "Export CSV…", "Back Up…", "Restore…", "Keyboard Shortcuts", "About Purslet",
        "Open Data Folder", "Data Folder", "Moving Around", "Show Expenses", "Next or Previous Group",
        "Move Within a Group or Scroll", "Close a Dialog, a Panel or the Search",
        // files
        "Save As", "Save As…", "Replace", "File Name", "File Type", "Open in Another App", "Open Folder", "Copy Path",
        "Automatic Backups", "Open Backups Folder",
        // editing, recurring expenses, budgets, import
        "Edit Expense", "New Recurring Expense", "Edit Recurring Expense", "Add Recurring Expense",
        "Delete a Recurring Expense", "Change a Recurring Expense", "Last Day", "Monthly Budget", "Remove Budget",
        "Import CSV", "Import %lld Expenses", "Undo Import", "Restore Anyway", "Import Anyway",
    };
    // Compared exactly and in lower case. A capitalized "Or" is not found here and passes as a
    // capitalized word.
    const std::set<std::string> minor = {"a", "an", "the", "and", "but", "or", "nor", "for", "so", "yet",
                                         "at", "by", "in", "of", "on", "to", "up", "via", "per"};
    const auto en = shippedTable("en");
    for (const char* key : titles) {
        // Stops at the first missing title, because the next line needs the entry to exist.
        ASSERT_TRUE(en.count(key)) << "not in en.lproj: " << key;
        const std::string& text = en.at(key);
        std::vector<std::string> words;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find_first_of(" ,", at);
            // Neighbouring separators give an empty piece, which is dropped: the comma and space
            // after "Dialog" in "Close a Dialog, a Panel or the Search" yield no word between
            // them. Later code can therefore read the first character of any word.
            if (end != at)
                words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::string& word = words[i];
            // isalpha and isupper are undefined for negative values, which a plain char can hold
            // for bytes outside ASCII.
            const unsigned char first = static_cast<unsigned char>(word.front());
            if (!std::isalpha(first))
                continue; // a placeholder or a figure
            // In "Move Within a Group or Scroll", "a" and "or" are inner words and may stay lower
            // case. In "Back Up…" the last word gets no such exception and needs its capital.
            const bool inner = i > 0 && i + 1 < words.size();
            if (inner && minor.count(word))
                continue;
            EXPECT_TRUE(std::isupper(first)) << "\"" << word << "\" in \"" << text << "\"";
        }
    }
}

} // namespace

