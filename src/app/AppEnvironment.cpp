#include "AppEnvironment.h"

#include <utility>

#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Localization/PluralText.h"
#include "Platform/RecurringCatchUp.h"
#include "Recurrence/RuleRepository.h"
#include "Store/ModelContext.h"
#include "Support/Clock.h"
#include "Support/UserSettings.h"

namespace purslet {

AppEnvironment::AppEnvironment(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_language(new LanguageStoreObject(*m_services.language, this)), m_haptics(new HapticsPlayer(this)),
      m_automaticBackups(new AutomaticBackupService(*m_services.context, *m_services.settings,
                                                    *m_services.scheduler, m_services.backupsFolder,
                                                    m_services.backupStoreKey, this)),
      m_storeLoading(new StoreLoading(*m_services.context, this)),
      m_budgets(new BudgetCenter(*m_services.context, *m_haptics, *m_services.scheduler, this)),
      m_rules(std::make_unique<RuleRepository>(*m_services.context)),
      m_dayFollower(new DayFollower(*m_services.scheduler, this)) {
    // Stepping through months writes the month a moment after the last step, not in the turn
    // of each step, whose frame would wait for the synced write.
    m_monthWrite = new QTimer(this);
    m_monthWrite->setSingleShot(true);
    m_monthWrite->setInterval(monthWriteDelayMilliseconds);
    connect(m_monthWrite, &QTimer::timeout, this, [this] { (void)m_services.settings->flush(); });
    connect(m_storeLoading, &StoreLoading::finished, this, &AppEnvironment::storeLoadedChanged);
    m_rules->setArrivalAllowed(m_services.recurringArrival);
    m_automaticBackups->setRecurring(m_rules.get());
    m_automaticBackups->setBudgets(&m_budgets->book());
    m_catchUp = std::make_unique<RecurringCatchUp>(
        *m_services.context, *m_rules,
        [this](const std::optional<StoreError>& failure, ArrivalResult arrived) {
            if (failure) {
                // Nothing was added: no banner, and the window's alert says why.
                m_haptics->error();
                showRecurringError("Recurring expenses were not added", QString::fromStdString(failure->description()));
                return;
            }
            recordArrival(std::move(arrived));
        });
    // A large catch-up waits for the whole store.
    connect(m_storeLoading, &StoreLoading::finished, this, [this] { (void)runArrival(); });
    // Due occurrences arrive at start-up and whenever the day moves on (midnight, a resume, a
    // clock change); a clock moved back finds them in the ledger and adds nothing.
    connect(m_dayFollower, &DayFollower::dayChanged, this, [this] { (void)runArrival(); });
    (void)runArrival();
    // A new language rebuilds the screen tree, which decides its month afresh.
    connect(m_language, &LanguageStoreObject::selectionChanged, this, [this] { m_unstoredMonth.reset(); });
}

AppEnvironment::~AppEnvironment() {
    // A month stepped to just before the window closed is kept too.
    (void)m_services.settings->flush();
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

QString AppEnvironment::dataFolder() const {
    return QString::fromStdString(m_services.dataFolder.string());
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
    m_services.settings->setRealUnwritten(selectedMonthKey, month);
    m_monthWrite->start();
    if (!stored || *stored != month)
        emit selectedMonthChanged();
}

} // namespace purslet

namespace purslet {

std::optional<QString> AppEnvironment::saveChange(const StoreWrite& alsoWrite) {
    ModelContext& context = *m_services.context;
    std::optional<StoreError> error = m_budgets->save(alsoWrite);
    if (!error)
        return std::nullopt;
    context.rollback();
    m_haptics->error();
    // The store's own text already says that the change could not be saved, and why.
    return QString::fromStdString(error->description());
}

} // namespace purslet

namespace purslet {

std::optional<QString> AppEnvironment::runArrival() {
    if (!m_rules->arrivalAllowed() || m_services.context->loadError())
        return std::nullopt;
    (void)m_catchUp->run(m_dayFollower->today()); // else run again by the load's end
    return std::nullopt;
}

void AppEnvironment::recordArrival(ArrivalResult arrival) {
    if (arrival.count() == 0)
        return;
    m_budgets->checkSaved(arrival.expenses);
    if (m_lastArrival) {
        // A banner still up counts the new ones too; its Undo takes them all.
        m_lastArrival->expenses.insert(m_lastArrival->expenses.end(), arrival.expenses.begin(), arrival.expenses.end());
        m_lastArrival->entries.insert(m_lastArrival->entries.end(), arrival.entries.begin(), arrival.entries.end());
    } else {
        m_lastArrival = std::make_unique<ArrivalResult>(std::move(arrival));
    }
    emit recurringAddedChanged();
}

int AppEnvironment::recurringAdded() const {
    return m_lastArrival ? int(m_lastArrival->count()) : 0;
}

QString AppEnvironment::recurringAddedText() const {
    if (!m_lastArrival)
        return {};
    return QString::fromStdString(L10n::formatPlural("%lld recurring expenses added", recurringAdded()));
}

void AppEnvironment::undoRecurringAdded() {
    if (!m_lastArrival)
        return;
    const std::unique_ptr<ArrivalResult> arrival = std::move(m_lastArrival);
    if (const auto error = m_rules->undoArrival(*arrival)) {
        m_haptics->error();
        showRecurringError("The recurring expenses could not be taken back", QString::fromStdString(error->description()));
    }
    emit recurringAddedChanged();
}

void AppEnvironment::showRecurringError(const char* title, const QString& message) {
    m_recurringErrorTitle = QString::fromStdString(L10n::t(title));
    m_recurringError = message;
    emit recurringErrorChanged();
}

void AppEnvironment::dismissRecurringError() {
    if (m_recurringError.isEmpty())
        return;
    m_recurringError.clear();
    emit recurringErrorChanged();
}

void AppEnvironment::dismissRecurringAdded() {
    if (!m_lastArrival)
        return;
    m_lastArrival.reset();
    emit recurringAddedChanged();
}

void AppEnvironment::requestImport(const QString& location) {
    m_pendingImport = location;
    emit importRequested();
}

QString AppEnvironment::takePendingImport() {
    return std::exchange(m_pendingImport, QString());
}

} // namespace purslet
