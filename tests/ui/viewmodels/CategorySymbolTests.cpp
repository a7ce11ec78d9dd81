#include "Views/Components/CategorySymbol.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <gtest/gtest.h>

namespace purslet {
namespace {

const QString burger = QString::fromUtf8("🍔");
const QString bus = QString::fromUtf8("🚌");

// Pixels that are neither transparent nor grey: the colour font's own colours were drawn.
int colouredPixels(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QColor c = pixels.pixelColor(x, y);
            if (c.alpha() > 128 && (std::abs(c.red() - c.green()) > 40 || std::abs(c.green() - c.blue()) > 40))
                ++count;
        }
    }
    return count;
}

TEST(CategorySymbolTest, DrawsTheColourEmojiOnceAndSharesIt) {
    const QImage first = CategorySymbol::image(burger, 19, Qt::black, 1.0);
    ASSERT_FALSE(first.isNull());
    EXPECT_GT(first.width(), 12);
    EXPECT_GT(first.height(), 12);
    EXPECT_GT(colouredPixels(first), 20) << "drawn in the emoji's colours, not as a black outline";

    // The same symbol at the same size is the very same image, whoever asks for it.
    const int kept = CategorySymbol::cachedImages();
    EXPECT_EQ(CategorySymbol::image(burger, 19, Qt::black, 1.0).cacheKey(), first.cacheKey());
    EXPECT_EQ(CategorySymbol::cachedImages(), kept);

    // Another symbol, size, colour or pixel density is an image of its own.
    struct Case {
        const char* what;
        QString text;
        int size;
        QColor color;
        qreal ratio;
    };
    for (const Case& c : {Case{"symbol", bus, 19, Qt::black, 1.0}, Case{"size", burger, 17, Qt::black, 1.0},
                          Case{"colour", burger, 19, Qt::white, 1.0}, Case{"density", burger, 19, Qt::black, 2.0}}) {
        const QImage other = CategorySymbol::image(c.text, c.size, c.color, c.ratio);
        EXPECT_NE(other.cacheKey(), first.cacheKey()) << c.what;
    }
    const QImage sharp = CategorySymbol::image(burger, 19, Qt::black, 2.0);
    EXPECT_EQ(sharp.width(), 2 * first.width()) << "drawn at the screen's pixels, not scaled up";
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
}

TEST(CategorySymbolTest, TakesItsSizeFromTheSymbolAndShowsItInAWindow) {
    CategorySymbol empty;
    EXPECT_EQ(empty.implicitWidth(), 0);
    EXPECT_EQ(empty.implicitHeight(), 0);

    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickWindow window;
    window.resize(80, 80);
    window.setColor(Qt::white);
    CategorySymbol symbol(window.contentItem());
    symbol.setText(burger);
    symbol.setPixelSize(30);
    EXPECT_GT(symbol.implicitWidth(), 20);
    EXPECT_GT(symbol.implicitHeight(), 20);
    const qreal smallWidth = [] {
        CategorySymbol small;
        small.setText(burger);
        small.setPixelSize(15);
        return small.implicitWidth();
    }();
    EXPECT_LT(smallWidth, symbol.implicitWidth());
    // Centred in a larger box, as a text anchored in one is.
    symbol.setSize(QSizeF(80, 80));
    window.show();
    const QImage shown = window.grabWindow();
    ASSERT_FALSE(shown.isNull());
    const QImage middle = shown.copy(25, 25, 30, 30);
    EXPECT_GT(colouredPixels(middle), 50);
    EXPECT_EQ(colouredPixels(shown.copy(0, 0, 15, 15)), 0) << "nothing drawn in the corner";

    // Another symbol replaces the one shown.
    symbol.setText(QString());
    EXPECT_EQ(colouredPixels(window.grabWindow()), 0);
}

} // namespace
} // namespace purslet
