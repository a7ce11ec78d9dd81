#pragma once

#include "Support/ColorHex.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace purslet {

// The look of the app for QML: the interface colours in the current appearance (light, or dark
// when the desktop palette is dark or PURSLET_APPEARANCE=dark), the system-like text colours and
// type sizes, and the category colour parser. The appearance follows the desktop palette while
// the app runs (unless PURSLET_APPEARANCE forces one), so every binding to a colour recolours.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool dark READ dark NOTIFY appearanceChanged)
    // Text colours (label, the secondary and tertiary labels, accent, destructive, warning) read
    // at least 4.5:1 on every surface text is drawn on (backgrounds, cards, fills, bars) in both
    // appearances, keeping their hues; text on an accent or destructive fill takes onAccent and
    // onDestructive.
    Q_PROPERTY(QColor accent READ accent NOTIFY appearanceChanged)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY appearanceChanged)
    Q_PROPERTY(QColor onDestructive READ onDestructive NOTIFY appearanceChanged)
    Q_PROPERTY(QColor background READ background NOTIFY appearanceChanged)
    Q_PROPERTY(QColor card READ card NOTIFY appearanceChanged)
    Q_PROPERTY(QColor fill READ fill NOTIFY appearanceChanged)
    Q_PROPERTY(QColor tertiaryFill READ tertiaryFill NOTIFY appearanceChanged)
    Q_PROPERTY(QColor label READ label NOTIFY appearanceChanged)
    Q_PROPERTY(QColor secondaryLabel READ secondaryLabel NOTIFY appearanceChanged)
    Q_PROPERTY(QColor tertiaryLabel READ tertiaryLabel NOTIFY appearanceChanged)
    Q_PROPERTY(QColor separator READ separator NOTIFY appearanceChanged)
    Q_PROPERTY(QColor destructive READ destructive NOTIFY appearanceChanged)
    Q_PROPERTY(QColor warning READ warning NOTIFY appearanceChanged)
    Q_PROPERTY(QColor bar READ bar NOTIFY appearanceChanged)
    Q_PROPERTY(QColor material READ material NOTIFY appearanceChanged)
    // The outline drawn around the control that has the keyboard focus.
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY appearanceChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)
    // Emoji are drawn in colour from this font; the text fonts would draw some of them in black.
    Q_PROPERTY(QString emojiFontFamily READ emojiFontFamily CONSTANT)
    Q_PROPERTY(QStringList paletteColors READ paletteColors CONSTANT)

    // Type sizes in points (1 point = 1 logical pixel here).
    Q_PROPERTY(int largeTitleSize MEMBER m_largeTitle CONSTANT)
    Q_PROPERTY(int title3Size MEMBER m_title3 CONSTANT)
    Q_PROPERTY(int headlineSize MEMBER m_headline CONSTANT)
    Q_PROPERTY(int bodySize MEMBER m_body CONSTANT)
    Q_PROPERTY(int subheadlineSize MEMBER m_subheadline CONSTANT)
    Q_PROPERTY(int footnoteSize MEMBER m_footnote CONSTANT)
    Q_PROPERTY(int captionSize MEMBER m_caption CONSTANT)

    // Wide windows: the content keeps a column of at most contentMaxWidth points, centred; above
    // phoneWidth, sheets become centred dialogs of dialogWidth x (at most) dialogHeight.
    Q_PROPERTY(int contentMaxWidth MEMBER m_contentMaxWidth CONSTANT)
    Q_PROPERTY(int phoneWidth MEMBER m_phoneWidth CONSTANT)
    Q_PROPERTY(int dialogWidth MEMBER m_dialogWidth CONSTANT)
    Q_PROPERTY(int dialogHeight MEMBER m_dialogHeight CONSTANT)

  public:
    explicit Theme(QObject* parent = nullptr);

    // Color(hex:) of a category's colour text.
    Q_INVOKABLE QColor color(const QString& hex) const;
    // The colour at an opacity (0-1), for tints such as "at 15 %".
    Q_INVOKABLE QColor withOpacity(const QColor& color, double opacity) const;

    [[nodiscard]] static QColor toQColor(const Color& color);
    [[nodiscard]] static bool darkAppearance();

    [[nodiscard]] bool dark() const { return m_dark; }
    [[nodiscard]] QColor accent() const;
    [[nodiscard]] QColor onAccent() const { return m_dark ? QColor(0, 0, 0) : QColor(255, 255, 255); }
    [[nodiscard]] QColor onDestructive() const { return onAccent(); }
    [[nodiscard]] QColor background() const { return toQColor(interfaceColors(m_dark).background); }
    [[nodiscard]] QColor card() const { return toQColor(interfaceColors(m_dark).card); }
    [[nodiscard]] QColor fill() const { return toQColor(interfaceColors(m_dark).fill); }
    [[nodiscard]] QColor tertiaryFill() const { return toQColor(interfaceColors(m_dark).tertiaryFill); }
    [[nodiscard]] QColor label() const;
    [[nodiscard]] QColor secondaryLabel() const;
    [[nodiscard]] QColor tertiaryLabel() const;
    [[nodiscard]] QColor separator() const;
    [[nodiscard]] QColor destructive() const;
    [[nodiscard]] QColor warning() const;
    [[nodiscard]] QColor bar() const;
    [[nodiscard]] QColor material() const;
    [[nodiscard]] QColor focusRing() const;
    [[nodiscard]] QString fontFamily() const;
    [[nodiscard]] QString iconFontFamily() const { return QStringLiteral("Material Icons"); }
    [[nodiscard]] QString emojiFontFamily() const { return QStringLiteral("Noto Color Emoji"); }
    [[nodiscard]] QStringList paletteColors() const;

    // The text family: the desktop's own font when it draws every script the screens show
    // (Latin and Cyrillic), else one of the bundled Noto Sans / DejaVu Sans.
    [[nodiscard]] static QString textFamily();

  signals:
    void appearanceChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Reads the appearance again; emits appearanceChanged when it flipped.
    void refreshAppearance();

    bool m_dark;
    int m_largeTitle = 34;
    int m_title3 = 20;
    int m_headline = 17;
    int m_body = 17;
    int m_subheadline = 15;
    int m_footnote = 13;
    int m_caption = 12;
    int m_contentMaxWidth = 640;
    int m_phoneWidth = 430;
    int m_dialogWidth = 390;
    int m_dialogHeight = 780;
};

} // namespace purslet
