#pragma once

#include <QIcon>

#include <filesystem>

namespace purslet::DesktopIntegration {

// The reverse-DNS id the desktop entry, the icon and the AppStream data are named for.
inline constexpr char applicationId[] = "org.purslet.Purslet";

// The app's icon: the files installed under <share>/icons/hicolor (share is the folder holding
// the string tables' folder), else the icon theme's; a null icon when none can be read. Only
// regular files of a sane size are read, so a missing, unreadable or odd file (a FIFO, a
// directory, garbage) costs the window its icon and nothing else.
[[nodiscard]] QIcon applicationIcon(const std::filesystem::path& shareDirectory);

} // namespace purslet::DesktopIntegration
