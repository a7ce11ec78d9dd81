#include "Platform/ShareSheet.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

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

} // namespace purslet
