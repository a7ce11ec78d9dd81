#include "Views/Settings/SettingsViewModel.h"

#include "Support/AppError.h"
#include "Support/Exchange/CSVExport.h"
#include "Support/Localization/DateFormatting.h"
#include "Support/Localization/L10n.h"
#include "Support/SigningInfo.h"
#include "Support/UserSettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <set>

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

// The description of whatever an action threw, for the error alert.
QString describe(const std::exception& error) {
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        return q(appError->description());
    return QString::fromLocal8Bit(error.what());
}

QString infoText(const QJsonObject& info, const char* key, const char* fallback) {
    const QJsonValue value = info.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString::fromLatin1(fallback);
}

} // namespace

SettingsViewModel::SettingsViewModel(QObject* parent) : QObject(parent) {}

SettingsViewModel::~SettingsViewModel() {
    detach();
}

void SettingsViewModel::detach() {
    m_subscription.reset();
    m_observed = nullptr;
    if (m_environment)
        disconnect(m_environment->language(), nullptr, this, nullptr);
}

void SettingsViewModel::setEnvironment(AppEnvironment* environment) {
    if (m_environment == environment)
        return;
    detach();
    m_environment = environment;
    if (m_environment) {
        m_observed = &m_environment->context();
        m_subscription = m_observed->subscribe(*this);
        connect(m_environment->language(), &LanguageStoreObject::selectionChanged, this,
                &SettingsViewModel::languageChanged);
    }
    m_categories.setContext(m_observed);
    m_expenseCount = m_observed ? qint64(m_observed->expenses().size()) : 0;
    emit environmentChanged();
    emit expenseCountChanged();
    emit hapticsEnabledChanged();
    emit languageChanged();
}

ModelContext* SettingsViewModel::context() const {
    return m_environment ? &m_environment->context() : nullptr;
}

void SettingsViewModel::contextDidChange(const ChangeSet& changes) {
    m_categories.apply(changes);
    const qint64 count = m_observed ? qint64(m_observed->expenses().size()) : 0;
    if (count != m_expenseCount) {
        m_expenseCount = count;
        emit expenseCountChanged();
    }
}

qint64 SettingsViewModel::expenseCount() const {
    return m_expenseCount;
}

void SettingsViewModel::lightImpact() const {
    if (m_environment)
        m_environment->haptics()->lightImpact();
}

// MARK: haptics switch

bool SettingsViewModel::hapticsEnabled() const {
    if (!m_environment)
        return true;
    return m_environment->settings().boolean(hapticsKey).value_or(true);
}

void SettingsViewModel::setHapticsEnabled(bool enabled) {
    if (!m_environment || enabled == hapticsEnabled())
        return;
    m_environment->settings().setBoolean(hapticsKey, enabled);
    emit hapticsEnabledChanged();
    if (enabled)
        m_environment->haptics()->success();
}

// MARK: language

QString SettingsViewModel::languageSelection() const {
    return m_environment ? m_environment->language()->selection() : QStringLiteral("system");
}

QString SettingsViewModel::languageName(const QString& code) {
    if (code == QLatin1String("ru"))
        return QStringLiteral("Русский");
    if (code == QLatin1String("en"))
        return QStringLiteral("English");
    return code;
}

QVariantList SettingsViewModel::languages() const {
    const QString inForce = languageName(q(L10n::effectiveCode()));
    return {
        QVariantMap{
            {"raw", QStringLiteral("system")}, {"title", q(L10n::t("System"))}, {"subtitle", inForce}},
        QVariantMap{
            {"raw", QStringLiteral("en")}, {"title", QStringLiteral("English")}, {"subtitle", QString()}},
        QVariantMap{
            {"raw", QStringLiteral("ru")}, {"title", QStringLiteral("Русский")}, {"subtitle", QString()}},
    };
}

void SettingsViewModel::selectLanguage(const QString& rawValue) {
    if (!m_environment)
        return;
    QPointer<AppEnvironment> environment = m_environment;
    environment->language()->select(rawValue);
    // Selecting may start the rebuild of the screen tree; the environment outlives it.
    if (environment)
        environment->haptics()->selection();
}

// MARK: build information

