#include "CategorySymbol.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <cmath>

namespace purslet {

namespace {

// A few categories at a few sizes, in both appearances: this many is more than the interface
// ever shows at once; past it the cache starts again rather than grow with every symbol typed
// into the category editor.
constexpr int maximumImages = 256;

QHash<QString, QImage>& images() {
    static QHash<QString, QImage> cache;
    return cache;
}

QFont symbolFont(int pixelSize) {
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setPixelSize(std::max(1, pixelSize));
    return font;
}

// Measuring looks the font up again each time: a reused row that shows another category would
// pay that on every month switch. The sizes are kept as the images are.
QSizeF symbolSize(const QString& text, int pixelSize) {
    if (text.isEmpty())
        return {0, 0};
    static QHash<QString, QSizeF> sizes;
    const QString key = QString::number(pixelSize) + u'|' + text;
    if (const auto found = sizes.constFind(key); found != sizes.constEnd())
        return *found;
    const QFontMetricsF metrics(symbolFont(pixelSize));
    const QSizeF size(std::ceil(metrics.horizontalAdvance(text)), std::ceil(metrics.height()));
    if (sizes.size() >= maximumImages)
        sizes.clear();
    sizes.insert(key, size);
    return size;
}

} // namespace

CategorySymbol::CategorySymbol(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    measure();
}

void CategorySymbol::setText(const QString& text) {
    if (m_text == text)
        return;
    m_text = text;
    measure();
    emit textChanged();
}

void CategorySymbol::setPixelSize(int pixelSize) {
    if (m_pixelSize == pixelSize)
        return;
    m_pixelSize = pixelSize;
    measure();
    emit pixelSizeChanged();
}

void CategorySymbol::setColor(const QColor& color) {
    if (m_color == color)
        return;
    m_color = color;
    m_imageChanged = true;
    update();
    emit colorChanged();
}

void CategorySymbol::measure() {
    const QSizeF size = symbolSize(m_text, m_pixelSize);
    setImplicitSize(size.width(), size.height());
    m_imageChanged = true;
    update();
}

void CategorySymbol::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // Another screen's pixel density wants an image of its own.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) {
        m_imageChanged = true;
        update();
    }
}

void CategorySymbol::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QImage CategorySymbol::image(const QString& text, int pixelSize, const QColor& color, qreal devicePixelRatio) {
    const QString key = QString::number(pixelSize) + u'|' + QString::number(devicePixelRatio) + u'|' +
                        color.name(QColor::HexArgb) + u'|' + text;
    QHash<QString, QImage>& cache = images();
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    const QSizeF size = symbolSize(text, pixelSize);
    QImage image(std::max(1, int(std::ceil(size.width() * devicePixelRatio))),
                 std::max(1, int(std::ceil(size.height() * devicePixelRatio))), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter.setFont(symbolFont(pixelSize));
        painter.setPen(color);
        painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, text);
    }
    if (cache.size() >= maximumImages)
        cache.clear();
    cache.insert(key, image);
    return image;
}

int CategorySymbol::cachedImages() {
    return int(images().size());
}

QSGNode* CategorySymbol::updatePaintNode(QSGNode* old, UpdatePaintNodeData* /*data*/) {
    auto* node = static_cast<QSGImageNode*>(old);
    if (m_text.isEmpty() || width() <= 0 || height() <= 0 || !window()) {
        delete node;
        return nullptr;
    }
    // Another symbol gets a node of its own: the node owns its texture and frees it with itself.
    if (node && m_imageChanged) {
        delete node;
        node = nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        const QImage shown = image(m_text, m_pixelSize, m_color, window()->effectiveDevicePixelRatio());
        node->setTexture(window()->createTextureFromImage(shown));
        node->setFiltering(QSGTexture::Linear);
        m_imageChanged = false;
    }
    // Centred in the item at its own size, as a text is when anchored in a larger box.
    const QSizeF size(implicitWidth(), implicitHeight());
    node->setRect(QRectF(std::round((width() - size.width()) / 2), std::round((height() - size.height()) / 2),
                         size.width(), size.height()));
    return node;
}

} // namespace purslet
