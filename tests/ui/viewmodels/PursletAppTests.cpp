/*
 * Starts the application object on a store path in a temporary folder and checks which store it
 * ends up using. A file that cannot be opened leads to a working replacement plus a recorded
 * error, one exact argument keeps the disk untouched, and a replacement that fails as well ends in
 * an exception. The fixture installs its own settings as the process-wide standard before each
 * case and withdraws them afterwards, before they are destroyed.
 */
#include "PursletApp.h"

#include "Localization/L10n.h"
#include "Store/StoreError.h"
#include "Support/UserSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace purslet {
namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PursletAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        m_directory = fs::temp_directory_path() / ("purslet-app-" + std::to_string(::getpid()));
        fs::create_directories(m_directory);
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
        m_settings.setString("appLanguage", "en");
    }
    void TearDown() override {
        UserSettings::setStandard(nullptr);
        fs::remove_all(m_directory);
    }
    fs::path m_directory;
    UserSettings m_settings;
};

TEST_F(PursletAppTest, UnreadableStoreFallsBackToMemoryAndLeavesTheFileAlone) {
    const fs::path store = m_directory / "purslet.sqlite";
    {
        std::ofstream out(store, std::ios::binary);
        out << "this is not a database, but it is somebody's file";
    }
    // Taken before the app starts, so the later comparison covers both the failed opening and the
    // save.
    const std::string before = bytesOf(store);

    PursletApp app({"-appLanguage=ru"}, m_settings, store);
    ASSERT_TRUE(app.storeError().has_value());
    EXPECT_FALSE(app.storeError()->empty());

    // The fallback works like any store, and nothing reaches the file.
    ModelContext& context = app.container().mainContext();
    context.insert(std::make_shared<Category>("Food", "🍔", "#F97316", 0, Date(0), std::nullopt));
    context.save();
    EXPECT_EQ(context.categories().size(), 1u);
    EXPECT_EQ(bytesOf(store), before);
    // The argument wins over the "en" stored by SetUp.
    EXPECT_EQ(app.language().selection(), AppLanguage::russian);
}

TEST_F(PursletAppTest, InMemoryOnlyForTheExactArgument) {
    const fs::path store = m_directory / "purslet.sqlite";
    {
        PursletApp app({"-ui-testing2"}, m_settings, store);
        EXPECT_FALSE(app.storeError().has_value());
        EXPECT_TRUE(fs::exists(store)) << "a longer argument keeps the on-disk store";
    }
    // The first app created this file; left in place, it would make the final check fail.
    fs::remove(store);
    PursletApp app({"-ui-testing"}, m_settings, store);
    EXPECT_FALSE(app.storeError().has_value());
    EXPECT_FALSE(fs::exists(store));
}

TEST_F(PursletAppTest, FailingFallbackStopsWithTheTemporaryStoreMessage) {
    std::optional<std::string> storeError;
    // Throwing from the supplied factory brings about the second failure without a real memory
    // shortage.
    auto failingMemory = []() -> std::unique_ptr<ModelContainer> {
        throw StoreError(StoreError::Kind::openFailed, "out of memory");
    };
    try {
        (void)PursletApp::openStore(true, m_directory / "unused.sqlite", storeError, failingMemory);
        FAIL() << "the fallback failure must stop the start-up";
    } catch (const TemporaryStoreError& error) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix check.
        EXPECT_EQ(std::string(error.what()).rfind("Could not create a temporary store: ", 0), 0u);
        EXPECT_NE(std::string(error.what()).find("out of memory"), std::string::npos);
    }
    EXPECT_TRUE(storeError.has_value()) << "the first failure is kept";
}

} // namespace
} // namespace purslet
