#include "AppEnvironment.h"

namespace purslet {

AppEnvironment::AppEnvironment(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_language(new LanguageStoreObject(*m_services.language, this)), m_haptics(new HapticsPlayer(this)) {}

QString AppEnvironment::storeError() const {
    return m_services.storeError ? QString::fromStdString(*m_services.storeError) : QString();
}

bool AppEnvironment::uiTesting() const { return m_services.arguments.contains(QStringLiteral("-ui-testing")); }

} // namespace purslet
