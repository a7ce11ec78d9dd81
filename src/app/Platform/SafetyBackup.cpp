/*
 * Turns the outcome of a backup into one yes or no for the waiting work. run() keeps the callback;
 * a finished backup, or a store without backups, answers true directly, while a failure raises
 * m_asking until goOn() or cancel() is called. Each of these ways ends in answer(), which takes
 * the question down before it calls back.
 */
#include "Platform/SafetyBackup.h"

#include "Localization/L10n.h"
#include "Platform/AutomaticBackupService.h"

#include "AppEnvironment.h"

#include <QPointer>

namespace purslet {

SafetyBackup::SafetyBackup(const char* titleKey, const char* actionKey, QObject* parent)
    : QObject(parent), m_titleKey(titleKey), m_actionKey(actionKey) {}

void SafetyBackup::run(AppEnvironment* environment, std::function<void(bool)> decided) {
    m_decided = std::move(decided);
    m_failure.reset();
    AutomaticBackupService* service = environment ? environment->automaticBackups() : nullptr;
    if (!service || !service->available()) {
        answer(true); // a store in memory has no backups folder: nothing to keep a copy in
        return;
    }
    // The service outlives the screen that asked (a language change rebuilds it).
    service->backUpNow([guard = QPointer<SafetyBackup>(this)](std::optional<QString> failure) {
        if (!guard)
            return;
        if (!failure) {
            guard->answer(true);
            return;
        }
        // Set before the signal, because message() reads it when askingChanged makes the screen
        // look again.
        guard->m_failure = std::move(failure);
        guard->m_asking = true;
        emit guard->askingChanged();
    });
}

QString SafetyBackup::title() const {
    return QString::fromStdString(L10n::t(m_titleKey));
}

QString SafetyBackup::message() const {
    return QString::fromStdString(
        L10n::format("Could not back up the current data: %@", m_failure.value_or(QString()).toStdString()));
}

QString SafetyBackup::actionText() const {
    return QString::fromStdString(L10n::t(m_actionKey));
}

void SafetyBackup::goOn() {
    // A second press finds m_asking already false and does nothing.
    if (m_asking)
        answer(true);
}

void SafetyBackup::cancel() {
    if (m_asking)
        answer(false);
}

void SafetyBackup::answer(bool goOn) {
    if (m_asking) {
        m_asking = false;
        emit askingChanged();
    }
    // The member is emptied before the call, so a callback that starts another run() keeps the new
    // callback it stores.
    std::function<void(bool)> decided = std::move(m_decided);
    m_decided = {};
    if (decided)
        decided(goOn);
}

} // namespace purslet
