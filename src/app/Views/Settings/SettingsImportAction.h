#pragma once

#include "Import/ImportHistory.h"
#include "Store/ContextSubscription.h"
#include "Store/ModelContext.h"

#include "AppEnvironment.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace purslet {

// The Data section's import rows: "Import CSV…", which opens the file dialog (CSV and text
// files, starting in Downloads, else Documents), and, until the next import, "Undo Last Import
// (N expenses, <date>)", which after a confirmation removes exactly that import's expenses and
// the categories it made that nothing else uses.
class SettingsImportAction : public QObject, private ContextObserver {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(purslet::AppEnvironment* environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    Q_PROPERTY(QUrl pickerFolder READ pickerFolder CONSTANT)
    Q_PROPERTY(QStringList pickerFilters READ pickerFilters CONSTANT)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY lastImportChanged)
    Q_PROPERTY(QString undoTitle READ undoTitle NOTIFY lastImportChanged)
    Q_PROPERTY(bool isConfirmingUndo READ isConfirmingUndo NOTIFY isConfirmingUndoChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorChanged)

  public:
    explicit SettingsImportAction(QObject* parent = nullptr);
    ~SettingsImportAction() override;

    [[nodiscard]] AppEnvironment* environment() const { return m_environment; }
    void setEnvironment(AppEnvironment* environment);

    [[nodiscard]] QUrl pickerFolder() const;
    [[nodiscard]] QStringList pickerFilters() const;
    [[nodiscard]] bool canUndo() const { return m_last.has_value(); }
    [[nodiscard]] QString undoTitle() const;
    [[nodiscard]] bool isConfirmingUndo() const { return m_confirming; }
    [[nodiscard]] QString errorMessage() const { return m_error; }

    Q_INVOKABLE void tapUndoLastImport();
    Q_INVOKABLE void cancelUndo();
    // "Undo" in the confirmation: removes the import's records in one save.
    Q_INVOKABLE void undoLastImport();
    // Reads the store's latest import again (after an import made elsewhere).
    Q_INVOKABLE void refresh();

  signals:
    void environmentChanged();
    void lastImportChanged();
    void isConfirmingUndoChanged();
    void errorChanged();

  private:
    void contextDidChange(const ChangeSet& changes) override;

    QPointer<AppEnvironment> m_environment;
    ContextSubscription m_subscription;
    std::optional<ImportHistory::LastImport> m_last;
    bool m_confirming = false;
    QString m_error;
};

} // namespace purslet
