/*
 * Checks where a window is placed at launch and how its geometry is kept between runs.
 * WindowGeometry::place is tested with plain values, the saved geometry, a requested size and a
 * list of screen rectangles, so these cases need no real screen. The later tests write to
 * UserSettings with save() and read back with load(), damage single keys to see how much survives,
 * and let a WindowGeometryKeeper record a real QWindow. The settings tests expect a fresh
 * UserSettings to hold no geometry.
 */
#include "Platform/WindowGeometry.h"

#include "Support/UserSettings.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>

namespace purslet {
namespace {

using WindowGeometry::Placement;
using WindowGeometry::Saved;

const QSize defaultSize(390, 844);
// This limit applies to remembered sizes. A size asked for explicitly may be smaller, as the
// 300x200 row shows.
const QSize minimum(320, 480);
// A laptop screen (top panel of 32) with a full-HD monitor to its right.
const QRect laptop(0, 32, 1366, 736);
// The monitor begins at x = 1366, where the laptop ends, but at y = 0 rather than 32. A saved x of
// 2000 is therefore on the monitor and on no other screen.
const QRect monitor(1366, 0, 1920, 1080);

Saved saved(QSize size, std::optional<QPoint> position, bool maximized = false) {
    return Saved{size, position, maximized};
}

TEST(WindowGeometryTest, PlacementKeepsTheWindowOnTheScreensThereAre) {
    // A window partly outside is shifted, not cut: at x = 1200 and 500 wide it would end at 1700,
    // so x becomes 1366 - 500 = 866. When its screen is gone it is centred: QRect puts the
    // laptop's centre at x = 682, and 682 - 800 / 2 gives 282. A requested size is kept even if it
    // is larger than the screen, and then only the position is pulled to the corner.
    const struct {
        const char* name;
        std::optional<Saved> saved;
        std::optional<QSize> requested;
        QList<QRect> screens;
        QSize size;
        // An empty position leaves the place to the window system. It is expected whenever no
        // place was remembered, even if a size was.
        std::optional<QPoint> position;
    } cases[] = {
        {"first launch on a short screen: the default height fits",
         std::nullopt,
         std::nullopt,
         {laptop},
         QSize(390, 736),
         std::nullopt},
        {"first launch on a tall screen", std::nullopt, std::nullopt, {monitor}, defaultSize, std::nullopt},
        {"remembered place and size",
         saved({500, 700}, QPoint(100, 50)),
         std::nullopt,
         {laptop, monitor},
         QSize(500, 700),
         QPoint(100, 50)},
        {"on the second monitor",
         saved({800, 900}, QPoint(2000, 100)),
         std::nullopt,
         {laptop, monitor},
         QSize(800, 900),
         QPoint(2000, 100)},
        {"the monitor is gone: centred on the laptop, made to fit",
         saved({800, 900}, QPoint(2000, 100)),
         std::nullopt,
         {laptop},
         QSize(800, 736),
         QPoint(282, 32)},
        {"half off the right edge: moved in",
         saved({500, 700}, QPoint(1200, 40)),
         std::nullopt,
         {laptop},
         QSize(500, 700),
         QPoint(866, 40)},
        {"above the top panel: moved below it",
         saved({500, 700}, QPoint(10, -200)),
         std::nullopt,
         {laptop},
         QSize(500, 700),
         QPoint(10, 32)},
        {"larger than the screen: made to fit at its corner",
         saved({3000, 2000}, QPoint(-50, -50)),
         std::nullopt,
         {laptop},
         QSize(1366, 736),
         QPoint(0, 32)},
        {"too small to use: the minimum",
         saved({10, 10}, QPoint(100, 100)),
         std::nullopt,
         {laptop},
         minimum,
         QPoint(100, 100)},
        {"no remembered place (Wayland): size only",
         saved({500, 600}, std::nullopt),
         std::nullopt,
         {laptop},
         QSize(500, 600),
         std::nullopt},
        {"--window-size wins over the remembered size",
         saved({500, 700}, QPoint(100, 50)),
         QSize(1920, 1080),
         {laptop, monitor},
         QSize(1920, 1080),
         QPoint(0, 32)},
        {"--window-size on a first launch",
         std::nullopt,
         QSize(300, 200),
         {laptop},
         QSize(300, 200),
         std::nullopt},
        {"no screens at all: as asked",
         saved({500, 700}, QPoint(5, 5)),
         std::nullopt,
         {},
         QSize(500, 700),
         QPoint(5, 5)},
    };
    for (const auto& c : cases) {
        const Placement placement =
            WindowGeometry::place(c.saved, c.requested, c.screens, defaultSize, minimum);
        EXPECT_EQ(placement.size, c.size) << c.name;
        EXPECT_EQ(placement.position, c.position) << c.name;
    }
}

TEST(WindowGeometryTest, MaximizedIsRestoredUnlessASizeIsAsked) {
    const auto wasMaximized = saved({500, 700}, QPoint(0, 32), true);
    EXPECT_TRUE(WindowGeometry::place(wasMaximized, std::nullopt, {laptop}, defaultSize, minimum).maximized);
    // Restoring the maximized state would hide the size just asked for, so a request switches it
    // off even though the saved value says true.
    EXPECT_FALSE(
        WindowGeometry::place(wasMaximized, QSize(400, 400), {laptop}, defaultSize, minimum).maximized);
}

TEST(WindowGeometryTest, SettingsRoundTripAndNonsenseReadsAsNothing) {
    UserSettings settings;
    EXPECT_FALSE(WindowGeometry::load(settings).has_value());
    // The negative x is a valid place, on a monitor to the left of the main one, so load must not
    // treat it as damage.
    WindowGeometry::save(settings, saved({640, 900}, QPoint(-1366, 20), true));
    auto loaded = WindowGeometry::load(settings);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->size, QSize(640, 900));
    EXPECT_EQ(loaded->position, QPoint(-1366, 20));
    EXPECT_TRUE(loaded->maximized);

