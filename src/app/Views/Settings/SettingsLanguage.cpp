/*
 * Offers the language choices and passes the chosen one to the environment's language store, which
 * holds the selection. Nothing is cached here: selection reads the store each time, and
 * selectionChanged is emitted from SettingsViewModel, which forwards the store's signal and also
 * emits it when the environment changes.
 */
#include "Views/Settings/SettingsLanguage.h"

#include "Localization/L10n.h"
#include "Views/Settings/SettingsViewModel.h"

#include <QPointer>

namespace purslet {

SettingsLanguage::SettingsLanguage(SettingsViewModel& screen) : QObject(&screen), m_screen(screen) {}

QString SettingsLanguage::selection() const {
    const AppEnvironment* environment = m_screen.environment();
    // Without an environment the system row counts as chosen.
    return environment ? environment->language()->selection() : QStringLiteral("system");
}

QString SettingsLanguage::languageName(const QString& code) {
    if (code == QLatin1String("ru"))
        return QStringLiteral("Русский");
    if (code == QLatin1String("en"))
        return QStringLiteral("English");
    // A code without a name here is shown as it is, so "de" gives "de".
    return code;
}

QVariantList SettingsLanguage::rows() const {
    // The language actually in force, which tells the user what "System" currently resolves to.
    const QString inForce = languageName(QString::fromStdString(L10n::effectiveCode()));
    return {
        QVariantMap{{"raw", QStringLiteral("system")},
                    {"title", QString::fromStdString(L10n::t("System"))},
                    {"subtitle", inForce}},
        QVariantMap{
            {"raw", QStringLiteral("en")}, {"title", QStringLiteral("English")}, {"subtitle", QString()}},
        QVariantMap{
            {"raw", QStringLiteral("ru")}, {"title", QStringLiteral("Русский")}, {"subtitle", QString()}},
    };
}

void SettingsLanguage::select(const QString& rawValue) {
    QPointer<AppEnvironment> environment = m_screen.environment();
    if (!environment)
        return;
    environment->language()->select(rawValue);
    // Selecting may start the rebuild of the screen tree; the environment outlives it.
    if (environment)
        environment->haptics()->selection();
}

} // namespace purslet
