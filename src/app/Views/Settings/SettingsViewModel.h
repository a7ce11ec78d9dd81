#pragma once

#include "Store/ModelContext.h"

#include "AppEnvironment.h"
#include "Views/Components/ErrorAlert.h"
#include "Views/Settings/SettingsAbout.h"
#include "Views/Settings/SettingsCategories.h"
#include "Views/Settings/SettingsDataActions.h"
#include "Views/Settings/SettingsLanguage.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace purslet {

// The settings screen: one small object per section (categories, data actions, language,
// about) and what they share, the screen's one sheet (the category editor or the share sheet)
// and its one error alert.
class SettingsViewModel : public QObject, public ContextObserver {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        purslet::AppEnvironment* environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    Q_PROPERTY(purslet::SettingsCategories* categories READ categories CONSTANT)
    Q_PROPERTY(purslet::SettingsDataActions* data READ data CONSTANT)
    Q_PROPERTY(purslet::SettingsLanguage* language READ language CONSTANT)
    Q_PROPERTY(purslet::SettingsAbout* about READ about CONSTANT)

    Q_PROPERTY(SheetKind sheetKind READ sheetKind NOTIFY sheetChanged)
    Q_PROPERTY(QString sheetId READ sheetId NOTIFY sheetChanged)
    Q_PROPERTY(qint64 sheetCategoryId READ sheetCategoryId NOTIFY sheetChanged)
    Q_PROPERTY(QUrl shareUrl READ shareUrl NOTIFY sheetChanged)
    // The alert's view of the error message: true while one is set; writing false clears it.
    Q_PROPERTY(bool errorShown READ errorShown WRITE setErrorShown NOTIFY errorChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorChanged)

  public:
    // What the screen's one sheet shows.
    enum class SheetKind { None, EditCategory, Share, NewCategory };
    Q_ENUM(SheetKind)

    explicit SettingsViewModel(QObject* parent = nullptr);
    ~SettingsViewModel() override;

    [[nodiscard]] AppEnvironment* environment() const { return m_environment; }
    void setEnvironment(AppEnvironment* environment);
    [[nodiscard]] ModelContext* context() const;

    [[nodiscard]] SettingsCategories* categories() const { return m_categories; }
    [[nodiscard]] SettingsDataActions* data() const { return m_data; }
    [[nodiscard]] SettingsLanguage* language() const { return m_language; }
    [[nodiscard]] SettingsAbout* about() const { return m_about; }

    [[nodiscard]] SheetKind sheetKind() const { return m_sheet; }
    // The sheet's identity: a new one builds the content afresh.
    [[nodiscard]] QString sheetId() const;
    [[nodiscard]] qint64 sheetCategoryId() const { return m_sheetCategory; }
    [[nodiscard]] QUrl shareUrl() const { return m_shareUrl; }
    void showSheet(SheetKind kind, qint64 categoryId = 0, QUrl shareUrl = {});
    // The sheet was closed in any way.
    Q_INVOKABLE void closeSheet();

    [[nodiscard]] bool errorShown() const { return m_error.shown(); }
    void setErrorShown(bool shown);
    [[nodiscard]] QString errorMessage() const { return m_error.message(); }
    void showError(QString message);

    // Saves the change a section has just made; one that cannot be saved is dropped from the
    // context (the rows show what is stored) and the alert says why.
    void saveChange(const StoreWrite& alsoWrite = {});
    Q_INVOKABLE void lightImpact() const;

    void contextDidChange(const ChangeSet& changes) override;

  signals:
    void environmentChanged();
    void sheetChanged();
    void errorChanged();

  private:
    void detach();

    QPointer<AppEnvironment> m_environment;
    ContextSubscription m_subscription;
    SettingsCategories* m_categories;
    SettingsDataActions* m_data;
    SettingsLanguage* m_language;
    SettingsAbout* m_about;

    SheetKind m_sheet = SheetKind::None;
    qint64 m_sheetCategory = 0;
    QUrl m_shareUrl;
    ErrorAlert m_error;
};

} // namespace purslet
