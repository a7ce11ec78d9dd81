#pragma once

#include "Store/ModelContext.h"
#include "Support/Date.h"
#include "Support/Exchange/Backup.h"

#include "AppEnvironment.h"
#include "Views/Settings/SettingsCategoryListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace purslet {

// State and actions of the settings screen: the category rows and their editor sheet, the data
// actions (CSV export, backup, the two-step restore, deleting all expenses), the language list,
// the haptics switch and the build information. Every failure ends in the one error alert.
class SettingsViewModel : public QObject, public ContextObserver {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        purslet::AppEnvironment* environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    Q_PROPERTY(purslet::SettingsCategoryListModel* categories READ categories CONSTANT)
    Q_PROPERTY(qint64 expenseCount READ expenseCount NOTIFY expenseCountChanged)
    Q_PROPERTY(bool hapticsEnabled READ hapticsEnabled WRITE setHapticsEnabled NOTIFY hapticsEnabledChanged)

    Q_PROPERTY(QString languageSelection READ languageSelection NOTIFY languageChanged)
    // Fixed for the screen's life: a change of language rebuilds the screen, and the rows must
    // not be rebuilt under the tap that changed it.
    Q_PROPERTY(QVariantList languages READ languages NOTIFY environmentChanged)

    Q_PROPERTY(QString appVersion READ appVersion NOTIFY environmentChanged)
    Q_PROPERTY(QString buildDateText READ buildDateText NOTIFY environmentChanged)
    Q_PROPERTY(QString expiryText READ expiryText NOTIFY environmentChanged)
    // "secondary", "destructive" (red) or "warning" (orange).
    Q_PROPERTY(QString expiryTone READ expiryToneName NOTIFY environmentChanged)

    // "" (no sheet), "editCategory", "share" or "newCategory".
    Q_PROPERTY(QString sheetKind READ sheetKindName NOTIFY sheetChanged)
    Q_PROPERTY(QString sheetId READ sheetId NOTIFY sheetChanged)
    Q_PROPERTY(qint64 sheetCategoryId READ sheetCategoryId NOTIFY sheetChanged)
    Q_PROPERTY(QUrl shareUrl READ shareUrl NOTIFY sheetChanged)

    Q_PROPERTY(bool isImporting READ isImporting NOTIFY isImportingChanged)
    Q_PROPERTY(bool isConfirmingRestore READ isConfirmingRestore NOTIFY isConfirmingRestoreChanged)
    Q_PROPERTY(bool isConfirmingReset READ isConfirmingReset NOTIFY isConfirmingResetChanged)
    Q_PROPERTY(bool hasPendingRestore READ hasPendingRestore NOTIFY pendingRestoreChanged)
    // The alert's view of errorMessage: true while a message is set; writing false clears it.
    Q_PROPERTY(bool errorShown READ errorShown WRITE setErrorShown NOTIFY errorChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorChanged)

  public:
    // The colour of the signature-expiry value.
    enum class ExpiryTone { secondary, destructive, warning };
    // What the screen's one sheet shows.
    enum class SheetKind { none, editCategory, share, newCategory };

    explicit SettingsViewModel(QObject* parent = nullptr);
    ~SettingsViewModel() override;

    [[nodiscard]] AppEnvironment* environment() const { return m_environment; }
    void setEnvironment(AppEnvironment* environment);

    [[nodiscard]] SettingsCategoryListModel* categories() { return &m_categories; }
    [[nodiscard]] qint64 expenseCount() const;
    // The number of expenses that belong to the category (all months).
    [[nodiscard]] static qint64 count(const Category& category) { return qint64(category.expenseCount()); }

    [[nodiscard]] bool hapticsEnabled() const;
    // Persists the switch; switching it on plays a success haptic (the setting already reads on).
    void setHapticsEnabled(bool enabled);

    [[nodiscard]] QString languageSelection() const;
    // The language rows in order: {raw, title, subtitle}; only the system row has a subtitle.
    [[nodiscard]] QVariantList languages() const;
    // Makes the language the choice (also when it already is) and plays a selection haptic.
    Q_INVOKABLE void selectLanguage(const QString& rawValue);

    [[nodiscard]] QString appVersion() const;
    [[nodiscard]] QString buildDateText() const;
    [[nodiscard]] QString expiryText() const;
    [[nodiscard]] ExpiryTone expiryTone() const;
    [[nodiscard]] QString expiryToneName() const;

