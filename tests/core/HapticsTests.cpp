/*
 * Checks that haptics count as on unless the standard settings hold the boolean false under
 * hapticsEnabled; each test installs its own settings object as the standard one.
 */
#include "Support/Haptics.h"

#include "Support/UserSettings.h"

#include <gtest/gtest.h>

namespace purslet {
namespace {

class HapticsTest : public ::testing::Test {
  protected:
    void SetUp() override { UserSettings::setStandard(&m_settings); }
    // Withdraws the pointer while m_settings still exists, since the fixture destroys it right
    // after.
    void TearDown() override { UserSettings::setStandard(nullptr); }
    UserSettings m_settings;
};

TEST_F(HapticsTest, OnWithoutAnEntryAndFollowsTheSwitchAtEveryCall) {
    EXPECT_TRUE(Haptics::isEnabled());
    m_settings.setBoolean("hapticsEnabled", false);
    EXPECT_FALSE(Haptics::isEnabled());
    m_settings.setBoolean("hapticsEnabled", true);
    EXPECT_TRUE(Haptics::isEnabled());
    // Off first, so the final true can only come from the removal.
    m_settings.setBoolean("hapticsEnabled", false);
    m_settings.remove("hapticsEnabled");
    EXPECT_TRUE(Haptics::isEnabled());
}

TEST_F(HapticsTest, AnEntryOfAnotherTypeCountsAsNoEntry) {
    m_settings.setString("hapticsEnabled", "false");
    EXPECT_TRUE(Haptics::isEnabled());
    // A reader that converted 0 to a boolean would report off here.
    m_settings.setInteger("hapticsEnabled", 0);
    EXPECT_TRUE(Haptics::isEnabled());
    m_settings.setReal("hapticsEnabled", 0.0);
    EXPECT_TRUE(Haptics::isEnabled());
}

} // namespace
} // namespace purslet
