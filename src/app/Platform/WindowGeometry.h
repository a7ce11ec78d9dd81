#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <optional>

class QWindow;

namespace purslet {

class UserSettings;

// Where the window opens: the size and place it had when the app last quit, clamped to the
// screens there are now, unless --window-size asks for a size.
namespace WindowGeometry {

struct Saved {
    QSize size;
    std::optional<QPoint> position; // absent where the platform cannot place windows (Wayland)
    bool maximized = false;
};

struct Placement {
    QSize size;
    std::optional<QPoint> position; // absent: the window manager chooses
    bool maximized = false;
};

// `screens` are the screens' available geometries, the primary one first. A requested size is
// taken as it is; a remembered or default size is made to fit the screen the window opens on
// (never below `minimum` unless the screen itself is smaller). A remembered position is moved
// so the whole window (or its top left, when it is larger) lies on the screen it overlaps most,
// or on the primary screen when it overlaps none.
[[nodiscard]] Placement place(const std::optional<Saved>& saved, const std::optional<QSize>& requested,
                              const QList<QRect>& screens, QSize defaultSize, QSize minimum);

// The remembered geometry in the settings, or nothing when absent or out of any sane range.
[[nodiscard]] std::optional<Saved> load(const UserSettings& settings);
void save(UserSettings& settings, const Saved& geometry);

} // namespace WindowGeometry

// Follows the window's size and place while it is neither maximized, minimized nor full
// screen, and writes them (with the maximized state) to the settings when the app quits.
class WindowGeometryKeeper : public QObject {
    Q_OBJECT

  public:
    WindowGeometryKeeper(QWindow* window, UserSettings& settings, QObject* parent = nullptr);

    // What would be saved now; nothing before the window has had a normal geometry.
    [[nodiscard]] std::optional<WindowGeometry::Saved> current() const;
    void saveNow();

  private:
    void follow();

    QPointer<QWindow> m_window;
    UserSettings& m_settings;
    std::optional<QRect> m_normal;
    bool m_placesWindows;
};

} // namespace purslet