    WindowGeometry::save(settings, saved({640, 900}, std::nullopt));
    loaded = WindowGeometry::load(settings);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_FALSE(loaded->position.has_value()) << "a size-only save forgets an older place";

    // The screens' own settings (language, tab, month, haptics) stay untouched.
    for (const char* key : {"appLanguage", "selectedTab", "selectedMonth", "hapticsEnabled"})
        EXPECT_FALSE(settings.contains(key)) << key;

    // Width and height are needed together, so one bad value drops the whole geometry, while a bad
    // coordinate costs only the position. 5,000,000,000 does not fit a 32-bit int: cut down to one
    // it would become 705,032,704 and look like a number, so the range has to be checked before
    // narrowing.
    const struct {
        const char* key;
        std::int64_t value;
        bool sizeKept;
        bool positionKept;
    } damaged[] = {
        {"windowGeometry.width", 0, false, false},
        {"windowGeometry.height", 100000, false, false},
        {"windowGeometry.x", 5'000'000'000, true, false},
    };
    for (const auto& d : damaged) {
        // A full valid geometry is written before each damage, so that a row sees its own bad key
        // and not the one left by the row before.
        WindowGeometry::save(settings, saved({640, 900}, QPoint(1, 2)));
        settings.setInteger(d.key, d.value);
        loaded = WindowGeometry::load(settings);
        EXPECT_EQ(loaded.has_value(), d.sizeKept) << d.key;
        if (loaded) {
            EXPECT_EQ(loaded->position.has_value(), d.positionKept) << d.key;
        }
    }
    // A value of the wrong type has to read as missing, not as 0 or as an error that stops the
    // launch.
    settings.setString("windowGeometry.width", "wide");
    EXPECT_FALSE(WindowGeometry::load(settings).has_value());
}

TEST(WindowGeometryTest, KeeperWritesTheLastNormalGeometry) {
    UserSettings settings;
    // The window is declared before the keeper, so it is destroyed after it and the keeper's
    // pointer stays valid for the keeper's whole life.
    QWindow window;
    window.setGeometry(QRect(40, 60, 500, 700));
    WindowGeometryKeeper keeper(&window, settings);
    // The size changes after the keeper was made, so the values it saw at the start would fail the
    // check. The resize leaves the position at 40, 60. saveNow then writes at once, without the
    // test having to run an event loop.
    window.resize(520, 710);
    keeper.saveNow();
    const auto loaded = WindowGeometry::load(settings);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->size, QSize(520, 710));
    EXPECT_EQ(loaded->position, QPoint(40, 60));
    EXPECT_FALSE(loaded->maximized);
}

} // namespace
} // namespace purslet
