#include "Support/ColorHex.h"

#include <gtest/gtest.h>

#include <string>

namespace purslet {
namespace {

Color rgb(int r, int g, int b, int a = 255) {
    return Color{r / 255.0, g / 255.0, b / 255.0, a / 255.0};
}
const Color grey{0.5, 0.5, 0.5, 1.0};

struct HexCase {
    std::string text;
    Color expected;
};

class ColorFromHexTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(ColorFromHexTest, ReadsTheText) {
    const HexCase& c = GetParam();
    EXPECT_EQ(Color::fromHex(c.text), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ColorFromHexTest,
    ::testing::Values(HexCase{"#0D9488", rgb(13, 148, 136)}, HexCase{"0D9488", rgb(13, 148, 136)},
                      HexCase{"  #0D9488 \n", rgb(13, 148, 136)}, HexCase{"##0d9488!!", rgb(13, 148, 136)},
                      HexCase{"#FF000080", rgb(255, 0, 0, 128)},
                      HexCase{"#ffffffff", rgb(255, 255, 255, 255)},
                      // Other lengths, short forms included, give a mid grey.
                      HexCase{"#F00", grey}, HexCase{"", grey}, HexCase{"#", grey}, HexCase{"   ", grey},
                      HexCase{"#0D9488F", grey}, HexCase{"#0D 9488", grey}, HexCase{"0x", grey},
                      HexCase{std::string(100000, 'F'), grey}, HexCase{"FFFFFFFFFFFFFFFFFFFFFFFF", grey},
                      // Six or eight characters that are not (all) hexadecimal: the digits read up to the
                      // first other character.
                      HexCase{"GGGGGG", rgb(0, 0, 0)}, HexCase{"#12345G", rgb(0x01, 0x23, 0x45)},
                      HexCase{"zz0D94", rgb(0, 0, 0)},
                      // A 0x prefix is skipped when reading but counts as characters.
                      HexCase{"0x0D9488", rgb(0x00, 0x0D, 0x94, 0x88)}, HexCase{"0X1234", rgb(0, 0x12, 0x34)},
                      // Characters are counted, not bytes: six letters of two bytes each are six characters.
                      HexCase{"ÄÄÄÄÄÄ", rgb(0, 0, 0)}, HexCase{"#\uFF10D9488", rgb(0, 0, 0)},
                      // A letter with a combining accent is one character (the accent stops the digits).
                      HexCase{"0D9\u0301488", rgb(0x00, 0x00, 0xD9)},
                      // Bytes that are not UTF-8 are trimmed like any other non-alphanumeric character.
                      HexCase{"\xFF#0D9488\xC3", rgb(13, 148, 136)}));

TEST(ColorHex, RGBAHexRoundTripsAndClampsToTheByteRange) {
    EXPECT_EQ(Color::fromHex(Color::appAccent().rgbaHex()), Color::appAccent());
    EXPECT_EQ(Color::fromHex(Color::fromHex("#FF000080").rgbaHex()), rgb(255, 0, 0, 128));
    EXPECT_EQ((Color{2.0, -1.0, 0.5, 1.0}).rgbaHex(), "#FF0080FF");
}

// The interface colours behave as the appearance needs: cards stand out from the background
// in both appearances, the dark one is darker, and the fills are translucent layers (stronger
// in the dark, the tertiary one lighter than the fill) so they tint whatever lies below.
TEST(ColorHex, InterfaceColoursFollowTheAppearance) {
    const auto luminance = [](const Color& c) { return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue; };
    const InterfaceColors& light = interfaceColors(false);
    const InterfaceColors& dark = interfaceColors(true);
    for (const InterfaceColors* colors : {&light, &dark}) {
        EXPECT_NE(colors->card, colors->background);
        EXPECT_EQ(colors->background.opacity, 1.0);
        EXPECT_EQ(colors->card.opacity, 1.0);
        EXPECT_GT(colors->fill.opacity, 0.0);
        EXPECT_LT(colors->fill.opacity, 1.0);
        EXPECT_LT(colors->tertiaryFill.opacity, colors->fill.opacity);
    }
    EXPECT_LT(luminance(dark.background), luminance(light.background));
    EXPECT_LT(luminance(dark.card), luminance(light.card));
    EXPECT_GT(dark.fill.opacity, light.fill.opacity);
    EXPECT_GT(dark.tertiaryFill.opacity, light.tertiaryFill.opacity);
}

} // namespace
} // namespace purslet
