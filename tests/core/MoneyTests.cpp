/*
 * Checks how amounts held as whole cents are turned into display text and added. The display cases
 * write a language code into a settings object that the fixture installs as the standard one, then
 * compare the text Money::display returns. The system-language case also sets the LANGUAGE
 * variable and resets L10n before it reads a text. The addition case needs none of this and runs
 * without a fixture.
 */
#include "Models/Money.h"

#include "Localization/L10n.h"
#include "Support/UserSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace purslet {
namespace {

class MoneyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The standard settings point at a member of this fixture, so TearDown must set the
        // pointer back to null before that member is destroyed.
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
    }
    void TearDown() override { UserSettings::setStandard(nullptr); }
    void setLanguage(const std::string& code) { m_settings.setString("appLanguage", code); }

    UserSettings m_settings;
};

struct MoneyCase {
    const char* language;
    std::int64_t cents;
    const char* expected;
};

TEST_F(MoneyTest, TwoDecimalsNoGroupingAndTheEuroSignAfterASpace) {
    const MoneyCase cases[] = {
        {"en", 1250, "12.50 €"},
        {"ru", 1250, "12,50 €"},
        {"de", 1250, "12,50 €"},
        {"en", 0, "0.00 €"},
        {"ru", 0, "0,00 €"},
        {"en", -5, "-0.05 €"},
        {"ru", -5, "-0,05 €"},
        {"de", -5, "-0,05 €"},
        {"en", 100000000, "1000000.00 €"},
        {"ru", 100000000, "1000000,00 €"},
        {"de", 100000000, "1000000,00 €"},
        {"en", 1, "0.01 €"},
        {"en", 123456789012, "1234567890.12 €"},
        {"en", -199999, "-1999.99 €"},
        // Beyond a double's 53 bits the cents still show as they are.
        {"en", 9007199254740993, "90071992547409.93 €"},
        {"en", std::numeric_limits<std::int64_t>::max(), "92233720368547758.07 €"},
        {"en", std::numeric_limits<std::int64_t>::min(), "-92233720368547758.08 €"},
        {"ru", std::numeric_limits<std::int64_t>::min(), "-92233720368547758,08 €"},
    };
    for (const MoneyCase& c : cases) {
        setLanguage(c.language);
        EXPECT_EQ(Money::display(c.cents), c.expected) << c.language << " " << c.cents;
    }
}

TEST_F(MoneyTest, ALanguageChangeShowsInTheNextText) {
    setLanguage("en");
    EXPECT_EQ(Money::display(350), "3.50 €");
    setLanguage("ru");
    EXPECT_EQ(Money::display(350), "3,50 €");
    setLanguage("en");
    EXPECT_EQ(Money::display(350), "3.50 €");
}

// The environment decides the preferred localisation of "system"; put it back afterwards.
class SystemLanguageTest : public MoneyTest {
  protected:
    void SetUp() override {
        MoneyTest::SetUp();
        // getenv returns a pointer into the environment that setenv may invalidate, so the value
        // is copied. An unset variable stays nullopt, which TearDown tells apart from a set but
        // empty one.
        if (const char* value = std::getenv("LANGUAGE")) {
            m_previous = value;
        }
    }
    void TearDown() override {
        if (m_previous) {
            setenv("LANGUAGE", m_previous->c_str(), 1);
        } else {
            unsetenv("LANGUAGE");
        }
        // Reset after LANGUAGE is back, so that a preference worked out anew starts from the
        // restored value.
        L10n::resetForTesting();
        MoneyTest::TearDown();
    }
    std::optional<std::string> m_previous;
};

TEST_F(SystemLanguageTest, SystemAndAnEmptyCodeFollowThePreferredLocalisation) {
    setenv("LANGUAGE", "ru:en", 1);
    L10n::resetForTesting();
    setLanguage("system");
    EXPECT_EQ(Money::display(1250), "12,50 €");
    setLanguage("");
    EXPECT_EQ(Money::display(1250), "12,50 €");
    setLanguage("en");
    EXPECT_EQ(Money::display(1250), "12.50 €");
}

TEST(MoneyAddCents, SaturatesAtTheLimits) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(Money::addCents(1250, -250), 1000);
    EXPECT_EQ(Money::addCents(max, 1), max);
    // The exact sum is 5 above the maximum: the result stops there instead of wrapping round to a
    // negative number.
    EXPECT_EQ(Money::addCents(max - 5, 10), max);
    EXPECT_EQ(Money::addCents(min, -1), min);
    // Opposite limits add to exactly -1, which fits, so nothing is clamped.
    EXPECT_EQ(Money::addCents(min, max), -1);
    EXPECT_EQ(Money::addCents(max, min), -1);
}

} // namespace
} // namespace purslet
