#include "AppEnvironment.h"

#include "Support/Clock.h"
#include "Support/Localization/DateFormatting.h"
#include "Support/UserSettings.h"

namespace purslet {

AppEnvironment::AppEnvironment(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_language(new LanguageStoreObject(*m_services.language, this)), m_haptics(new HapticsPlayer(this)) {}

QString AppEnvironment::storeError() const {
    return m_services.storeError ? QString::fromStdString(*m_services.storeError) : QString();
}

bool AppEnvironment::uiTesting() const {
    return m_services.arguments.contains(QStringLiteral("-ui-testing"));
}

} // namespace purslet

namespace purslet {

namespace {
constexpr const char* selectedMonthKey = "selectedMonth";
}

double AppEnvironment::selectedMonth() const {
    const auto stored = m_services.settings->real(selectedMonthKey);
    return startOfMonth(stored ? Date(*stored) : Clock::now()).seconds;
}

void AppEnvironment::setSelectedMonth(double seconds) {
    const double month = startOfMonth(Date(seconds)).seconds;
    const auto stored = m_services.settings->real(selectedMonthKey);
    m_services.settings->setReal(selectedMonthKey, month);
    if (!stored || *stored != month)
        emit selectedMonthChanged();
}

} // namespace purslet
