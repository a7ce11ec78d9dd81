#include "AppEnvironment.h"

#include "Localization/DateFormatting.h"
#include "Store/ModelContext.h"
#include "Support/Clock.h"
#include "Support/UserSettings.h"

namespace purslet {

AppEnvironment::AppEnvironment(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_language(new LanguageStoreObject(*m_services.language, this)), m_haptics(new HapticsPlayer(this)),
      m_automaticBackups(new AutomaticBackupService(*m_services.context, *m_services.settings,
                                                    *m_services.scheduler, m_services.backupsFolder, this)),
      m_storeLoading(new StoreLoading(*m_services.context, this)) {
    connect(m_storeLoading, &StoreLoading::finished, this, &AppEnvironment::storeLoadedChanged);
    // A new language rebuilds the screen tree, which decides its month afresh.
    connect(m_language, &LanguageStoreObject::selectionChanged, this, [this] { m_unstoredMonth.reset(); });
}

QString AppEnvironment::storeError() const {
    return m_services.storeError ? QString::fromStdString(*m_services.storeError) : QString();
}

bool AppEnvironment::storeLoaded() const {
    return m_services.context->isFullyLoaded();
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
    if (stored)
        return startOfMonth(Date(*stored)).seconds;
    return m_unstoredMonth ? *m_unstoredMonth : startOfMonth(Clock::now()).seconds;
}

double AppEnvironment::monthForNewScreen() {
    if (!m_services.settings->real(selectedMonthKey) && !m_unstoredMonth)
        m_unstoredMonth = startOfMonth(Clock::now()).seconds;
    return selectedMonth();
}

void AppEnvironment::setSelectedMonth(double seconds) {
    const double month = startOfMonth(Date(seconds)).seconds;
    const auto stored = m_services.settings->real(selectedMonthKey);
    m_services.settings->setReal(selectedMonthKey, month);
    if (!stored || *stored != month)
        emit selectedMonthChanged();
}

} // namespace purslet

namespace purslet {

std::optional<QString> AppEnvironment::saveChange() {
    ModelContext& context = *m_services.context;
    std::optional<StoreError> error = context.trySave();
    if (!error)
        return std::nullopt;
    context.rollback();
    m_haptics->error();
    // The store's own text already says that the change could not be saved, and why.
    return QString::fromStdString(error->description());
}

} // namespace purslet
