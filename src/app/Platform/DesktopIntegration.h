#pragma once

#include <QIcon>

#include <filesystem>
#include <string>

namespace purslet::DesktopIntegration {

// The reverse-DNS id the desktop entry, the icon and the AppStream data are named for.
inline constexpr char applicationId[] = "org.purslet.Purslet";

// The app's icon: the files installed under <share>/icons/hicolor (share is the folder holding
// the string tables' folder), else the icon theme's; a null icon when none can be read. Only
// regular files of a sane size are read, so a missing, unreadable or odd file (a FIFO, a
// directory, garbage) costs the window its icon and nothing else.
[[nodiscard]] QIcon applicationIcon(const std::filesystem::path& shareDirectory);

// The desktop portal's D-Bus service is installed (its service file is on the system).
[[nodiscard]] bool portalServiceInstalled();

// The platform theme to ask Qt for, empty to leave Qt's own choice: nothing when
// QT_QPA_PLATFORMTHEME names one or XDG_CURRENT_DESKTOP a desktop Qt has a theme for (GNOME,
// KDE and their relatives); otherwise the desktop portal's theme where a desktop is named and
// the portal is installed, else the GTK theme. Those themes give the native file dialogs;
// Qt falls back to its own when the plugin is missing. `environment` reads a variable
// (nullptr when unset); `portalInstalled` says whether the portal service is there.
[[nodiscard]] std::string platformThemeFor(const char* (*environment)(const char*),
                                           bool portalInstalled = portalServiceInstalled());

} // namespace purslet::DesktopIntegration