    [[nodiscard]] SheetKind sheetKind() const { return m_sheet; }
    [[nodiscard]] QString sheetKindName() const;
    [[nodiscard]] QString sheetId() const;
    [[nodiscard]] qint64 sheetCategoryId() const { return m_sheetCategory; }
    [[nodiscard]] QUrl shareUrl() const { return m_shareUrl; }
    // Tapping a category row: light impact, then the editor for that category.
    Q_INVOKABLE void tapCategory(qint64 categoryId);
    // "Add category": light impact, then the editor for a new category.
    Q_INVOKABLE void tapAddCategory();
    // The sheet was closed in any way.
    Q_INVOKABLE void closeSheet();

    // The rows of the data section.
    Q_INVOKABLE void tapExportCSV();
    Q_INVOKABLE void tapBackup();
    Q_INVOKABLE void tapRestore();
    Q_INVOKABLE void tapDeleteAllExpenses();

    // Writes the CSV file and offers it for sharing; a failure shows its description.
    Q_INVOKABLE void exportCSV();
    // Writes the backup file and offers it for sharing; a failure shows its description.
    Q_INVOKABLE void exportBackup();
    // The picker's result: a file location (a file URL or a path), parsed and checked; a valid
    // backup waits for confirmation, anything else shows "Could not read the backup: %@".
    Q_INVOKABLE void handleImport(const QString& location);
    // The picker failed with this description.
    Q_INVOKABLE void handleImportError(const QString& description);
    // The picker was closed without a file.
    Q_INVOKABLE void cancelImport();
    // Replaces the store's content with the pending backup ("Restore" in the dialog).
    Q_INVOKABLE void restorePending();
    // "Cancel" in the restore dialog: the parsed file stays pending.
    Q_INVOKABLE void cancelRestore();
    // Deletes every expense ("Delete" in the dialog); categories stay. A deletion that cannot be
    // saved leaves every record as stored and shows why.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void cancelReset();
    // Deletes the categories shown at these row positions; their expenses stay, uncategorised.
    Q_INVOKABLE void deleteCategories(const QList<int>& positions);

    [[nodiscard]] bool isImporting() const { return m_importing; }
    [[nodiscard]] bool isConfirmingRestore() const { return m_confirmingRestore; }
    [[nodiscard]] bool isConfirmingReset() const { return m_confirmingReset; }
    [[nodiscard]] bool hasPendingRestore() const { return m_pendingRestore.has_value(); }
    [[nodiscard]] const std::optional<BackupFile>& pendingRestore() const { return m_pendingRestore; }
    [[nodiscard]] bool errorShown() const { return m_errorMessage.has_value(); }
    void setErrorShown(bool shown);
    [[nodiscard]] QString errorMessage() const { return m_errorMessage.value_or(QString()); }

    // The derived texts on their own.
    // "<CFBundleShortVersionString> (<CFBundleVersion>)" from the information file; "1.0" and
    // "1" stand in for entries that are missing or not text.
    [[nodiscard]] static QString appVersion(const std::filesystem::path& infoFile);
    // The install date in the medium date style, or "—".
    [[nodiscard]] static QString buildDateText(std::optional<Date> installedAt);
    // The expiry date, " · " and "Expires in %lld days" (never below 0), or "—".
    [[nodiscard]] static QString expiryText(std::optional<Date> installedAt,
                                            std::optional<std::int64_t> daysLeft);
    [[nodiscard]] static ExpiryTone expiryTone(std::optional<std::int64_t> daysLeft);
    // How the system row names the language in force.
    [[nodiscard]] static QString languageName(const QString& code);

    void contextDidChange(const ChangeSet& changes) override;

  signals:
    void environmentChanged();
    void expenseCountChanged();
    void hapticsEnabledChanged();
    void languageChanged();
    void sheetChanged();
    void isImportingChanged();
    void isConfirmingRestoreChanged();
    void isConfirmingResetChanged();
    void pendingRestoreChanged();
    void errorChanged();

  private:
    void detach();
    void showSheet(SheetKind kind, qint64 categoryId = 0, QUrl shareUrl = {});
    void showError(QString message);
    void saveChange();
    void setImporting(bool importing);
    void setConfirmingRestore(bool confirming);
    void setConfirmingReset(bool confirming);
    void lightImpact() const;
    [[nodiscard]] ModelContext* context() const;

    QPointer<AppEnvironment> m_environment;
    ModelContext* m_observed = nullptr;
    ContextSubscription m_subscription;
    SettingsCategoryListModel m_categories;
    qint64 m_expenseCount = 0;

    SheetKind m_sheet = SheetKind::none;
    qint64 m_sheetCategory = 0;
    QUrl m_shareUrl;
    bool m_importing = false;
    bool m_confirmingRestore = false;
    bool m_confirmingReset = false;
    std::optional<BackupFile> m_pendingRestore;
    std::optional<QString> m_errorMessage;
};

} // namespace purslet
