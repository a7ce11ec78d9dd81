/*
 * Works out where the window opens and keeps that geometry for the next run. `load` turns the
 * stored numbers back into a Saved, and `place` fits it to the screens there are now. While the
 * app runs, WindowGeometryKeeper notes each normal geometry in m_normal, and at quit it hands the
 * last one to `save`. Size and position are judged apart throughout, so a geometry can have a size
 * and no position.
 */
#include "Platform/WindowGeometry.h"

#include "Support/UserSettings.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

namespace purslet {
namespace WindowGeometry {
namespace {

// Keys of this desktop build only.
constexpr const char* xKey = "windowGeometry.x";
constexpr const char* yKey = "windowGeometry.y";
constexpr const char* widthKey = "windowGeometry.width";
constexpr const char* heightKey = "windowGeometry.height";
constexpr const char* maximizedKey = "windowGeometry.maximized";

// Limits that `load` puts on stored numbers: a side outside 1 to largestSide rejects the whole
// geometry, while a coordinate beyond farthestCoordinate drops just the position.
constexpr std::int64_t largestSide = 16384;
constexpr std::int64_t farthestCoordinate = 1'000'000;

// The shared area in pixels, 0 when the rectangles do not meet. The width is widened before the
// multiplication because the product of two ints can exceed an int.
qint64 overlap(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

// Moves a span as little as possible so that it lies inside the area: start 1800 with length 800
// in an area of 0 to 1920 becomes 1120. The early return also keeps std::clamp's upper bound from
// falling below its lower one, which would be undefined.
int clampInto(int start, int length, int areaStart, int areaLength) {
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

} // namespace

Placement place(const std::optional<Saved>& saved, const std::optional<QSize>& requested,
                const QList<QRect>& screens, QSize defaultSize, QSize minimum) {
    Placement placement;
    placement.size = requested ? *requested : saved ? saved->size : defaultSize;
    // A requested size also drops the remembered maximized state, which would otherwise override
    // that size.
    placement.maximized = !requested && saved && saved->maximized;
    if (saved)
        placement.position = saved->position;
    // Without screens nothing can be fitted, and screens.first() below needs a list that is not
    // empty.
    if (screens.isEmpty())
        return placement;

    // The screen the window opens on: the one its remembered place overlaps most.
    QRect screen = screens.first();
    bool onScreen = false;
    if (placement.position) {
        const QRect wanted(*placement.position, placement.size);
        qint64 best = 0;
        for (const QRect& candidate : screens) {
            // The comparison is strict, so of two equal overlaps the earlier screen wins, and a
            // screen with no overlap never replaces the primary one.
            if (const qint64 area = overlap(wanted, candidate); area > best) {
                best = area;
                screen = candidate;
            }
        }
        onScreen = best > 0;
    }
    // The minimum is itself cut to the screen, so the result never exceeds it: with a minimum
    // width of 900 on a screen 800 wide, the window gets 800.
    if (!requested)
        placement.size = placement.size.boundedTo(screen.size()).expandedTo(minimum.boundedTo(screen.size()));
    // This comes after the size is settled, because centring and clamping both use the final width
    // and height.
    if (placement.position) {
        QPoint position = *placement.position;
        if (!onScreen) // the screen it was on is gone: centre it on the primary screen
            position = screen.center() - QPoint(placement.size.width() / 2, placement.size.height() / 2);
        placement.position =
            QPoint(clampInto(position.x(), placement.size.width(), screen.x(), screen.width()),
                   clampInto(position.y(), placement.size.height(), screen.y(), screen.height()));
    }
    return placement;
}

std::optional<Saved> load(const UserSettings& settings) {
    const auto width = settings.integer(widthKey);
    const auto height = settings.integer(heightKey);
    // Both sides must be present and in range before the casts to int below.
    if (!width || !height || *width < 1 || *height < 1 || *width > largestSide || *height > largestSide)
        return std::nullopt;
    Saved saved;
    saved.size = QSize(int(*width), int(*height));
    const auto x = settings.integer(xKey);
    const auto y = settings.integer(yKey);
    // Half a position is no position: one absent coordinate leaves it unset, and the size still
    // counts.
    if (x && y && std::abs(*x) <= farthestCoordinate && std::abs(*y) <= farthestCoordinate)
        saved.position = QPoint(int(*x), int(*y));
    saved.maximized = settings.boolean(maximizedKey).value_or(false);
    return saved;
}

void save(UserSettings& settings, const Saved& geometry) {
    settings.setInteger(widthKey, geometry.size.width());
    settings.setInteger(heightKey, geometry.size.height());
    if (geometry.position) {
        settings.setInteger(xKey, geometry.position->x());
        settings.setInteger(yKey, geometry.position->y());
    } else {
        // Old coordinates are removed, or the next `load` would pair them with this new size.
        settings.remove(xKey);
        settings.remove(yKey);
    }
    settings.setBoolean(maximizedKey, geometry.maximized);
}

} // namespace WindowGeometry

WindowGeometryKeeper::WindowGeometryKeeper(QWindow* window, UserSettings& settings, QObject* parent)
    : QObject(parent), m_window(window), m_settings(settings),
      // Wayland gives clients no positions: only the size is kept there.
      m_placesWindows(!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    connect(window, &QWindow::xChanged, this, &WindowGeometryKeeper::follow);
    connect(window, &QWindow::yChanged, this, &WindowGeometryKeeper::follow);
    connect(window, &QWindow::widthChanged, this, &WindowGeometryKeeper::follow);
    connect(window, &QWindow::heightChanged, this, &WindowGeometryKeeper::follow);
    connect(window, &QWindow::windowStateChanged, this, &WindowGeometryKeeper::follow);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowGeometryKeeper::saveNow);
    // A window that is already in its normal state may send no change signal before quit, so its
    // geometry is read once here.
    follow();
}

// Skips every state but the normal one, so m_normal holds the geometry to return to. A 900 x 700
// window that is then maximized is still saved as 900 x 700, with the maximized flag set.
void WindowGeometryKeeper::follow() {
    if (m_window && m_window->windowStates() == Qt::WindowNoState)
        m_normal = m_window->geometry();
}

std::optional<WindowGeometry::Saved> WindowGeometryKeeper::current() const {
    // m_window turns null once the window is destroyed; saveNow then writes nothing and the
    // settings keep their earlier values.
    if (!m_normal || !m_window)
        return std::nullopt;
    WindowGeometry::Saved saved;
    saved.size = m_normal->size();
    if (m_placesWindows)
        saved.position = m_normal->topLeft();
    saved.maximized = m_window->windowStates().testFlag(Qt::WindowMaximized);
    return saved;
}

void WindowGeometryKeeper::saveNow() {
    if (const auto saved = current())
        WindowGeometry::save(m_settings, *saved);
}

} // namespace purslet
