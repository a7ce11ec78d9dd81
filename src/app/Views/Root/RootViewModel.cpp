#include "Views/Root/RootViewModel.h"

#include "Models/Migrations.h"
#include "Models/SeedData.h"
#include "Support/Localization/L10n.h"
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
    if (daysLeft && *daysLeft <= expiryWarningDays)
        return RootAlert{Kind::expiring, {}, std::max<std::int64_t>(*daysLeft, 0)};
    return std::nullopt;
}

std::string RootAlert::id() const {
    return kind == Kind::storeError ? std::string("store") : "expiring-" + std::to_string(daysLeft);
}

std::string RootAlert::title() const {
    return L10n::t(kind == Kind::storeError ? "Could not open the database" : "Time to rebuild");
}

std::string RootAlert::message() const {
    if (kind == Kind::expiring)
        return L10n::format(
            "This build's signature expires in %lld days. Rebuild from Xcode to keep the app running.",
            daysLeft);
    std::string message = L10n::t("The app is running with temporary data. Expenses will not be saved.");
    if (!errorText.empty())
        message += "\n\n" + errorText;
    return message;
}

void RootViewModel::setEnvironment(AppEnvironment* environment) {
    if (m_environment == environment)
        return;
    m_environment = environment;
    if (m_environment) {
        const auto stored = m_environment->settings().integer(selectedTabKey);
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
        m_environment->settings().setInteger(selectedTabKey, tab);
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
    emit alertChanged();

    ModelContext& context = m_environment->context();
    migrateAmounts(context);
    seedIfNeeded(context);
    migrateCategories(context);
}

void RootViewModel::dismissAlert() {
    if (!m_alert)
        return;
    m_alert.reset();
    emit alertChanged();
}

} // namespace purslet
