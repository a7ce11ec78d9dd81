/*
 * Supplies the about section's values, reading nearly all of them afresh on each call. The haptics
 * switch goes through the screen's environment to the user settings, and the build texts come from
 * an information file and the signing data. Only the expense count is cached, so refresh() must
 * run after a store change for it to move. The overloads with parameters do the formatting, and
 * those without fetch the inputs and pass them on.
 */
#include "Views/Settings/SettingsAbout.h"

#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Store/ModelContext.h"
#include "Support/SigningInfo.h"
#include "Support/UserSettings.h"
#include "Views/Settings/SettingsViewModel.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace purslet {

namespace {

constexpr const char* hapticsKey = "hapticsEnabled";
constexpr double signatureLifetime = 604800; // seven days of 86400 seconds
// The information file is a few lines; anything far larger is not ours.
constexpr qint64 maxInfoFileSize = 64 * 1024;
const QString noValue = QStringLiteral("\u2014"); // em dash

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// A missing key yields an undefined value and a number is not a string, so both give the fallback;
// an empty string is kept.
QString infoText(const QJsonObject& info, const char* key, const char* fallback) {
    const QJsonValue value = info.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString::fromLatin1(fallback);
}

} // namespace

SettingsAbout::SettingsAbout(SettingsViewModel& screen) : QObject(&screen), m_screen(screen) {}

void SettingsAbout::refresh() {
    const ModelContext* store = m_screen.context();
    const qint64 count = store ? qint64(store->expenseCount()) : 0;
    if (count != m_expenseCount) {
        m_expenseCount = count;
        emit expenseCountChanged();
    }
}

bool SettingsAbout::hapticsEnabled() const {
    const AppEnvironment* environment = m_screen.environment();
    // On is the default, both without an environment and when nothing has been stored yet.
    return environment ? environment->settings().boolean(hapticsKey).value_or(true) : true;
}

void SettingsAbout::setHapticsEnabled(bool enabled) {
    AppEnvironment* environment = m_screen.environment();
    // Compares with the effective value, so switching on while nothing is stored writes nothing
    // and plays nothing.
    if (!environment || enabled == hapticsEnabled())
        return;
    environment->settings().setBoolean(hapticsKey, enabled);
    emit hapticsEnabledChanged();
    if (enabled)
        environment->haptics()->success();
}

QString SettingsAbout::appVersion(const std::filesystem::path& infoFile) {
    QJsonObject info;
    QFile file(QString::fromStdString(infoFile.string()));
    // A file over 65536 bytes is skipped whole rather than cut, which leaves the object empty and
    // the result "1.0 (1)".
    if (file.open(QIODevice::ReadOnly) && file.size() <= maxInfoFileSize) {
        const QJsonDocument document = QJsonDocument::fromJson(file.read(maxInfoFileSize));
        if (document.isObject())
            info = document.object();
    }
    return infoText(info, "CFBundleShortVersionString", "1.0") + QStringLiteral(" (") +
           infoText(info, "CFBundleVersion", "1") + QStringLiteral(")");
}

QString SettingsAbout::buildDateText(std::optional<Date> installedAt) {
    return installedAt ? q(mediumDateText(*installedAt)) : noValue;
}

QString SettingsAbout::expiryText(std::optional<Date> installedAt, std::optional<std::int64_t> daysLeft) {
    if (!installedAt || !daysLeft)
        return noValue;
    const Date expiry = *installedAt + signatureLifetime;
    // The count is clamped but the date is not: with -3 days left the text says 0 days beside a
    // date already past.
    return q(mediumDateText(expiry)) + QStringLiteral(" \u00B7 ") +
           q(L10n::format("Expires in %lld days", std::max<std::int64_t>(*daysLeft, 0)));
}

SettingsAbout::ExpiryTone SettingsAbout::expiryTone(std::optional<std::int64_t> daysLeft) {
    if (!daysLeft)
        return ExpiryTone::Secondary;
    // Must come before the test for 2, which would otherwise claim 0 and negative values. So 0 is
    // Destructive, 1 and 2 are Warning, 3 is Secondary.
    if (*daysLeft <= 0)
        return ExpiryTone::Destructive;
    if (*daysLeft <= 2)
        return ExpiryTone::Warning;
    return ExpiryTone::Secondary;
}

QString SettingsAbout::appVersion() const {
    return appVersion(L10n::bundleDirectory() / "Info.json");
}
QString SettingsAbout::buildDateText() const {
    return buildDateText(SigningInfo::installedAt());
}
QString SettingsAbout::expiryText() const {
    return expiryText(SigningInfo::installedAt(), SigningInfo::daysLeft());
}
SettingsAbout::ExpiryTone SettingsAbout::expiryTone() const {
    return expiryTone(SigningInfo::daysLeft());
}

} // namespace purslet
