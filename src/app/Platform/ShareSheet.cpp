#include "Platform/ShareSheet.h"

#include "Localization/DateFormatting.h"
#include "Platform/BackgroundJob.h"
#include "Support/AppError.h"
#include "Support/AtomicFile.h"
#include "Support/Clock.h"
#include "Support/ReadWholeFile.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

namespace purslet {

QString ShareSheet::localPath(const QVariant& item) {
    if (item.typeId() == QMetaType::QUrl) {
        const QUrl url = item.toUrl();
        return url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::PreferLocalFile);
    }
    const QString text = item.toString();
    if (text.startsWith(QLatin1String("file:")))
        return QUrl(text).toLocalFile();
    return text;
}

void ShareSheet::setItems(const QVariantList& items) {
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

bool ShareSheet::openFile() const {
    const QString file = path();
    return !file.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

QString ShareSheet::suggestedName() const {
    const QString name = fileName();
    if (name.isEmpty())
        return {};
    const QString day = QString::fromStdString(isoDay(Clock::now()));
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        return QStringLiteral("expenses-") + day + QStringLiteral(".csv");
    if (suffix == QLatin1String("json"))
        return QStringLiteral("purslet-backup-") + day + QStringLiteral(".json");
    return name;
}

QUrl ShareSheet::documentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QUrl::fromLocalFile(folder);
}

void ShareSheet::saveAs(const QVariant& destination) {
    const QString source = path();
    const QString target = localPath(destination);
    if (source.isEmpty() || target.isEmpty() || m_saving)
        return;
    m_saving = true;
    emit savingChanged();
    runInBackground(
        this,
        [from = std::filesystem::path(source.toStdString()),
         to = std::filesystem::path(target.toStdString())] {
            // Our own exports and backups; the limit only keeps a surprise from filling memory.
            writeFileAtomically(to, readWholeFile(from, std::size_t(4) << 30, FileKinds::regularOnly));
            return true;
        },
        [this, target](JobResult<bool> result) {
            m_saving = false;
            emit savingChanged();
            try {
                (void)result.take();
            } catch (const AppError& error) {
                emit saveFailed(QString::fromStdString(error.description()));
                return;
            } catch (const std::exception& error) {
                emit saveFailed(QString::fromLocal8Bit(error.what()));
                return;
            }
            m_savedPath = QDir::toNativeSeparators(target);
            emit savedPathChanged();
            emit saved(m_savedPath);
        });
}

} // namespace purslet