QString SettingsViewModel::appVersion(const std::filesystem::path& infoFile) {
    QJsonObject info;
    QFile file(QString::fromStdString(infoFile.string()));
    if (file.open(QIODevice::ReadOnly) && file.size() <= maxInfoFileSize) {
        const QJsonDocument document = QJsonDocument::fromJson(file.read(maxInfoFileSize));
        if (document.isObject())
            info = document.object();
    }
    return infoText(info, "CFBundleShortVersionString", "1.0") + QStringLiteral(" (") +
           infoText(info, "CFBundleVersion", "1") + QStringLiteral(")");
}

QString SettingsViewModel::buildDateText(std::optional<Date> installedAt) {
    return installedAt ? q(mediumDateText(*installedAt)) : noValue;
}

QString SettingsViewModel::expiryText(std::optional<Date> installedAt, std::optional<std::int64_t> daysLeft) {
    if (!installedAt || !daysLeft)
        return noValue;
    const Date expiry = *installedAt + signatureLifetime;
    return q(mediumDateText(expiry)) + QStringLiteral(" \u00B7 ") +
           q(L10n::format("Expires in %lld days", std::max<std::int64_t>(*daysLeft, 0)));
}

SettingsViewModel::ExpiryTone SettingsViewModel::expiryTone(std::optional<std::int64_t> daysLeft) {
    if (!daysLeft)
        return ExpiryTone::secondary;
    if (*daysLeft <= 0)
        return ExpiryTone::destructive;
    if (*daysLeft <= 2)
        return ExpiryTone::warning;
    return ExpiryTone::secondary;
}

QString SettingsViewModel::appVersion() const {
    return appVersion(L10n::bundleDirectory() / "Info.json");
}
QString SettingsViewModel::buildDateText() const {
    return buildDateText(SigningInfo::installedAt());
}
QString SettingsViewModel::expiryText() const {
    return expiryText(SigningInfo::installedAt(), SigningInfo::daysLeft());
}
SettingsViewModel::ExpiryTone SettingsViewModel::expiryTone() const {
    return expiryTone(SigningInfo::daysLeft());
}

QString SettingsViewModel::expiryToneName() const {
    switch (expiryTone()) {
    case ExpiryTone::destructive:
        return QStringLiteral("destructive");
    case ExpiryTone::warning:
        return QStringLiteral("warning");
    case ExpiryTone::secondary:
        break;
    }
    return QStringLiteral("secondary");
}

// MARK: sheets

QString SettingsViewModel::sheetKindName() const {
    switch (m_sheet) {
    case SheetKind::editCategory:
        return QStringLiteral("editCategory");
    case SheetKind::share:
        return QStringLiteral("share");
    case SheetKind::newCategory:
        return QStringLiteral("newCategory");
    case SheetKind::none:
        break;
    }
    return {};
}

QString SettingsViewModel::sheetId() const {
    switch (m_sheet) {
    case SheetKind::editCategory:
        return QStringLiteral("edit-") + QString::number(m_sheetCategory);
    case SheetKind::share:
        return QStringLiteral("share-") + m_shareUrl.fileName();
    case SheetKind::newCategory:
        return QStringLiteral("new");
    case SheetKind::none:
        break;
    }
    return {};
}

void SettingsViewModel::showSheet(SheetKind kind, qint64 categoryId, QUrl shareUrl) {
    m_sheet = kind;
    m_sheetCategory = categoryId;
    m_shareUrl = std::move(shareUrl);
    emit sheetChanged();
}

void SettingsViewModel::tapCategory(qint64 categoryId) {
    const auto& rows = m_categories.rows();
    const bool shown = std::any_of(rows.begin(), rows.end(), [categoryId](const CategoryRef& category) {
        return category->persistentModelID() == categoryId;
    });
    if (!shown)
        return;
    lightImpact();
    showSheet(SheetKind::editCategory, categoryId);
}

void SettingsViewModel::tapAddCategory() {
    lightImpact();
    showSheet(SheetKind::newCategory);
}

void SettingsViewModel::closeSheet() {
    if (m_sheet != SheetKind::none)
        showSheet(SheetKind::none);
}

// MARK: data actions

void SettingsViewModel::tapExportCSV() {
    lightImpact();
    exportCSV();
}

void SettingsViewModel::tapBackup() {
    lightImpact();
    exportBackup();
}

void SettingsViewModel::tapRestore() {
    lightImpact();
    setImporting(true);
}

void SettingsViewModel::tapDeleteAllExpenses() {
    setConfirmingReset(true);
}

