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

// A bar chart of whole-number values, one bar per value in order, each above its label. The
// value axis stands on the leading side with marks at round numbers: a grid line across the
// plot and the number beside it.
class BarChart : public ChartItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor barColor READ barColor WRITE setBarColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor labelColor READ labelColor WRITE setLabelColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor gridColor READ gridColor WRITE setGridColor NOTIFY appearanceChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY appearanceChanged)
    Q_PROPERTY(qreal barRadius READ barRadius WRITE setBarRadius NOTIFY appearanceChanged)
    // The value marks in use, lowest first.
    Q_PROPERTY(QList<qreal> marks READ marks NOTIFY valuesChanged)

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

    [[nodiscard]] QList<qreal> marks() const { return valueMarks(m_values); }

    // Where bar `index` is drawn in the item's current size (empty for a value of 0).
    Q_INVOKABLE QRectF barRect(int index) const;
    // The plot area (between the value labels and the bar labels).
    Q_INVOKABLE QRectF plotRect() const;

    // Round marks that cover 0 and every value: steps of 1, 2, 2.5 or 5 times a power of ten,
    // never below 1, about three steps over the range; just 0 when every value is 0.
    [[nodiscard]] static QList<qreal> valueMarks(const QList<qreal>& values);
    // A mark's text: the whole number without grouping ("15000", "-500").
    [[nodiscard]] static QString markText(qreal value);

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

    QColor m_barColor = QColor(0x0D, 0x94, 0x88);
    QColor m_labelColor = QColor(0x8A, 0x8A, 0x8E);
    QColor m_gridColor = QColor(0xC6, 0xC6, 0xC8);
    QFont m_font;
    qreal m_barRadius = 5;
};

} // namespace purslet
