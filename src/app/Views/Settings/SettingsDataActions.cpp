#include "Views/Settings/SettingsDataActions.h"

#include "Store/ModelContext.h"
#include "Support/AppError.h"
#include "Support/Exchange/CSVExport.h"
#include "Support/Localization/L10n.h"
#include "Views/Settings/SettingsViewModel.h"

#include <QUrl>

namespace purslet {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The description of whatever an action threw, for the error alert.
QString describe(const std::exception& error) {
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        return q(appError->description());
    return QString::fromLocal8Bit(error.what());
}

QUrl fileUrl(const std::filesystem::path& file) {
    return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}

} // namespace

SettingsDataActions::SettingsDataActions(SettingsViewModel& screen) : QObject(&screen), m_screen(screen) {}

void SettingsDataActions::tapExportCSV() {
    m_screen.lightImpact();
    exportCSV();
}

void SettingsDataActions::tapBackup() {
    m_screen.lightImpact();
    exportBackup();
}

void SettingsDataActions::tapRestore() {
    m_screen.lightImpact();
    setImporting(true);
}

void SettingsDataActions::tapDeleteAllExpenses() {
    setConfirmingReset(true);
}

void SettingsDataActions::exportCSV() {
    ModelContext* store = m_screen.context();
    if (!store)
        return;
    try {
        m_screen.showSheet(SettingsViewModel::SheetKind::Share, 0,
                           fileUrl(CSVExport::write(store->expenses())));
    } catch (const std::exception& error) {
        m_screen.showError(describe(error));
    }
}

void SettingsDataActions::exportBackup() {
    ModelContext* store = m_screen.context();
    if (!store)
        return;
    try {
        m_screen.showSheet(SettingsViewModel::SheetKind::Share, 0,
                           fileUrl(Backup::makeFile(store->categories(), store->expenses())));
    } catch (const std::exception& error) {
        m_screen.showError(describe(error));
    }
}

void SettingsDataActions::handleImport(const QString& location) {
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
        m_screen.showError(q(L10n::format("Could not read the backup: %@", describe(error).toStdString())));
    }
}

void SettingsDataActions::handleImportError(const QString& description) {
    setImporting(false);
    m_screen.showError(description);
}

void SettingsDataActions::cancelImport() {
    setImporting(false);
}

void SettingsDataActions::restorePending() {
    setConfirmingRestore(false);
    ModelContext* store = m_screen.context();
    if (!m_pendingRestore || !store)
        return;
    try {
        Backup::apply(*m_pendingRestore, *store, store->categories(), store->expenses());
    } catch (const std::exception& error) {
        m_screen.showError(
            q(L10n::format("Could not restore the backup: %@", describe(error).toStdString())));
        return;
    }
    m_pendingRestore.reset();
    emit pendingRestoreChanged();
    m_screen.environment()->haptics()->success();
}

void SettingsDataActions::cancelRestore() {
    setConfirmingRestore(false);
}

void SettingsDataActions::reset() {
    setConfirmingReset(false);
    ModelContext* store = m_screen.context();
    if (!store)
        return;
    m_screen.environment()->haptics()->warning();
    // Removing records changes the live list: walk a copy, and merge the removals in one pass.
    const std::vector<ExpenseRef> expenses = store->expenses();
    {
        const ModelContext::Batch batch(*store);
        for (const ExpenseRef& expense : expenses)
            store->remove(expense);
    }
    m_screen.saveChange();
}

void SettingsDataActions::cancelReset() {
    setConfirmingReset(false);
}

void SettingsDataActions::setImporting(bool importing) {
    if (m_importing == importing)
        return;
    m_importing = importing;
    emit isImportingChanged();
}

void SettingsDataActions::setConfirmingRestore(bool confirming) {
    if (m_confirmingRestore == confirming)
        return;
    m_confirmingRestore = confirming;
    emit isConfirmingRestoreChanged();
}

void SettingsDataActions::setConfirmingReset(bool confirming) {
    if (m_confirmingReset == confirming)
        return;
    m_confirmingReset = confirming;
    emit isConfirmingResetChanged();
}

} // namespace purslet
