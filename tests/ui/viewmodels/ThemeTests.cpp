/*
 * Checks how Theme picks between its light and dark colours, and whether those colours can be
 * read. The appearance tests drive Theme from outside, through the application palette and
 * PURSLET_APPEARANCE, then read its colours and count its change signals. Both inputs are
 * process-wide, so the fixture saves them before each test and restores them afterwards. The
 * contrast test forces each appearance in turn and measures text against surfaces with the small
 * colour functions defined above it.
 */
#include "Platform/Theme.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>

namespace purslet {
namespace {

// The desktop palette of one appearance.
QPalette desktopPalette(bool dark) {
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(239, 239, 239));
    palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
    return palette;
}

// Sets or clears PURSLET_APPEARANCE for one test and puts back the palette and variable after it.
class ThemeAppearance : public ::testing::Test {
  protected:
    void SetUp() override {
        m_saved = qgetenv("PURSLET_APPEARANCE");
        // qgetenv returns an empty array for an unset variable and for an empty one, so presence
        // is kept separately; TearDown needs it to choose between restoring and unsetting.
        m_hadVariable = qEnvironmentVariableIsSet("PURSLET_APPEARANCE");
        m_palette = QGuiApplication::palette();
    }
    void TearDown() override {
        QGuiApplication::setPalette(m_palette);
        if (m_hadVariable)
            qputenv("PURSLET_APPEARANCE", m_saved);
        else
            qunsetenv("PURSLET_APPEARANCE");
    }
    static void switchDesktop(bool dark) {
        QGuiApplication::setPalette(desktopPalette(dark));
        // Handles events posted by the palette change before returning, so callers can assert
        // straight afterwards.
        QCoreApplication::processEvents();
    }

  private:
    QByteArray m_saved;
    bool m_hadVariable = false;
    QPalette m_palette;
};

TEST_F(ThemeAppearance, FollowsTheDesktopPaletteWhileRunning) {
    qunsetenv("PURSLET_APPEARANCE");
    // The light start is set before Theme exists, so the first assertions don't depend on the
    // machine's own desktop.
    switchDesktop(false);
    Theme theme;
    ASSERT_FALSE(theme.dark());
    const QColor lightBackground = theme.background();
    const QColor lightLabel = theme.label();
    QSignalSpy changes(&theme, &Theme::appearanceChanged);

    switchDesktop(true);
    EXPECT_TRUE(theme.dark());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_NE(theme.background(), lightBackground) << "every colour binding reads the new appearance";
    EXPECT_NE(theme.label(), lightLabel);

    switchDesktop(true);
    EXPECT_EQ(changes.count(), 1) << "a palette change within the same appearance recolours nothing";

    switchDesktop(false);
    EXPECT_FALSE(theme.dark());
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(theme.background(), lightBackground);
}

TEST_F(ThemeAppearance, ForcedAppearanceIgnoresTheDesktop) {
    for (const char* forced : {"dark", "light"}) {
        qputenv("PURSLET_APPEARANCE", forced);
        const bool dark = QByteArray(forced) == "dark";
        // The desktop starts opposite to the forced appearance, so a theme that read the palette
        // would fail at the first check. For "dark" the desktop then goes light, dark, light, and
        // no step may emit a signal.
        switchDesktop(!dark);
        Theme theme;
        QSignalSpy changes(&theme, &Theme::appearanceChanged);
        EXPECT_EQ(theme.dark(), dark) << forced;
        switchDesktop(dark);
        switchDesktop(!dark);
        EXPECT_EQ(theme.dark(), dark) << forced;
        EXPECT_EQ(changes.count(), 0) << forced;
    }
}

TEST(ThemeFont, TextFamilyDrawsLatinAndCyrillic) {
    const QString family = Theme::textFamily();
    ASSERT_FALSE(family.isEmpty());
    // This asks which writing systems the font database reports for the family; no glyph is drawn.
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    EXPECT_TRUE(systems.contains(QFontDatabase::Latin)) << family.toStdString();
    EXPECT_TRUE(systems.contains(QFontDatabase::Cyrillic)) << family.toStdString();
}

// WCAG's relative luminance and contrast ratio; a translucent colour is composited first.
double luminance(const QColor& color) {
    // Undoes the sRGB curve for a channel from 0 to 1: 239/255 is about 0.937 and becomes about
    // 0.86. Alpha is ignored here, so translucent colours must go through over() first.
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}
QColor over(const QColor& top, const QColor& bottom) {
    // The bottom colour's alpha is ignored and the result is opaque, so nested calls must work
    // from the lowest layer up. Black at 89/255 over white leaves each channel at about 0.65.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}
double contrast(const QColor& text, const QColor& surface) {
    const double a = luminance(over(text, surface));
    const double b = luminance(surface);
    // Taking the larger luminance first makes the order of the colours irrelevant. Black on white
    // gives 1.05 / 0.05 = 21, and equal colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Every text colour reads at least 4.5:1 (WCAG AA) on every surface text is drawn on, in both
// appearances: the screens' backgrounds, cards, bars, alerts and the fills of fields and buttons.
TEST_F(ThemeAppearance, EveryTextColourHasAContrastOfAtLeastFourAndAHalf) {
    for (const char* appearance : {"light", "dark"}) {
        qputenv("PURSLET_APPEARANCE", appearance);
        const Theme theme;
        const QColor background = theme.background();
        const QColor card = theme.card();
        // Translucent surfaces are flattened onto what lies beneath them, because contrast()
        // expects an opaque surface. The material sits on a background already dimmed by a black
        // layer of about 35%.
        const std::pair<const char*, QColor> surfaces[] = {
            {"background", background},
            {"card", card},
            {"bar", over(theme.bar(), background)},
            {"material", over(theme.material(), over(QColor(0, 0, 0, 89), background))},
            {"fill on a card", over(theme.fill(), card)},
            {"tertiary fill", over(theme.tertiaryFill(), background)},
        };
        const std::pair<const char*, QColor> texts[] = {
            {"label", theme.label()},           {"secondaryLabel", theme.secondaryLabel()},
            {"tertiaryLabel", theme.tertiaryLabel()}, {"accent", theme.accent()},
            {"destructive", theme.destructive()}, {"warning", theme.warning()},
        };
        for (const auto& [textName, text] : texts)
            for (const auto& [surfaceName, surface] : surfaces)
                EXPECT_GE(contrast(text, surface), 4.5)
                    << appearance << ": " << textName << " on " << surfaceName << " "
                    << text.name(QColor::HexArgb).toStdString() << " / " << surface.name().toStdString();
        EXPECT_GE(contrast(theme.onAccent(), theme.accent()), 4.5) << appearance;
        EXPECT_GE(contrast(theme.onDestructive(), theme.destructive()), 4.5) << appearance;
        // The hues stay: the accent is still the app's teal, the destructive colour red.
        EXPECT_NEAR(theme.accent().hslHueF(), QColor(0x0D, 0x94, 0x88).hslHueF(), 0.01) << appearance;
        // Hue runs from 0 to 1, so 0.01 is 3.6 degrees. This red lies near 0.009, close to the
        // wrap: a hue slightly below 0 would read as almost 1 and fail.
        EXPECT_NEAR(theme.destructive().hslHueF(), QColor(255, 59, 48).hslHueF(), 0.01) << appearance;
    }
}

} // namespace
} // namespace purslet
