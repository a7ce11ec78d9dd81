/*
 * Offers the first shared item for opening, copying its path or saving it elsewhere. The names and
 * actions start from path(), which relies on localPath() to reduce a URL or text to a plain path,
 * and they treat an empty path as nothing to work on. New items clear the copied mark and the
 * saved path. saveAs() copies on a worker and reports by signals, with m_saving keeping a second
 * copy from starting meanwhile.
 */
#include "Platform/ShareSheet.h"

#include "Localization/DateFormatting.h"
#include "Platform/WorkerJob.h"
#include "Support/AtomicFile.h"
#include "Support/Clock.h"
#include "Support/ReadWholeFile.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace purslet {

QString ShareSheet::localPath(const QVariant& item) {
    if (item.typeId() == QMetaType::QUrl) {
        const QUrl url = item.toUrl();
        // A URL that is not a local file comes back as its own text, not as an empty string.
        return url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::PreferLocalFile);
    }
    const QString text = item.toString();
    if (text.startsWith(QLatin1String("file:")))
        return QUrl(text).toLocalFile();
    return text;
}

void ShareSheet::setItems(const QVariantList& items) {
    // Setting an equal list again keeps the copied mark and the saved path, and emits nothing.
    if (items == m_items)
        return;
    m_items = items;
    emit itemsChanged();
    if (m_copied) {
        m_copied = false;
        emit copiedChanged();
    }
    if (!m_savedPath.isEmpty()) {
        m_savedPath.clear();
        emit savedPathChanged();
    }
}

QString ShareSheet::path() const {
    return m_items.isEmpty() ? QString() : localPath(m_items.first());
}

QString ShareSheet::fileName() const {
    const QString file = path();
    return file.isEmpty() ? QString() : QFileInfo(file).fileName();
}

QString ShareSheet::folder() const {
    const QString file = path();
    return file.isEmpty() ? QString() : QDir::toNativeSeparators(QFileInfo(file).absolutePath());
}

bool ShareSheet::openFolder() const {
    const QString file = path();
    if (file.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

void ShareSheet::copyPath() {
    const QString file = path();
    if (file.isEmpty())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QDir::toNativeSeparators(file));
    if (!m_copied) {
        m_copied = true;
        emit copiedChanged();
    }
}

namespace {

// Whether the desktop names an application for the file's type. xdg-open starts and reports
// success even when nothing opens the file, so the type's default is asked for first; without
// xdg-mime the desktop's own answer is all there is.
bool applicationFor(const QString& file) {
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return true;
    QProcess process;
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"),
                          QMimeDatabase().mimeTypeForFile(file).name()});
    // This blocks the caller for up to 3 seconds, plus up to 1 more after the kill. A query that
    // cannot start or takes too long counts as yes, which leaves the decision to openUrl().
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(1000);
        return true;
    }
    // xdg-mime prints the default application's desktop entry, so blank output means that none is
    // set for the type.
    return process.exitCode() == 0 && !process.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

bool ShareSheet::openFile() {
    const QString file = path();
    // The order matters: openUrl() is reached only after the type check has passed, since its own
    // success does not prove that anything opened.
    const bool opened = !file.isEmpty() && applicationFor(file) && QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    // Compares the old flag with the new one, so two failures in a row emit the signal once.
    if (m_openFailed != !opened) {
        m_openFailed = !opened;
        emit openFailedChanged();
    }
    return opened;
}

QString ShareSheet::suggestedName() const {
    const QString name = fileName();
    if (name.isEmpty())
        return {};
    // Only the part after the last dot counts: "data.old.csv" gets the dated expenses name, while
    // "notes.txt" keeps its own.
    const QString suggested = suggestedNameFor(QFileInfo(name).suffix());
    return suggested.isEmpty() ? name : suggested;
}

QString ShareSheet::suggestedNameFor(const QString& suffix) {
    const QString day = QString::fromStdString(isoDay(Clock::now()));
    // Compared in lower case, so "CSV" matches too, and the proposed name then ends in ".csv".
    if (suffix.toLower() == QLatin1String("csv"))
        return QStringLiteral("expenses-") + day + QStringLiteral(".csv");
    if (suffix.toLower() == QLatin1String("json"))
        return QStringLiteral("purslet-backup-") + day + QStringLiteral(".json");
    return {};
}

QUrl ShareSheet::documentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The reported documents location need not exist on disk, so it is checked before a dialog
    // starts there.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QUrl::fromLocalFile(folder);
}

void ShareSheet::saveAs(const QVariant& destination) {
    const QString source = path();
    const QString target = localPath(destination);
    // A request made during a running copy is dropped without a signal.
    if (source.isEmpty() || target.isEmpty() || m_saving)
        return;
    // Raised before the worker starts. The worker gets its own copies of both paths, so a later
    // setItems() does not change what is being copied.
    m_saving = true;
    emit savingChanged();
    // A screen that goes away lets the copy finish; nobody is told of it.
    QFuture<void> job = QtConcurrent::run([from = std::filesystem::path(source.toStdString()),
                                           to = std::filesystem::path(target.toStdString())] {
        // Our own exports and backups; the limit only keeps a surprise from filling memory.
        writeFileAtomically(to, readWholeFile(from, std::size_t(4) << 30, FileKinds::regularOnly));
    });
    whenFinished(this, std::move(job), [this, target](const QFuture<void>& done) {
        // Lowered before the outcome is reported, so a handler of saveFailed() can call saveAs()
        // again straight away.
        m_saving = false;
        emit savingChanged();
        if (const std::exception_ptr failure = failureOf(done)) {
            emit saveFailed(describeFailure(failure));
            return;
        }
        m_savedPath = QDir::toNativeSeparators(target);
        emit savedPathChanged();
        emit saved(m_savedPath);
    });
}

} // namespace purslet
