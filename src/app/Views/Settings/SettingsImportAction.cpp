/*
 * Remembers the store's latest import so the settings screen can name it and undo it. Setting the
 * environment subscribes to its context and reads the import history; later changes that add or
 * remove expenses, or reset the context, read it again. An undo goes through two calls:
 * tapUndoLastImport raises the confirmation, then undoLastImport removes the records or cancelUndo
 * drops the request. The title, canUndo and the undo itself all work from the same remembered
 * import.
 */
#include "SettingsImportAction.h"

#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Support/AppError.h"

#include <QDir>
#include <QStandardPaths>

namespace purslet {

SettingsImportAction::SettingsImportAction(QObject* parent) : QObject(parent) {}

SettingsImportAction::~SettingsImportAction() = default;

void SettingsImportAction::setEnvironment(AppEnvironment* environment) {
    if (m_environment == environment)
        return;
    m_environment = environment;
    // The old context's subscription goes first, so a null environment leaves none behind.
    m_subscription.reset();
    if (m_environment)
        m_subscription = m_environment->context().subscribe(*this);
    emit environmentChanged();
    refresh();
}

QUrl SettingsImportAction::pickerFolder() const {
    for (const auto location : {QStandardPaths::DownloadLocation, QStandardPaths::DocumentsLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QDir(folder).exists())
            return QUrl::fromLocalFile(folder);
    }
    // Reached when neither folder exists on disk.
    return QUrl::fromLocalFile(QDir::homePath());
}

QStringList SettingsImportAction::pickerFilters() const {
    return {QString::fromStdString(L10n::t("CSV files (*.csv *.txt)"))};
}

QString SettingsImportAction::undoTitle() const {
    if (!m_last)
        return {};
    // Placeholders are found by their text, not their position, so a translation may reorder them
    // or leave one out. With 12 expenses, "%lld expenses" becomes "12 expenses".
    std::string text = L10n::t("Undo Last Import (%lld expenses, %@)");
    if (const auto at = text.find("%lld"); at != std::string::npos)
        text.replace(at, 4, std::to_string(m_last->expenseCount));
    if (const auto at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, mediumDateText(m_last->importedAt));
    return QString::fromStdString(text);
}

void SettingsImportAction::refresh() {
    std::optional<ImportHistory::LastImport> last;
    if (m_environment) {
        try {
            last = ImportHistory::lastImport(m_environment->context());
        } catch (const std::exception&) {
            last.reset(); // an unreadable history offers nothing to undo
        }
    }
    // Equal presence is tested first, which makes reading m_last safe once last holds a value. The
    // same id with a count going from 12 to 11 still counts as a change, because the title shows
    // the count.
    const bool same = last.has_value() == m_last.has_value() &&
                      (!last || (last->id == m_last->id && last->expenseCount == m_last->expenseCount));
    m_last = last;
    if (!same)
        emit lastImportChanged();
}

void SettingsImportAction::contextDidChange(const ChangeSet& changes) {
    // Imports, undos, restores and deleting every expense all add or remove expenses.
    if (changes.reset || !changes.insertedExpenses.empty() || !changes.deletedExpenses.empty())
        refresh();
}

void SettingsImportAction::tapUndoLastImport() {
    if (!m_last)
        return;
    m_confirming = true;
    emit isConfirmingUndoChanged();
}

void SettingsImportAction::cancelUndo() {
    m_confirming = false;
    emit isConfirmingUndoChanged();
}

void SettingsImportAction::undoLastImport() {
    // Lowered before the checks, so the confirmation closes even when nothing is left to undo.
    m_confirming = false;
    emit isConfirmingUndoChanged();
    if (!m_last || !m_environment)
        return;
    try {
        ModelContext& context = m_environment->context();
        ImportHistory::undo(context, ImportHistory::planUndo(context, m_last->id));
        m_error.clear();
    } catch (const std::exception& error) {
        const auto* appError = dynamic_cast<const AppError*>(&error);
        m_error = appError ? QString::fromStdString(appError->description()) : QString::fromLocal8Bit(error.what());
    }
    // Emitted after success too, so that an earlier failure's message disappears.
    emit errorChanged();
    refresh();
}

} // namespace purslet
