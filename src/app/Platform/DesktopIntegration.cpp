/*
 * Finds the app's icon and names a Qt platform theme, from installed files, environment variables
 * and the portal's service file. The functions share no state and answer a failed lookup with a
 * null icon, false or an empty string. platformThemeFor takes its environment reader and the
 * portal answer as arguments, so its choice depends on nothing else.
 */
#include "Platform/DesktopIntegration.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace purslet::DesktopIntegration {
namespace {

constexpr qint64 largestIconFile = 4 * 1024 * 1024;

QImage readIcon(const std::filesystem::path& file) {
    const QString path = QString::fromStdString(file.string());
    const QFileInfo info(path);
    // Checked before the reader opens the file, since opening a FIFO could block. Exactly 4 MiB
    // still passes.
    if (!info.isFile() || !info.isReadable() || info.size() > largestIconFile)
        return {};
    QImageReader reader(path);
    // Set before read(), so an SVG is rendered at this size instead of being enlarged afterwards.
    reader.setScaledSize(QSize(128, 128));
    return reader.read();
}

} // namespace

QIcon applicationIcon(const std::filesystem::path& shareDirectory) {
    const std::filesystem::path apps = shareDirectory / "icons" / "hicolor";
    const std::string name = std::string(applicationId);
    QIcon icon;
    // The scalable icon needs Qt's SVG image plugin; the rendered PNG does not.
    for (const auto& file :
         {apps / "scalable" / "apps" / (name + ".svg"), apps / "128x128" / "apps" / (name + ".png")}) {
        if (const QImage image = readIcon(file); !image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    if (icon.isNull())
        icon = QIcon::fromTheme(QString::fromLatin1(applicationId));
    return icon;
}

bool portalServiceInstalled() {
    for (const char* file : {"/usr/share/dbus-1/services/org.freedesktop.portal.Desktop.service",
                             "/usr/local/share/dbus-1/services/org.freedesktop.portal.Desktop.service"})
        if (QFileInfo::exists(QString::fromLatin1(file)))
            return true;
    return false;
}

std::string platformThemeFor(const char* (*environment)(const char*), bool portalInstalled) {
    const auto variable = [environment](const char* name) {
        const char* value = environment(name);
        return value ? std::string(value) : std::string();
    };
    if (!variable("QT_QPA_PLATFORMTHEME").empty())
        return {};
    std::string desktops = variable("XDG_CURRENT_DESKTOP");
    // The unsigned char parameter matters: std::toupper is undefined for negative char values.
    std::transform(desktops.begin(), desktops.end(), desktops.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The desktops Qt 6.4 picks a theme for by itself (a list such as "Budgie:GNOME" counts).
    constexpr std::array<std::string_view, 7> known{"KDE",  "GNOME", "X-CINNAMON", "UNITY",
                                                    "MATE", "XFCE",  "LXDE"};
    bool named = false;
    // "Budgie:GNOME", now in upper case, gives "BUDGIE" (0 to 6), which only sets named, then
    // "GNOME" (7 to 12), which matches and returns empty. With no colon left, find gives npos; min
    // cuts it to the size, and start then passes the size and ends the loop.
    for (std::size_t start = 0; start <= desktops.size();) {
        const std::size_t end = std::min(desktops.find(':', start), desktops.size());
        const std::string_view desktop = std::string_view(desktops).substr(start, end - start);
        if (!desktop.empty()) {
            named = true;
            if (std::find(known.begin(), known.end(), desktop) != known.end())
                return {};
        }
        start = end + 1;
    }
    // An unset variable, or one of colons only, leaves named false and gives "gtk3" even with the
    // portal installed.
    return named && portalInstalled ? "xdgdesktopportal" : "gtk3";
}

} // namespace purslet::DesktopIntegration
