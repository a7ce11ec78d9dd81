/*
 * Connects the settings sections to one environment and holds the sheet and error state they
 * share. Setting an environment moves the context subscription and the language signal over to it,
 * then updates the sections. Context changes then reach the category rows and the about section
 * through contextDidChange. Sections report back through saveChange, showSheet and showError.
 */
#include "Views/Settings/SettingsViewModel.h"

namespace purslet {

SettingsViewModel::SettingsViewModel(QObject* parent)
    : QObject(parent), m_categories(new SettingsCategories(*this)), m_data(new SettingsDataActions(*this)),
      m_language(new SettingsLanguage(*this)), m_about(new SettingsAbout(*this)) {}

SettingsViewModel::~SettingsViewModel() {
    detach();
}

// Works on the environment still held, so it must run before m_environment is replaced. The
// QPointer is null if that environment has already been destroyed, and then there is no language
// store to disconnect from.
void SettingsViewModel::detach() {
    m_subscription.reset();
    if (m_environment)
        disconnect(m_environment->language(), nullptr, m_language, nullptr);
}

void SettingsViewModel::setEnvironment(AppEnvironment* environment) {
    if (m_environment == environment)
        return;
    detach();
    m_environment = environment;
    if (m_environment) {
        m_subscription = m_environment->context().subscribe(*this);
        connect(m_environment->language(), &LanguageStoreObject::selectionChanged, m_language,
                &SettingsLanguage::selectionChanged);
    }
    // Null when the environment was cleared, so the rows let go of the old context.
    m_categories->rows()->setContext(context());
    m_about->refresh();
    m_data->attach();
    emit environmentChanged();
    emit m_about->hapticsEnabledChanged();
    emit m_about->buildChanged();
    emit m_language->selectionChanged();
}

ModelContext* SettingsViewModel::context() const {
    return m_environment ? &m_environment->context() : nullptr;
}

void SettingsViewModel::contextDidChange(const ChangeSet& changes) {
    m_categories->rows()->apply(changes);
    m_about->refresh();
}

void SettingsViewModel::lightImpact() const {
    if (m_environment)
        m_environment->haptics()->lightImpact();
}

void SettingsViewModel::saveChange(const StoreWrite& alsoWrite) {
    if (!m_environment)
        return;
    if (std::optional<QString> failure = m_environment->saveChange(alsoWrite))
        showError(std::move(*failure));
}

// Category 7 gives "edit-7" and a shared file report.csv gives "share-report.csv", so moving from
// one category to another changes the identity although the kind stays the same. No sheet gives an
// empty string.
QString SettingsViewModel::sheetId() const {
    switch (m_sheet) {
    case SheetKind::EditCategory:
        return QStringLiteral("edit-") + QString::number(m_sheetCategory);
    case SheetKind::Share:
        return QStringLiteral("share-") + m_shareUrl.fileName();
    case SheetKind::NewCategory:
        return QStringLiteral("new");
    case SheetKind::None:
        break;
    }
    return {};
}

// All three values are set before the one signal, so a listener never sees a new kind with an old
// category. Omitted arguments reset theirs to 0 and an empty URL.
void SettingsViewModel::showSheet(SheetKind kind, qint64 categoryId, QUrl shareUrl) {
    m_sheet = kind;
    m_sheetCategory = categoryId;
    m_shareUrl = std::move(shareUrl);
    emit sheetChanged();
}

void SettingsViewModel::closeSheet() {
    // Closing twice emits sheetChanged only once.
    if (m_sheet != SheetKind::None)
        showSheet(SheetKind::None);
}

void SettingsViewModel::showError(QString message) {
    m_error.show(std::move(message));
    emit errorChanged();
}

void SettingsViewModel::setErrorShown(bool shown) {
    // Writing true does nothing, since an alert needs a message and that comes through showError.
    if (!shown && m_error.dismiss())
        emit errorChanged();
}

} // namespace purslet
