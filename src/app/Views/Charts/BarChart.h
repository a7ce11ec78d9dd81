#pragma once

#include "Views/Charts/ChartItem.h"
#include <QColor>
#include <QFont>
#include <QList>

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace purslet {

// A bar chart of amounts in whole cents, one bar per value in order, each above its label. The
// value axis stands on the leading side with marks at round euro amounts: a grid line across the
// plot and the amount beside it as money ("1000.00 €"), never the cents that are plotted.
class BarChart : public ChartItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor barColor READ barColor WRITE setBarColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor labelColor READ labelColor WRITE setLabelColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor gridColor READ gridColor WRITE setGridColor NOTIFY appearanceChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY appearanceChanged)
    Q_PROPERTY(qreal barRadius READ barRadius WRITE setBarRadius NOTIFY appearanceChanged)
    // A limit per bar (cents; NaN or missing for none), drawn as a line across the bar's slot:
    // the month's budget above its spending.
    Q_PROPERTY(QList<qreal> limits READ limits WRITE setLimits NOTIFY valuesChanged)
    Q_PROPERTY(QColor limitColor READ limitColor WRITE setLimitColor NOTIFY appearanceChanged)
    // The value marks in use (cents), lowest first, and their texts.
    Q_PROPERTY(QList<qreal> marks READ marks NOTIFY valuesChanged)
    Q_PROPERTY(QStringList markTexts READ markTexts NOTIFY valuesChanged)

  public:
    explicit BarChart(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    [[nodiscard]] QColor barColor() const { return m_barColor; }
    void setBarColor(const QColor& color);
    [[nodiscard]] QColor labelColor() const { return m_labelColor; }
    void setLabelColor(const QColor& color);
    [[nodiscard]] QColor gridColor() const { return m_gridColor; }
    void setGridColor(const QColor& color);
    [[nodiscard]] QFont font() const { return m_font; }
    void setFont(const QFont& font);
    [[nodiscard]] qreal barRadius() const { return m_barRadius; }
    void setBarRadius(qreal radius);

    [[nodiscard]] const QList<qreal>& limits() const { return m_limits; }
    void setLimits(const QList<qreal>& limits);
    [[nodiscard]] QColor limitColor() const { return m_limitColor; }
    void setLimitColor(const QColor& color);

    [[nodiscard]] QList<qreal> marks() const { return centMarks(scaledValues()); }
    [[nodiscard]] QStringList markTexts() const;

    // Where bar `index` is drawn in the item's current size (empty for a value of 0).
    Q_INVOKABLE QRectF barRect(int index) const;
    // Where the limit line of bar `index` is drawn: a rectangle of no height at the limit's
    // height, as wide as the line (empty without a limit).
    Q_INVOKABLE QRectF limitRect(int index) const;
    // The plot area (between the value labels and the bar labels).
    Q_INVOKABLE QRectF plotRect() const;

    // Round marks that cover 0 and every value: steps of 1, 2, 2.5 or 5 times a power of ten,
    // never below 1, about three steps over the range; just 0 when every value is 0.
    [[nodiscard]] static QList<qreal> valueMarks(const QList<qreal>& values);
    // The marks of amounts in cents: round numbers of whole euros (valueMarks of the euro
    // amounts), given back in cents.
    [[nodiscard]] static QList<qreal> centMarks(const QList<qreal>& cents);
    // A mark's text: the amount of cents as money ("150.00 €", "-5.00 €").
    [[nodiscard]] static QString markText(qreal cents);

  private:
    struct Layout {
        QRectF plot;
        double low = 0;  // value at the plot's bottom
        double high = 1; // value at its top
        double labelWidth = 0;
        QList<qreal> marks;
    };
    [[nodiscard]] Layout computeLayout() const;
    [[nodiscard]] QRectF barRectIn(const Layout& layout, int index) const;
    [[nodiscard]] QRectF limitRectIn(const Layout& layout, int index) const;
    // The values and the limits: the marks cover both.
    [[nodiscard]] QList<qreal> scaledValues() const;

    QColor m_barColor = QColor(0x0D, 0x94, 0x88);
    QColor m_labelColor = QColor(0x8A, 0x8A, 0x8E);
    QColor m_gridColor = QColor(0xC6, 0xC6, 0xC8);
    QFont m_font;
    qreal m_barRadius = 5;
    QList<qreal> m_limits;
    QColor m_limitColor = QColor(0xC2, 0x41, 0x0C);
};

} // namespace purslet
