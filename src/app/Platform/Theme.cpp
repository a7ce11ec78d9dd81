#include "Platform/Theme.h"

#include <QEvent>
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
    // A palette change reaches the application object as an event (the signal is deprecated).
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool Theme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        refreshAppearance();
    return QObject::eventFilter(watched, event);
}

void Theme::refreshAppearance() {
    const bool dark = darkAppearance();
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit appearanceChanged();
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
// The system's grey hues, opaque and as light (dark) as a 4.5:1 contrast allows.
QColor Theme::secondaryLabel() const {
    return m_dark ? QColor(0xAE, 0xAE, 0xB3) : QColor(0x5C, 0x5C, 0x60);
}
QColor Theme::tertiaryLabel() const {
    return m_dark ? QColor(0xA4, 0xA4, 0xA8) : QColor(0x64, 0x64, 0x69);
}
// The app's teal (#0D9488) darkened for the light appearance and lightened for the dark one.
QColor Theme::accent() const {
    return m_dark ? QColor(0x10, 0xB8, 0xA9) : QColor(0x0A, 0x71, 0x67);
}
QColor Theme::separator() const {
    return m_dark ? QColor(84, 84, 88, 153) : QColor(60, 60, 67, 74);
}
QColor Theme::destructive() const {
    return m_dark ? QColor(0xFF, 0x7D, 0x75) : QColor(0xCA, 0x0B, 0x00);
}
QColor Theme::warning() const {
    return m_dark ? QColor(255, 159, 10) : QColor(0x93, 0x56, 0x00);
}
QColor Theme::bar() const {
    return m_dark ? QColor(22, 22, 24, 240) : QColor(249, 249, 249, 240);
}
QColor Theme::material() const {
    return m_dark ? QColor(44, 44, 46, 235) : QColor(255, 255, 255, 235);
}

QColor Theme::focusRing() const {
    // The accent, lighter on dark backgrounds so the outline stands out in both appearances.
    return m_dark ? QColor(45, 212, 191) : accent();
}

QString Theme::fontFamily() const {
    static const QString family = textFamily();
    return family;
}

QString Theme::textFamily() {
    const auto drawsEveryScript = [](const QString& family) {
        const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
        return systems.contains(QFontDatabase::Latin) && systems.contains(QFontDatabase::Cyrillic);
    };
    const QString desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (!desktop.isEmpty() && QFontDatabase::hasFamily(desktop) && drawsEveryScript(desktop))
        return desktop;
    for (const char* bundled : {"Noto Sans", "DejaVu Sans"}) {
        const QString candidate = QString::fromLatin1(bundled);
        if (QFontDatabase::hasFamily(candidate))
            return candidate;
    }
    return QString();
}

QStringList Theme::paletteColors() const {
    QStringList colors;
    for (std::string_view hex : Palette::colors)
        colors << QString::fromUtf8(hex.data(), qsizetype(hex.size()));
    return colors;
}

} // namespace purslet
