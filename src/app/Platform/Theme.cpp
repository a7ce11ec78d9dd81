#include "Platform/Theme.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

namespace purslet {

Theme::Theme(QObject* parent) : QObject(parent), m_dark(darkAppearance()) {
    // Emoji inside ordinary text (notes, names) come from the colour emoji font before any
    // system fallback, which may hold black-and-white versions of them.
    if (!fontFamily().isEmpty())
        QFont::insertSubstitution(fontFamily(), emojiFontFamily());
}

bool Theme::darkAppearance() {
    const QByteArray forced = qgetenv("PURSLET_APPEARANCE");
    if (forced == "dark")
        return true;
    if (forced == "light")
        return false;
    // Qt 6.4 has no colour-scheme query; a dark desktop palette is the signal.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor Theme::toQColor(const Color& c) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.opacity));
}

QColor Theme::color(const QString& hex) const {
    return toQColor(Color::fromHex(hex.toStdString()));
}

QColor Theme::withOpacity(const QColor& color, double opacity) const {
    QColor result = color;
    result.setAlphaF(float(color.alphaF() * opacity));
    return result;
}

QColor Theme::label() const {
    return m_dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
}
QColor Theme::secondaryLabel() const {
    return m_dark ? QColor(235, 235, 245, 153) : QColor(60, 60, 67, 153);
}
QColor Theme::tertiaryLabel() const {
    return m_dark ? QColor(235, 235, 245, 77) : QColor(60, 60, 67, 77);
}
QColor Theme::separator() const {
    return m_dark ? QColor(84, 84, 88, 153) : QColor(60, 60, 67, 74);
}
QColor Theme::destructive() const {
    return m_dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
}
QColor Theme::warning() const {
    return m_dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
}
QColor Theme::bar() const {
    return m_dark ? QColor(22, 22, 24, 240) : QColor(249, 249, 249, 240);
}
QColor Theme::material() const {
    return m_dark ? QColor(44, 44, 46, 235) : QColor(255, 255, 255, 235);
}

QString Theme::fontFamily() const {
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char* preferred : {"Noto Sans", "DejaVu Sans"}) {
            if (families.contains(QLatin1String(preferred)))
                return QString::fromLatin1(preferred);
        }
        return QString();
    }();
    return family;
}

QStringList Theme::paletteColors() const {
    QStringList colors;
    for (std::string_view hex : Palette::colors)
        colors << QString::fromUtf8(hex.data(), qsizetype(hex.size()));
    return colors;
}

} // namespace purslet
