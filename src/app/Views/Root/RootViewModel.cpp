/*
 * Runs the root screen's start-up work and shows its alerts one at a time. start() picks the first
 * alert, showAlert queues later ones behind it, and dismissAlert brings the next forward.
 * Migrating the amounts needs the whole store: if it is still loading, start() subscribes and
 * contextDidChange finishes that work once. A chosen tab goes into the settings at once, while a
 * timer delays the flush to disk; a change of environment or the destructor flushes a pending one
 * early.
 */
#include "Views/Root/RootViewModel.h"

#include "Localization/L10n.h"
#include "Store/Migrations.h"
#include "Store/ModelContext.h"
#include "Store/SeedData.h"
#include "Support/SigningInfo.h"
#include "Support/UserSettings.h"

#include <algorithm>

namespace purslet {

namespace {
constexpr const char* selectedTabKey = "selectedTab";
constexpr std::int64_t expiryWarningDays = 2;
} // namespace

std::optional<RootAlert> RootAlert::decide(const std::optional<std::string>& storeError,
                                           std::optional<std::int64_t> daysLeft) {
    if (storeError)
        return RootAlert{Kind::storeError, *storeError, 0};
    // Unknown days left give no alert. Of known ones, 3 gives none, 2 gives an alert with 2, and
    // -4 gives one with 0.
    if (daysLeft && *daysLeft <= expiryWarningDays)
        return RootAlert{Kind::expiring, {}, std::max<std::int64_t>(*daysLeft, 0)};
    return std::nullopt;
}

std::string RootAlert::id() const {
    switch (kind) {
    case Kind::storeError:
        return "store";
    case Kind::expiring:
        // The number is part of the id, so an alert for 1 day differs from one for 2.
        return "expiring-" + std::to_string(daysLeft);
    case Kind::storeNotice:
        return "store-notice";
    case Kind::backupsBlocked:
        return "backups-blocked";
    case Kind::saveFailed:
        break;
    }
    // saveFailed leaves the switch to get here. With no default label, a compiler that checks enum
    // switches can report a Kind added later but not handled.
    return "save";
}

std::string RootAlert::title() const {
    switch (kind) {
    case Kind::storeError:
        return L10n::t("Could not open the database");
    case Kind::expiring:
        return L10n::t("Time to rebuild");
    case Kind::storeNotice:
        return L10n::t("About your data");
    case Kind::backupsBlocked:
        return L10n::t("Automatic backups cannot be made");
    case Kind::saveFailed:
        break;
    }
    return L10n::t("Error");
}

std::string RootAlert::message() const {
    // For these kinds errorText is the whole message; for storeError it only follows a fixed text.
    if (kind == Kind::saveFailed || kind == Kind::storeNotice || kind == Kind::backupsBlocked)
        return errorText;
    if (kind == Kind::expiring)
        return L10n::format(
            "This build's signature expires in %lld days. Rebuild from Xcode to keep the app running.",
            daysLeft);
    std::string message = L10n::t("The app is running with temporary data. Expenses will not be saved.");
    if (!errorText.empty())
        message += "\n\n" + errorText;
    return message;
}

RootViewModel::RootViewModel(QObject* parent) : QObject(parent) {
    m_tabWrite.setSingleShot(true);
    // Starting a running timer begins its 250 ms again, so tabs changed at 0, 100 and 200 ms lead
    // to one flush at about 450 ms.
    m_tabWrite.setInterval(250);
    connect(&m_tabWrite, &QTimer::timeout, this, &RootViewModel::writeSelectedTab);
}

RootViewModel::~RootViewModel() {
    // The timer dies with this object, so a flush still pending has to happen here.
    if (m_tabWrite.isActive())
        writeSelectedTab();
}

void RootViewModel::writeSelectedTab() {
    // Direct calls come while the timer is still running; without the stop it would fire later and
    // flush a second time.
    m_tabWrite.stop();
    if (m_environment)
        (void)m_environment->settings().flush();
}

void RootViewModel::setEnvironment(AppEnvironment* environment) {
    if (m_environment == environment)
        return;
    // This has to come before m_environment changes, because the flush goes to the settings of
    // whichever environment is set.
    if (m_tabWrite.isActive())
        writeSelectedTab();
    m_environment = environment;
    if (m_environment) {
        const auto stored = m_environment->settings().integer(selectedTabKey);
        // Stored values are held to the range 0 to 2: 7 becomes 2, -1 becomes 0, and no value
        // gives 0. The member is set directly, since setSelectedTab would write the value back and
        // could play a haptic.
        m_selectedTab = stored ? int(std::clamp<std::int64_t>(*stored, 0, 2)) : 0;
    }
    emit environmentChanged();
    emit selectedTabChanged();
}

void RootViewModel::setSelectedTab(int tab) {
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    if (m_environment) {
        m_environment->settings().setIntegerUnwritten(selectedTabKey, tab);
        m_tabWrite.start();
        if (m_started)
            m_environment->haptics()->selection();
    }
    emit selectedTabChanged();
}

QString RootViewModel::alertId() const {
    return m_alert ? QString::fromStdString(m_alert->id()) : QString();
}
QString RootViewModel::alertTitle() const {
    return m_alert ? QString::fromStdString(m_alert->title()) : QString();
}
QString RootViewModel::alertMessage() const {
    return m_alert ? QString::fromStdString(m_alert->message()) : QString();
}

void RootViewModel::start() {
    if (!m_environment)
        return;
    // The launch's own tab reset is not a user's change of tab: no haptic.
    m_started = false;
    if (m_environment->uiTesting())
        setSelectedTab(0);
    m_started = true;

    m_alert = RootAlert::decide(m_environment->storeErrorText(), SigningInfo::daysLeft());
    // Alerts left waiting by an earlier start() are dropped, since the steps below add those that
    // still apply.
    m_nextAlerts.clear();
    emit alertChanged();
    if (const auto& notice = m_environment->storeNotice())
        showAlert(RootAlert{RootAlert::Kind::storeNotice, *notice, 0});
    // The backups find out a while after start-up (or after a change) that the data blocks them.
    disconnect(m_backupsBlocked);
    if (AutomaticBackupService* backups = m_environment->automaticBackups()) {
        m_backupsBlocked = connect(backups, &AutomaticBackupService::blockedNoticeChanged, this,
                                   &RootViewModel::showBackupsBlocked);
        // A notice that was there before the connection sends no signal for it, so it is looked up
        // once now.
        showBackupsBlocked();
    }

    ModelContext& context = m_environment->context();
    const bool loaded = context.isFullyLoaded();
    if (loaded) {
        migrateAmounts(context);
    } else {
        // The active subscription also marks that the migration is still owed; contextDidChange
        // does nothing without it.
        m_loading = context.subscribe(*this);
        // A rest found unreadable merges nothing, so no `loaded` notice may come: the load's
        // end is told here too.
        disconnect(m_loadFinished);
        m_loadFinished = connect(m_environment, &AppEnvironment::storeLoadedChanged, this,
                                 [this] { contextDidChange(loadedNotice()); });
    }
    seedIfNeeded(context);
    migrateCategories(context);
    // Each step saves what it changed; changes still pending are ones a save refused.
    if (!context.hasChanges())
        return;
    // A returned value is the reason the save failed; an empty optional means success.
    if (std::optional<QString> failure = m_environment->saveChange())
        showAlert(RootAlert{RootAlert::Kind::saveFailed, failure->toStdString(), 0});
}

void RootViewModel::showAlert(RootAlert alert) {
    if (m_alert) {
        m_nextAlerts.push_back(std::move(alert));
    } else {
        m_alert = std::move(alert);
        // m_alert is set first because alertPresented looks at it. A queued alert is not marked as
        // told until dismissAlert brings it forward.
        alertPresented();
        emit alertChanged();
    }
}

void RootViewModel::showBackupsBlocked() {
    AutomaticBackupService* backups = m_environment ? m_environment->automaticBackups() : nullptr;
    if (!backups)
        return;
    const QString notice = backups->blockedNotice();
    if (notice.isEmpty())
        return;
    const auto waiting = [](const RootAlert& alert) { return alert.kind == RootAlert::Kind::backupsBlocked; };
    // At most one backups notice is shown or waiting, however often the service signals.
    if ((m_alert && waiting(*m_alert)) || std::any_of(m_nextAlerts.begin(), m_nextAlerts.end(), waiting))
        return;
    showAlert(RootAlert{RootAlert::Kind::backupsBlocked, notice.toStdString(), 0});
}

void RootViewModel::alertPresented() {
    if (!m_alert || m_alert->kind != RootAlert::Kind::backupsBlocked || !m_environment)
        return;
    if (AutomaticBackupService* backups = m_environment->automaticBackups())
        backups->markBlockedNoticeTold();
}

ChangeSet RootViewModel::loadedNotice() {
    ChangeSet changes;
    changes.loaded = true;
    return changes;
}

void RootViewModel::contextDidChange(const ChangeSet& changes) {
    // The context's notice and storeLoadedChanged can both report the end of the load. The first
    // to find the store fully loaded ends the subscription, and the other then stops here.
    if (!changes.loaded || !m_environment || !m_loading.active())
        return;
    ModelContext& context = m_environment->context();
    if (!context.isFullyLoaded())
        return;
    // The wait ends before the migration, whose own changes could otherwise lead back here.
    m_loading.reset();
    disconnect(m_loadFinished);
    // A store whose load failed is reported and its amounts are left unmigrated.
    if (const auto& error = context.loadError()) {
        showAlert(RootAlert{RootAlert::Kind::storeError, error->description(), 0});
        return;
    }
    migrateAmountsAndSave();
}

void RootViewModel::migrateAmountsAndSave() {
    ModelContext& context = m_environment->context();
    // Its save would take the user's unsaved changes with it (a delete still offered for undo):
    // then the next launch migrates instead.
    if (context.hasChanges())
        return;
    migrateAmounts(context);
    // Nothing needed migrating, so there is nothing to save.
    if (!context.hasChanges())
        return;
    if (std::optional<QString> failure = m_environment->saveChange())
        showAlert(RootAlert{RootAlert::Kind::saveFailed, failure->toStdString(), 0});
}

void RootViewModel::dismissAlert() {
    if (!m_alert)
        return;
    m_alert.reset();
    if (!m_nextAlerts.empty()) {
        m_alert = std::move(m_nextAlerts.front());
        m_nextAlerts.pop_front();
        // Closing one alert and showing the next share a single alertChanged: alertShown stays
        // true while the id and texts change.
        alertPresented();
    }
    emit alertChanged();
}

} // namespace purslet
