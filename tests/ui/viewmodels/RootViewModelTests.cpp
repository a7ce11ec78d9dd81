/*
 * Checks that RootAlert::decide turns a store error and the days left into at most one alert, and
 * that its texts follow the language in the settings. The fixture makes its own settings the
 * standard ones, so a test changes the language by writing appLanguage there.
 */
#include "Views/Root/RootViewModel.h"

#include "Localization/L10n.h"
#include "Support/UserSettings.h"

#include <gtest/gtest.h>

namespace purslet {
namespace {

class RootAlertTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
        m_settings.setString("appLanguage", "en");
    }
    // m_settings dies with the fixture, so the standard pointer must not outlive it.
    void TearDown() override { UserSettings::setStandard(nullptr); }
    UserSettings m_settings;
};

TEST_F(RootAlertTest, DecidesOneAlert) {
    struct Case {
        const char* name;
        std::optional<std::string> storeError;
        std::optional<std::int64_t> daysLeft;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {"store error wins over expiry", "broken", 1, "store"},
        {"2 days warns", std::nullopt, 2, "expiring-2"},
        {"3 days is quiet", std::nullopt, 3, std::nullopt},
        {"negative shows 0", std::nullopt, -1, "expiring-0"},
        {"no install date is quiet", std::nullopt, std::nullopt, std::nullopt},
        {"empty store error still alerts", "", std::nullopt, "store"},
    };
    for (const Case& c : cases) {
        const auto alert = RootAlert::decide(c.storeError, c.daysLeft);
        // A mismatch ends the test here, so c.id is read below only when it holds a value.
        ASSERT_EQ(alert.has_value(), c.id.has_value()) << c.name;
        if (alert) {
            EXPECT_EQ(alert->id(), *c.id) << c.name;
        }
    }
}

TEST_F(RootAlertTest, MessagesInBothLanguages) {
    const auto store = RootAlert::decide(std::string("disk I/O error"), std::nullopt);
    EXPECT_EQ(store->message(),
              "The app is running with temporary data. Expenses will not be saved.\n\ndisk I/O error");
    // An empty error drops the blank line and the detail but keeps the warning.
    EXPECT_EQ(RootAlert::decide(std::string(), std::nullopt)->message(),
              "The app is running with temporary data. Expenses will not be saved.");

    m_settings.setString("appLanguage", "ru");
    const auto expiring = RootAlert::decide(std::nullopt, 2);
    EXPECT_NE(expiring->title(), "Time to rebuild");
    EXPECT_NE(expiring->message().find('2'), std::string::npos);
    // The number has taken the placeholder's place in the translated text too.
    EXPECT_EQ(expiring->message().find("%lld"), std::string::npos);
}

} // namespace
} // namespace purslet
