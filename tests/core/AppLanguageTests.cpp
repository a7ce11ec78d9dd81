/*
 * Checks how the language choice is read, stored and announced. A language's raw value is the text
 * kept under "appLanguage"; a LanguageStore settles its selection from the launch arguments and
 * that text when it is built, and select() later rewrites the setting and calls the two hooks
 * around the change. The settings have to be filled before the store is built, because it reads
 * them then.
 */
#include "Localization/AppLanguage.h"

#include "Support/UserSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace purslet;
namespace fs = std::filesystem;

namespace {

TEST(AppLanguage, RawValuesRoundTripAndMatchExactly) {
    EXPECT_EQ(std::vector<AppLanguage>(allAppLanguages.begin(), allAppLanguages.end()),
              (std::vector<AppLanguage>{AppLanguage::system, AppLanguage::english, AppLanguage::russian}));
    for (const auto language : allAppLanguages)
        EXPECT_EQ(appLanguageFromRawValue(rawValue(language)), language);
    EXPECT_EQ(rawValue(AppLanguage::system), "system");
    EXPECT_EQ(rawValue(AppLanguage::english), "en");
    EXPECT_EQ(rawValue(AppLanguage::russian), "ru");
    // The match is on the whole text and its case, with no trimming and no fallback from a region
    // form such as en_US to en.
    for (const char* other : {"", "EN", "Ru", "System", "de", " en", "en_US"}) {
        EXPECT_EQ(appLanguageFromRawValue(other), std::nullopt) << other;
    }
}

struct LaunchCase {
    const char* name;
    std::optional<std::string> stored;
    std::vector<std::string> arguments;
    AppLanguage selection;
    std::optional<std::string> storedAfter;
};

TEST(LanguageStore, LaunchArgumentsAndStoredChoice) {
    // An argument is stored as given even if it names no language: -appLanguage=de leaves de in
    // the settings while the selection falls back to system. The first matching argument counts
    // wherever it stands, even at index 0, where the program name usually sits.
    const LaunchCase cases[] = {
        {"nothing stored, no argument", {}, {"purslet"}, AppLanguage::system, {}},
        {"stored choice is read", "ru", {"purslet"}, AppLanguage::russian, "ru"},
        {"argument overwrites the stored choice",
         "en",
         {"purslet", "-appLanguage=ru"},
         AppLanguage::russian,
         "ru"},
        {"first argument wins",
         {},
         {"purslet", "-appLanguage=ru", "-appLanguage=en"},
         AppLanguage::russian,
         "ru"},
        {"empty code is stored", "ru", {"purslet", "-appLanguage="}, AppLanguage::system, ""},
        {"unknown code is stored as given", "en", {"-appLanguage=de"}, AppLanguage::system, "de"},
        {"unknown stored code", "de", {}, AppLanguage::system, "de"},
        {"raw values are case-sensitive", "RU", {}, AppLanguage::system, "RU"},
        {"argument prefix is case-sensitive", "en", {"-applanguage=ru"}, AppLanguage::english, "en"},
        {"argument without the equals sign", "en", {"-appLanguage", "ru"}, AppLanguage::english, "en"},
        {"other arguments are skipped",
         {},
         {"-ui-testing", "x", "-appLanguage=en"},
         AppLanguage::english,
         "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserSettings settings;
        if (c.stored)
            settings.setString("appLanguage", *c.stored);
        const LanguageStore store(settings, c.arguments);
        EXPECT_EQ(store.selection(), c.selection);
        EXPECT_EQ(settings.string("appLanguage"), c.storedAfter);
    }
}

TEST(LanguageStore, ArgumentChoiceOutlivesTheLaunch) {
    std::string pattern = (fs::temp_directory_path() / "purslet-lang-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // mkdtemp() fills in the X letters inside pattern itself, so the path is built after the call.
    const fs::path file = fs::path(pattern) / "settings.json";
    {
        // The inner block ends the first launch: store and settings are destroyed before the file
        // is opened again, so the choice found below has come from disk.
        UserSettings settings(file);
        const LanguageStore store(settings, {"purslet", "-appLanguage=ru"});
    }
    UserSettings settings(file);
    const LanguageStore store(settings, {"purslet"});
    EXPECT_EQ(store.selection(), AppLanguage::russian);
    fs::remove_all(pattern);
}

TEST(LanguageStore, SelectWritesFirstThenTellsBeforeAndAfterTheChange) {
    UserSettings settings;
    LanguageStore store(settings, {});
    std::vector<std::string> events;
    // Reads the store and the settings at the moment of the call, so the event records that the
    // setting already holds the new value while selection() still gives the old one.
    store.willChange = [&](AppLanguage next) {
        events.push_back("will " + std::string(rawValue(next)) + " from " +
                         std::string(rawValue(store.selection())) + " stored " +
                         settings.string("appLanguage").value_or("-"));
    };
    store.didChange = [&](AppLanguage next) {
        events.push_back("did " + std::string(rawValue(next)) + " now " +
                         std::string(rawValue(store.selection())));
    };

    store.select(AppLanguage::english);
    EXPECT_EQ(store.selection(), AppLanguage::english);
    EXPECT_EQ(settings.string("appLanguage"), "en");
    EXPECT_EQ(events, (std::vector<std::string>{"will en from system stored en", "did en now en"}));

    // The same choice again still writes the setting and publishes.
    events.clear();
    // Changing the setting behind the store's back makes the second write visible; without this,
    // en would be there either way.
    settings.setString("appLanguage", "de");
    store.select(AppLanguage::english);
    EXPECT_EQ(settings.string("appLanguage"), "en");
    EXPECT_EQ(events, (std::vector<std::string>{"will en from en stored en", "did en now en"}));

    store.select(AppLanguage::system);
    EXPECT_EQ(settings.string("appLanguage"), "system");
    EXPECT_EQ(store.selection(), AppLanguage::system);
}

// select() has to pass over hooks that were not set.
TEST(LanguageStore, SelectWithoutObserversJustChanges) {
    UserSettings settings;
    LanguageStore store(settings, {});
    store.select(AppLanguage::russian);
    EXPECT_EQ(store.selection(), AppLanguage::russian);
    EXPECT_EQ(settings.string("appLanguage"), "ru");
}

} // namespace
