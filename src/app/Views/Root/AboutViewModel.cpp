/*
 * Supplies the About window's texts and opens the data folder. The folder is read from the
 * environment at each call, so a null environment yields an empty path instead of a stale one.
 * openDataFolder reports a failure twice, by its return value and through openError, which
 * setOpenError announces only when the text differs.
 */
#include "Views/Root/AboutViewModel.h"

#include "Localization/L10n.h"
#include "Support/SigningInfo.h"
#include "Views/Settings/SettingsAbout.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace purslet {

void AboutViewModel::setEnvironment(AppEnvironment* environment) {
    if (environment == m_environment)
        return;
    m_environment = environment;
    // A message about the previous environment's folder must not stay beside the new one's.
    setOpenError({});
    emit environmentChanged();
}

QString AboutViewModel::version() const {
    return SettingsAbout::appVersion(L10n::bundleDirectory() / "Info.json");
}

QString AboutViewModel::buildDate() const {
    return SettingsAbout::buildDateText(SigningInfo::installedAt());
}

QString AboutViewModel::licence() const {
    return QString::fromStdString(L10n::t("GNU General Public License, version 3 or later"));
}

QString AboutViewModel::dataFolder() const {
    return m_environment ? m_environment->dataFolder() : QString();
}

bool AboutViewModel::openDataFolder() {
    const QString folder = dataFolder();
    if (folder.isEmpty())
        return false;
    // A folder that is not there (a store that was never written) cannot be shown either.
    const bool opened = QFileInfo(folder).isDir() &&
                        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    // A success also clears the message an earlier try left.
    setOpenError(opened ? QString()
                        : QString::fromStdString(L10n::format("No application on this computer opens “%@”.",
                                                              folder.toStdString())));
    return opened;
}

void AboutViewModel::setOpenError(const QString& text) {
    if (text == m_openError)
        return;
    m_openError = text;
    emit openErrorChanged();
}

} // namespace purslet