void SettingsViewModel::exportCSV() {
    ModelContext* store = context();
    if (!store)
        return;
    try {
        const std::filesystem::path file = CSVExport::write(store->expenses());
        showSheet(SheetKind::share, 0, QUrl::fromLocalFile(QString::fromStdString(file.string())));
    } catch (const std::exception& error) {
        showError(describe(error));
    }
}

void SettingsViewModel::exportBackup() {
    ModelContext* store = context();
    if (!store)
        return;
    try {
        const std::filesystem::path file = Backup::makeFile(store->categories(), store->expenses());
        showSheet(SheetKind::share, 0, QUrl::fromLocalFile(QString::fromStdString(file.string())));
    } catch (const std::exception& error) {
        showError(describe(error));
    }
}

void SettingsViewModel::handleImport(const QString& location) {
    setImporting(false);
    // A file URL from the picker, or a plain path. The desktop grants access to any file the
    // user could pick, so there is no scoped access to request and give up.
    const QString path =
        location.startsWith(QLatin1String("file:")) ? QUrl(location).toLocalFile() : location;
    try {
        m_pendingRestore = Backup::parse(std::filesystem::path(path.toStdString()));
        emit pendingRestoreChanged();
        setConfirmingRestore(true);
    } catch (const std::exception& error) {
        showError(q(L10n::format("Could not read the backup: %@", describe(error).toStdString())));
    }
}

void SettingsViewModel::handleImportError(const QString& description) {
    setImporting(false);
    showError(description);
}

void SettingsViewModel::cancelImport() {
    setImporting(false);
}

void SettingsViewModel::restorePending() {
    setConfirmingRestore(false);
    ModelContext* store = context();
    if (!m_pendingRestore || !store)
        return;
    try {
        Backup::apply(*m_pendingRestore, *store, store->categories(), store->expenses());
    } catch (const std::exception& error) {
        showError(q(L10n::format("Could not restore the backup: %@", describe(error).toStdString())));
        return;
    }
    m_pendingRestore.reset();
    emit pendingRestoreChanged();
    m_environment->haptics()->success();
}

void SettingsViewModel::cancelRestore() {
    setConfirmingRestore(false);
}

void SettingsViewModel::reset() {
    setConfirmingReset(false);
    ModelContext* store = context();
    if (!store)
        return;
    m_environment->haptics()->warning();
    // Removing records changes the live list: walk a copy, and merge the removals in one pass.
    const std::vector<ExpenseRef> expenses = store->expenses();
    const ModelContext::Batch batch(*store);
    for (const ExpenseRef& expense : expenses)
        store->remove(expense);
    try {
        store->save();
    } catch (const std::exception&) {
        // A failed save leaves the deletions pending in the context; nothing is shown.
    }
}

void SettingsViewModel::cancelReset() {
    setConfirmingReset(false);
}

void SettingsViewModel::deleteCategories(const QList<int>& positions) {
    ModelContext* store = context();
    if (!store)
        return;
    // Positions refer to the rows as shown; take the records before any of them goes.
    const std::vector<CategoryRef>& rows = m_categories.rows();
    const std::set<int> ordered(positions.begin(), positions.end());
    std::vector<CategoryRef> doomed;
    for (int position : ordered)
        if (position >= 0 && position < int(rows.size()))
            doomed.push_back(rows[std::size_t(position)]);
    if (doomed.empty())
        return;
    for (const CategoryRef& category : doomed)
        store->remove(category);
    try {
        store->save();
    } catch (const std::exception&) {
        // A failed save leaves the deletions pending in the context; nothing is shown.
    }
}

// MARK: dialog state

void SettingsViewModel::setImporting(bool importing) {
    if (m_importing == importing)
        return;
    m_importing = importing;
    emit isImportingChanged();
}

void SettingsViewModel::setConfirmingRestore(bool confirming) {
    if (m_confirmingRestore == confirming)
        return;
    m_confirmingRestore = confirming;
    emit isConfirmingRestoreChanged();
}

void SettingsViewModel::setConfirmingReset(bool confirming) {
    if (m_confirmingReset == confirming)
        return;
    m_confirmingReset = confirming;
    emit isConfirmingResetChanged();
}

void SettingsViewModel::showError(QString message) {
    m_errorMessage = std::move(message);
    emit errorChanged();
}

void SettingsViewModel::setErrorShown(bool shown) {
    if (shown || !m_errorMessage)
        return;
    m_errorMessage.reset();
    emit errorChanged();
}

} // namespace purslet
