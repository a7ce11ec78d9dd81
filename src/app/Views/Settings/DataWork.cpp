/*
 * Holds the one busy state that the data actions share: a non-null text key means work is running,
 * and setBusy(nullptr) also lets go of the job the bar follows. An action calls setBusy(), then
 * whenLoaded(), then track() once a worker runs, and setBusy(nullptr) at the end. A job waiting
 * for the store sits in m_afterLoad until storeLoaded() runs it or attach() drops it.
 */
#include "Views/Settings/DataWork.h"

#include "Localization/L10n.h"
#include "Platform/SlicedSnapshot.h"
#include "Platform/WorkerJob.h"
#include "Views/Budgets/BudgetCenter.h"
#include "Views/Settings/SettingsViewModel.h"

#include <algorithm>

namespace purslet {

DataWork::DataWork(SettingsViewModel& screen, QObject* parent) : QObject(parent), m_screen(screen) {
    connect(&m_progress, &QFutureWatcherBase::progressValueChanged, this, &DataWork::progressChanged);
    connect(&m_progress, &QFutureWatcherBase::progressRangeChanged, this, &DataWork::progressChanged);
    // The last count the worker gave: the whole, when it succeeded.
    connect(&m_progress, &QFutureWatcherBase::finished, this, &DataWork::progressChanged);
}

DataWork::~DataWork() = default;

ModelContext* DataWork::store() const {
    return m_screen.context();
}

QString DataWork::busyText() const {
    if (m_afterLoad)
        return QString::fromStdString(L10n::t("Loading…"));
    // An empty key still counts as busy, since busy() tests the pointer, but it shows no text.
    return m_text && *m_text ? QString::fromStdString(L10n::t(m_text)) : QString();
}

double DataWork::progress() const {
    if (!m_tracking)
        return -1;
    // A range of 0 to 200 with the value at 50 gives 0.25; an empty range gives -1 instead of a
    // division by zero.
    const int total = m_progress.progressMaximum() - m_progress.progressMinimum();
    if (total <= 0)
        return -1;
    return std::clamp(double(m_progress.progressValue() - m_progress.progressMinimum()) / double(total), 0.0,
                      1.0);
}

void DataWork::setBusy(const char* textKey) {
    if (!textKey)
        untrack();
    // Pointers are compared, not characters, and the key is not copied: it must outlive the work,
    // as a string literal does.
    if (m_text == textKey)
        return;
    m_text = textKey;
    emit busyChanged();
}

void DataWork::trackJob(const QFuture<void>& job) {
    m_tracking = true;
    m_progress.setFuture(job);
    emit progressChanged();
}

void DataWork::untrack() {
    if (!m_tracking)
        return;
    m_tracking = false;
    m_progress.setFuture(QFuture<void>());
    emit progressChanged();
}

void DataWork::whenLoaded(std::function<void()> job) {
    const AppEnvironment* environment = m_screen.environment();
    if (!environment || environment->storeLoaded()) {
        job();
        return;
    }
    // There is room for one waiting job, and a second would replace it, so callers check busy()
    // first.
    m_afterLoad = std::move(job);
    emit busyChanged(); // the text says what it waits for
}

void DataWork::storeLoaded() {
    const AppEnvironment* environment = m_screen.environment();
    if (!m_afterLoad || !environment || !environment->storeLoaded())
        return;
    // Taken out and cleared before the signal and the call: busyText() then gives the work's own
    // text, and the job may call whenLoaded() again.
    const std::function<void()> job = std::move(m_afterLoad);
    m_afterLoad = {};
    emit busyChanged(); // the work's own text now
    job();
}

SlicedSnapshot& DataWork::snapshots() {
    ModelContext* store = m_screen.context();
    // Kept while the context stays the same, rebuilt for another. The caller must have a store, as
    // it is dereferenced here.
    if (!m_snapshots || &m_snapshots->context() != store) {
        delete m_snapshots;
        m_snapshots = new SlicedSnapshot(*store, this);
        if (AppEnvironment* environment = m_screen.environment();
            environment && &environment->context() == store)
        {
            m_snapshots->setRecurring(&environment->rules());
            m_snapshots->setBudgets(&environment->budgets()->book());
        }
    }
    return *m_snapshots;
}

void DataWork::attach() {
    disconnect(m_storeLoaded);
    // Work waiting for another environment's store is given up before it has begun.
    if (m_afterLoad) {
        m_afterLoad = {};
        setBusy(nullptr);
    }
    if (AppEnvironment* environment = m_screen.environment())
        m_storeLoaded =
            connect(environment, &AppEnvironment::storeLoadedChanged, this, &DataWork::storeLoaded);
}

void DataWork::setSavedPath(QString path) {
    m_savedPath = std::move(path);
    emit savedPathChanged();
}

QString DataWork::describe(const std::exception_ptr& failure) {
    return describeFailure(failure);
}

} // namespace purslet
