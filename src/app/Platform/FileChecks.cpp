/*
 * Answers questions about a save location by turning it into a local path through ShareSheet and
 * asking QFileInfo, without opening the file.
 */
#include "Platform/FileChecks.h"

#include "Platform/ShareSheet.h"

#include <QFileInfo>

namespace purslet {

bool FileChecks::exists(const QVariant& location) const {
    const QString path = ShareSheet::localPath(location);
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // QFileInfo::exists() follows links and is false for a dangling one, so isSymLink() is needed
    // too.
    return info.exists() || info.isSymLink();
}

QString FileChecks::fileName(const QVariant& location) const {
    return QFileInfo(ShareSheet::localPath(location)).fileName();
}

QString FileChecks::suggestedName(const QString& suffix) const {
    return ShareSheet::suggestedNameFor(suffix);
}

QUrl FileChecks::documentsFolder() const {
    return ShareSheet::documentsFolder();
}

} // namespace purslet
