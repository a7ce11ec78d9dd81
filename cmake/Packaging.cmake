# The Debian package: `cpack -G DEB` in the release build (scripts/package does it). It installs
# into /usr; its dependencies are what the installed app needs to run: the shared libraries the
# executable links (found by dpkg-shlibdeps) and the QML modules, Qt plugins and fonts it loads
# at run time, which no linker sees.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME purslet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Purslet")
set(CPACK_PACKAGE_CONTACT "${PURSLET_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal expense tracker")
# The extended description as Debian shows it: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
  "Purslet records what you spend in euros, shows one month at a time grouped\nby day, analyses a month by category, and exports CSV and JSON backups.\nEverything stays in one local store; nothing goes over the network.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PURSLET_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PURSLET_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, qml6-module-qtqml-workerscript, qml6-module-qtqml-models, qml6-module-qtcore, qt6-qpa-plugins, fonts-noto-color-emoji, fonts-material-design-icons-iconfont")
# The platform themes give the desktop's own file dialogs (GTK, and the portals).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-gtk-platformtheme, qt6-xdgdesktopportal-platformtheme")
include(CPack)
