/*
 * Checks that nfc composes text into its canonical form and that canonicallyEqual treats
 * canonically equivalent texts as equal while case, spaces and compatibility forms still count.
 */
#include "Localization/TextCompare.h"

#include <gtest/gtest.h>

namespace purslet {
namespace {

TEST(TextCompare, NFCComposesDecomposedText) {
    EXPECT_EQ(nfc("e\u0301"), "\u00E9");
    EXPECT_EQ(nfc("\u0418\u0306"), "\u0419"); // И + breve is Й
    EXPECT_EQ(nfc("\u212B"), "\u00C5");       // the ångström sign is the letter Å
    EXPECT_EQ(nfc("Food"), "Food");
    EXPECT_EQ(nfc(""), "");
    EXPECT_EQ(nfc("\u00E9"), "\u00E9");
}

TEST(TextCompare, InvalidUTF8IsReturnedUnchanged) {
    // The first three bytes are valid and would compose to é on their own; only the last byte is
    // invalid. Composing just the valid part would therefore show up as a changed text.
    const std::string broken = "e\xCC\x81\xFF";
    EXPECT_EQ(nfc(broken), broken);
    EXPECT_TRUE(canonicallyEqual(broken, broken));
    EXPECT_FALSE(canonicallyEqual(broken, "\u00E9\xFF"));
}

TEST(TextCompare, CanonicallyEquivalentTextsAreEqualCaseSensitively) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"caf\u00E9", "cafe\u0301", true},
        {"\u0419\u043E\u0433\u0430", "\u0418\u0306\u043E\u0433\u0430", true},
        {"Food", "Food", true},
        {"Food", "food", false},
        {"\u00E9", "\u00C9", false},
        {"Food", "Food ", false},
        {"", "", true},
        {"a\u0323\u0307", "a\u0307\u0323", true}, // combining marks of different classes reorder
        {"\uFB01", "fi", false},                  // compatibility, not canonical, equivalence
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canonicallyEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
        // The comparison has to be symmetric, so each pair is also tried the other way round.
        EXPECT_EQ(canonicallyEqual(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

} // namespace
} // namespace purslet
