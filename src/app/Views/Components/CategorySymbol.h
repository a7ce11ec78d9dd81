#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace purslet {

// A category's symbol (an emoji) drawn from an image made once per symbol, size and colour and
// shared by every item that shows it. A text item draws colour-emoji glyphs again on every
// frame that repaints it, decoding each glyph's bitmap from the font and scaling it; a month of
// rows, the chips of the add form and the analysis all show the same few symbols.
class CategorySymbol : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int pixelSize READ pixelSize WRITE setPixelSize NOTIFY pixelSizeChanged)
    // For a symbol the font draws without colours of its own.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

  public:
    explicit CategorySymbol(QQuickItem* parent = nullptr);

    [[nodiscard]] const QString& text() const { return m_text; }
    void setText(const QString& text);
    [[nodiscard]] int pixelSize() const { return m_pixelSize; }
    void setPixelSize(int pixelSize);
    [[nodiscard]] const QColor& color() const { return m_color; }
    void setColor(const QColor& color);

    // The shared image of a symbol: made on first use, then the same one.
    [[nodiscard]] static QImage image(const QString& text, int pixelSize, const QColor& color,
                                      qreal devicePixelRatio);
    // How many images are kept now (the cache is small and starts again when full).
    [[nodiscard]] static int cachedImages();

  signals:
    void textChanged();
    void pixelSizeChanged();
    void colorChanged();

  protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

  private:
    void measure();

    QString m_text;
    int m_pixelSize = 17;
    QColor m_color = Qt::black;
    bool m_imageChanged = true;
};

} // namespace purslet
