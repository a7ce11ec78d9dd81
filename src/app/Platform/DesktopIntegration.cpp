#include "Platform/DesktopIntegration.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

namespace purslet::DesktopIntegration {
namespace {

constexpr qint64 largestIconFile = 4 * 1024 * 1024;

QImage readIcon(const std::filesystem::path& file) {
    const QString path = QString::fromStdString(file.string());
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable() || info.size() > largestIconFile)
        return {};
    QImageReader reader(path);
    reader.setScaledSize(QSize(128, 128));
    return reader.read();
}

} // namespace

QIcon applicationIcon(const std::filesystem::path& shareDirectory) {
    const std::filesystem::path apps = shareDirectory / "icons" / "hicolor";
    const std::string name = std::string(applicationId);
    QIcon icon;
    // The scalable icon needs Qt's SVG image plugin; the rendered PNG does not.
    for (const auto& file :
         {apps / "scalable" / "apps" / (name + ".svg"), apps / "128x128" / "apps" / (name + ".png")}) {
        if (const QImage image = readIcon(file); !image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    if (icon.isNull())
        icon = QIcon::fromTheme(QString::fromLatin1(applicationId));
    return icon;
}

} // namespace purslet::DesktopIntegration
