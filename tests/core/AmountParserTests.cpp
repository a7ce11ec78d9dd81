/*
 * Checks how typed text becomes an amount of money, and how notes are trimmed. One parameterized
 * test runs over a table of accepted texts and one of refused texts, and compares parseEuroAmount,
 * which gives euros, with parseAmount, which gives cents. Separate tests cover the process locale,
 * rounding to cents through an Expense record, and the reason readAmount gives for a refusal.
 * Trimming is tested at the end on its own, including text that is not valid UTF-8.
 */
#include "Support/AmountParser.h"
#include "Support/TextTrimming.h"

#include "Models/Expense.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

namespace purslet {
namespace {

// An empty amount means that the text must be refused. The text is a std::string, not a C string,
// so that a case can carry a zero byte in its middle.
struct AmountCase {
    const char* what;
    std::string text;
    std::optional<double> amount;
};

// GoogleTest finds this overload through the namespace of the type and uses it in failure
// messages. Without it the parameter would be printed as raw bytes.
void PrintTo(const AmountCase& c, std::ostream* out) {
    *out << c.what;
}

class AmountParsingTest : public ::testing::TestWithParam<AmountCase> {};

TEST_P(AmountParsingTest, ParsesTheWholeText) {
    const AmountCase& c = GetParam();
    const auto amount = parseEuroAmount(c.text);
    // This has to be an assertion that stops the test, because *amount is read further down. The
    // -1 is only printed, and cannot be mistaken for a result since negative amounts are refused.
    ASSERT_EQ(amount.has_value(), c.amount.has_value()) << c.what << ": " << amount.value_or(-1);
    // The cents are accepted exactly when the euro value is, and are its cents.
    EXPECT_EQ(parseAmount(c.text), c.amount ? centsFromAmount(*c.amount) : std::nullopt) << c.what;
    if (c.amount) {
        EXPECT_DOUBLE_EQ(*amount, *c.amount) << c.what;
    }
}

// A comma counts as the decimal point, so "1,5e2" is 1.5 x 100 = 150. Hexadecimal forms are
// accepted as well: "0x1p3" is 1 x 2^3 = 8. The generated names use the index, because a test name
// may hold only letters, digits and underscores, which the descriptions do not keep to.
INSTANTIATE_TEST_SUITE_P(
    Accepted, AmountParsingTest,
    ::testing::Values(AmountCase{"point", "12.5", 12.5}, AmountCase{"comma as point", "12,5", 12.5},
                      AmountCase{"comma with two decimals", "12,50", 12.5},
                      AmountCase{"spaces around", " 7 ", 7.0}, AmountCase{"exponent", "1e3", 1000.0},
                      AmountCase{"exponent with comma", "1,5e2", 150.0},
                      AmountCase{"the maximum itself", "1000000", 1'000'000.0},
                      AmountCase{"the maximum with decimals", "1000000.000", 1'000'000.0},
                      AmountCase{"leading plus", "+5", 5.0}, AmountCase{"no integer part", ".5", 0.5},
                      AmountCase{"no fraction digits", "5.", 5.0},
                      AmountCase{"tiny but positive", "0.004", 0.004},
                      AmountCase{"many fraction digits", "0.123456789012345", 0.123456789012345},
                      AmountCase{"hexadecimal", "0x10", 16.0}, AmountCase{"hexadecimal float", "0x1p3", 8.0},
                      AmountCase{"line breaks around", "\n\r 12.5\t\n", 12.5},
                      AmountCase{"Unicode spaces around",
                                 "\u00A0\u2003"
                                 "12\u3000",
                                 12.0},
                      AmountCase{"line and paragraph separators around",
                                 "\u2028"
                                 "3\u2029\u0085",
                                 3.0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Some literals are split on purpose: "\0" followed directly by 5 would be read as one octal
// escape, and "\xFF" followed by 12 as one long hexadecimal one. The length 4 is given so that the
// string does not end at its zero byte. A text with both a point and a comma is refused, not
// guessed at: "1.000,50" is no amount.
INSTANTIATE_TEST_SUITE_P(
    Refused, AmountParsingTest,
    ::testing::Values(
        AmountCase{"empty", "", std::nullopt}, AmountCase{"spaces only", "   ", std::nullopt},
        AmountCase{"line breaks only", "\n\n", std::nullopt}, AmountCase{"zero", "0", std::nullopt},
        AmountCase{"zero with decimals", "0.00", std::nullopt},
        AmountCase{"negative zero", "-0", std::nullopt}, AmountCase{"negative", "-5", std::nullopt},
        AmountCase{"letters", "abc", std::nullopt}, AmountCase{"two points", "1.2.3", std::nullopt},
        AmountCase{"space inside", "1 000", std::nullopt},
        AmountCase{"grouping and comma", "1.000,50", std::nullopt},
        AmountCase{"euro sign", "12€", std::nullopt}, AmountCase{"euro sign first", "€12", std::nullopt},
        AmountCase{"above the maximum", "1000000.01", std::nullopt},
        AmountCase{"far above", "1e7", std::nullopt}, AmountCase{"infinity", "inf", std::nullopt},
        AmountCase{"infinity spelled out", "Infinity", std::nullopt},
        AmountCase{"not a number", "nan", std::nullopt}, AmountCase{"overflow", "1e400", std::nullopt},
        AmountCase{"underflow to zero", "1e-400", std::nullopt},
        AmountCase{"NUL inside",
                   std::string("12\0"
                               "5",
                               4),
                   std::nullopt},
        AmountCase{"zero-width space is not white space",
                   "\u200B"
                   "12",
                   std::nullopt},
        AmountCase{"sign alone", "+", std::nullopt}, AmountCase{"point alone", ".", std::nullopt},
        AmountCase{"trailing letter", "12a", std::nullopt},
        AmountCase{"hex prefix alone", "0x", std::nullopt},
        AmountCase{"invalid UTF-8 around",
                   "\xFF"
                   "12",
                   std::nullopt}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(AmountParsing, IgnoresTheProcessLocale) {
    // A locale whose decimal separator is a comma must not change what a point means.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The text is copied because setlocale may reuse its buffer: the pointer need not survive the
    // next call.
    const std::string saved = previous ? previous : "C";
    // The second locale is tried only if the first is not installed. A failed setlocale changes
    // nothing, so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "ru_RU.UTF-8"))
        GTEST_SKIP() << "no comma locale installed";
    EXPECT_EQ(parseAmount("12.5"), 1250);
    EXPECT_EQ(parseAmount("12,5"), 1250);
    // The locale belongs to the whole process, so leaving the comma in place would reach the tests
    // that run after this one.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(AmountParsing, ParsedAmountsRoundToCentsHalfAwayFromZero) {
    // Zero cents is a possible result for an accepted amount: "0.004" is positive and so valid,
    // yet it rounds to 0, while "0.005" gives half a cent and goes up to 1. Code after the parser
    // must not take 0 cents as a sign of refusal.
    struct Case {
        const char* text;
        std::int64_t cents;
    };
    // 0.285 is stored just below 0.285, so it rounds down; 12.345 x 100 lands on 1234.5 exactly.
    for (const Case& c :
         {Case{"12.345", 1235}, Case{"0.285", 28}, Case{"0.004", 0}, Case{"0.005", 1}, Case{"19.99", 1999},
          Case{"12,5", 1250}, Case{"1e3", 100000}, Case{"1000000", 100000000}}) {
        EXPECT_EQ(parseAmount(c.text), c.cents) << c.text;
        // The record made from the typed euro value keeps it and reads the same cents.
        const auto amount = parseEuroAmount(c.text);
        ASSERT_TRUE(amount) << c.text;
        const Expense expense(*amount, Date(0), "", nullptr, Date(0));
        EXPECT_EQ(expense.cents(), c.cents) << c.text;
        // Compared exactly, not nearly: the record has to keep the typed 12.345 and not the
        // rounded 12.35 that its cents would give back.
        EXPECT_EQ(expense.amount(), *amount) << c.text;
    }
}

TEST(AmountParsing, SaysWhyATextIsRefused) {
    struct Case {
        const char* text;
        AmountRefusal refusal;
    };
    // Where two reasons could apply, the rows fix which one is given. "-0,00" is zero, not
    // negative; "-inf" is negative, not too large; and "1e-400", too small for a double, counts as
    // zero. "nan" is no number at all, although the C library can read it.
    for (const Case& c : {Case{"", AmountRefusal::empty}, Case{" \n ", AmountRefusal::empty},
                          Case{"abc", AmountRefusal::notANumber}, Case{"1 000", AmountRefusal::notANumber},
                          Case{"nan", AmountRefusal::notANumber}, Case{"0", AmountRefusal::zero},
                          Case{"-0,00", AmountRefusal::zero}, Case{"1e-400", AmountRefusal::zero},
                          Case{"-5", AmountRefusal::negative}, Case{"-inf", AmountRefusal::negative},
                          Case{"1000000.01", AmountRefusal::tooLarge}, Case{"inf", AmountRefusal::tooLarge}}) {
        const auto read = readAmount(c.text);
        ASSERT_TRUE(std::holds_alternative<AmountRefusal>(read)) << c.text;
        EXPECT_EQ(std::get<AmountRefusal>(read), c.refusal) << c.text;
    }
    // std::get throws if the result holds a refusal, so a wrong outcome fails the test here as
    // well.
    EXPECT_EQ(std::get<double>(readAmount(" 12,5 ")), 12.5);
}

TEST(NoteTrimming, TrimsWhiteSpaceAndLineBreaksAtBothEndsOnly) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    // Bytes that are not valid UTF-8 are kept and stop the trimming, so the spaces inside "\xFF
    // bad \xFF" stay. In the last case the two bytes are only the start of a three-byte character:
    // the space before them goes, and they remain even though some white space characters begin
    // the same way.
    for (const Case& c :
         {Case{"   ", ""}, Case{"\n\t \r\n", ""}, Case{"  lunch  ", "lunch"},
          Case{"line one\nline two", "line one\nline two"},
          Case{"\nkept \"inside\", too\n", "kept \"inside\", too"},
          Case{"\u3000кофе ☕️\u00A0", "кофе ☕️"}, Case{"a\u2028", "a"}, Case{"", ""},
          Case{"\xFF bad \xFF", "\xFF bad \xFF"}, Case{" \xE2\x80", "\xE2\x80"}}) {
        EXPECT_EQ(trimmedWhitespaceAndNewlines(c.text), c.trimmed) << c.text;
    }
}

} // namespace
} // namespace purslet
