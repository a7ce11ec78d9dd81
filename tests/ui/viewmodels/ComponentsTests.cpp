/*
 * Checks how a stored expense becomes the texts and colour of a list row, and how stored or typed
 * texts are bounded for display. The fixture installs its own settings object as the standard one
 * and points localization at the test resources. Each row test sets "appLanguage" before calling
 * ExpenseRowValues::of, because names and amounts depend on it. The ShownText tests need no
 * fixture, as they work on plain strings.
 */
#include "Views/Components/ExpenseRowValues.h"
#include "Views/Components/ShownText.h"

#include "Localization/L10n.h"
#include "Support/UserSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace purslet {
namespace {

class ExpenseRowValuesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
    }
    // The standard pointer refers to a member of the fixture, so it is cleared before that member
    // is destroyed.
    void TearDown() override { UserSettings::setStandard(nullptr); }
    UserSettings m_settings;
};

TEST_F(ExpenseRowValuesTest, UncategorisedExpenseInBothLanguages) {
    const Expense expense(12.5, Date(1.7e9), "", nullptr, Date(1.7e9));
    struct Case {
        const char* language;
        const char* name;
        const char* amount;
    };
    // The language changes between two calls on the same expense, so the name and the decimal
    // separator must be looked up on each call, not remembered from the first.
    for (const Case& c : {Case{"en", "Uncategorized", "12.50 €"}, Case{"ru", "Без категории", "12,50 €"}}) {
        m_settings.setString("appLanguage", c.language);
        const ExpenseRowValues values = ExpenseRowValues::of(expense);
        EXPECT_EQ(values.emoji, QString::fromUtf8("📦"));
        EXPECT_EQ(values.name, QString::fromUtf8(c.name)) << c.language;
        EXPECT_EQ(values.amountText, QString::fromUtf8(c.amount)) << c.language;
        EXPECT_EQ(values.color, QColor(0x94, 0xA3, 0xB8));
    }
}

TEST_F(ExpenseRowValuesTest, CategorisedExpenseUsesCategoryLook) {
    m_settings.setString("appLanguage", "ru");
    // The last argument is set here and std::nullopt in the long-name test; with it, the stored
    // name "Food" shows as the Russian "Еда".
    auto food = std::make_shared<Category>("Food", "🍔", "#F97316", 0, Date(0), std::string("Food"));
    const Expense expense(0.05, Date(1.7e9), "lunch", food, Date(1.7e9));
    const ExpenseRowValues values = ExpenseRowValues::of(expense);
    EXPECT_EQ(values.name, QString::fromUtf8("Еда"));
    EXPECT_EQ(values.emoji, QString::fromUtf8("🍔"));
    EXPECT_EQ(values.note, QStringLiteral("lunch"));
    EXPECT_EQ(values.color, QColor(0xF9, 0x73, 0x16));
}

// Repeats a whole string, because std::string's fill constructor takes a single byte and "Ж" has
// two in UTF-8. Zero times gives an empty string.
std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// What a screen draws of a stored text: its start, never cut inside a UTF-8 sequence or a
// grapheme where that can be avoided, whatever the stored size.
TEST(ShownTextTest, PrefixIsBoundedAndCutBetweenCharacters) {
    const std::string family = "👨‍👩‍👧"; // five code points, one character
    struct Case {
        const char* what;
        std::string text;
        qsizetype limit;
        QString expected;
    };
    // "ab" and the family make 2 + 5 = 7 code points. A limit of 4 falls inside the family and
    // goes back to "ab", while 7 keeps it. An accented "e" that alone exceeds the limit is still
    // cut, since going back would leave nothing. Each invalid byte counts as one replacement
    // character.
    const Case cases[] = {
        {"short text whole", "Food", 200, "Food"},
        {"exactly the limit", std::string(200, 'a'), 200, QString(200, 'a')},
        {"10,000 characters", std::string(10000, 'a'), 200, QString(200, 'a')},
        {"multi-byte letters", repeated("Ж", 300), 5, QString(5, QChar(0x0416))},
        {"a grapheme across the limit goes whole", "ab" + family + "cd", 4, "ab"},
        {"a grapheme that ends at the limit stays", "ab" + family + "cd", 7,
         QString::fromStdString("ab" + family)},
        {"a first character longer than the limit is cut inside", "e\u0301\u0301\u0301f", 2,
         QString::fromUtf8("e\u0301")},
        {"bytes that are not UTF-8", "a\xff\xfe" + std::string(300, 'b'), 3,
         QString::fromUtf8("a\uFFFD\uFFFD")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShownText::prefix(c.text, c.limit), c.expected);
    }

    // For ASCII, one byte is one code point and one QString unit, so size() can be compared
    // directly with the default limit.
    const std::string megabyte(1 << 20, 'n');
    EXPECT_EQ(ShownText::prefix(megabyte).size(), ShownText::maximumCodePoints);
}

TEST(ShownTextTest, SingleLineTurnsLineBreaksIntoSpaces) {
    EXPECT_EQ(ShownText::singleLine("one\ntwo\r\n\nthree\u2028four"), "one two three four");
    // The "x" is missing from the result because the text is cut to its limit before the run of
    // breaks becomes one space.
    EXPECT_EQ(ShownText::singleLine(std::string(300, '\n') + "x"), " ");
    EXPECT_EQ(ShownText::singleLine("  spaced  "), "  spaced  ");
}

TEST(ShownTextTest, TypedTextIsCountedInCharacters) {
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    // The family takes eight UTF-16 units, so size() would give 10 here where a reader sees 3
    // characters.
    EXPECT_EQ(ShownText::characterCount(family + "ab"), 3);
    EXPECT_EQ(ShownText::characterCount(""), 0);
    EXPECT_EQ(ShownText::firstCharacters(family + family + "c", 2), family + family);
    EXPECT_EQ(ShownText::firstCharacters("abc", 10), "abc");
}

TEST_F(ExpenseRowValuesTest, StoredTextsShowTheirBoundedStart) {
    m_settings.setString("appLanguage", "en");
    auto huge = std::make_shared<Category>(std::string(10000, 'N'), std::string(5000, 'E'), "#F97316", 0,
                                           Date(0), std::nullopt);
    // The text before the run of "z" is 10 + 1 + 12 = 23 characters, which is the 23 in the last
    // check.
    const Expense expense(1, Date(1.7e9), "first line\nsecond line " + std::string(1 << 20, 'z'), huge,
                          Date(1.7e9));
    const ExpenseRowValues values = ExpenseRowValues::of(expense);
    EXPECT_EQ(values.name, QString(200, 'N'));
    EXPECT_EQ(values.emoji, QString(200, 'E'));
    EXPECT_TRUE(values.note.startsWith("first line second line zzz")) << values.note.toStdString();
    EXPECT_EQ(values.note.size(), 200);
    EXPECT_EQ(expense.note().size(), 23u + (1u << 20)) << "the record keeps the whole note";
}

} // namespace
} // namespace purslet
