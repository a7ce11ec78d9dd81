#include "Platform/Theme.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <gtest/gtest.h>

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
        QCoreApplication::processEvents();
    }

  private:
    QByteArray m_saved;
    bool m_hadVariable = false;
    QPalette m_palette;
};

TEST_F(ThemeAppearance, FollowsTheDesktopPaletteWhileRunning) {
    qunsetenv("PURSLET_APPEARANCE");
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
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    EXPECT_TRUE(systems.contains(QFontDatabase::Latin)) << family.toStdString();
    EXPECT_TRUE(systems.contains(QFontDatabase::Cyrillic)) << family.toStdString();
}

} // namespace
} // namespace purslet
