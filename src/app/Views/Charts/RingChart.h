#pragma once

#include "Views/Charts/ChartItem.h"
#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace purslet {

// A ring of sectors, one per value in order, starting at the top and running clockwise; each
// sector's angle is proportional to its value. Neighbouring sectors are parted by a gap of
// constant width and their corners are rounded. A single sector is a closed ring; no values (or
// nothing positive) draw only the track. No legend: the owner draws what goes in the centre.
class RingChart : public ChartItem {
    Q_OBJECT
    QML_ELEMENT
    // One colour per value (QColor or colour text); missing ones are grey.
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY colorsChanged)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY appearanceChanged)
    Q_PROPERTY(
        qreal innerRadiusRatio READ innerRadiusRatio WRITE setInnerRadiusRatio NOTIFY appearanceChanged)
    Q_PROPERTY(qreal gap READ gap WRITE setGap NOTIFY appearanceChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY appearanceChanged)
    Q_PROPERTY(qreal outerRadius READ outerRadius NOTIFY geometryChanged)
    Q_PROPERTY(qreal innerRadius READ innerRadius NOTIFY geometryChanged)

  public:
    // Angles in radians, 0 at the top, growing clockwise.
    struct Sector {
        int index; // into values
        double start;
        double span;
    };

    explicit RingChart(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    [[nodiscard]] const QVariantList& colors() const { return m_colors; }
    void setColors(const QVariantList& colors);
    [[nodiscard]] QColor trackColor() const { return m_trackColor; }
    void setTrackColor(const QColor& color);
    [[nodiscard]] qreal innerRadiusRatio() const { return m_innerRatio; }
    void setInnerRadiusRatio(qreal ratio);
    [[nodiscard]] qreal gap() const { return m_gap; }
    void setGap(qreal gap);
    [[nodiscard]] qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

    // The ring's radii in the item's current size (the ring fills the shorter side).
    [[nodiscard]] qreal outerRadius() const;
    [[nodiscard]] qreal innerRadius() const;

    // Where each positive value goes. Values of 0 or less get no sector. Every sector is given
    // at least minimumSpan (taken from the larger ones) so a tiny share stays visible, unless the
    // minimums would claim more than half of the ring.
    [[nodiscard]] static std::vector<Sector> layout(const QList<qreal>& values, double minimumSpan);
    // The outline of one sector: an annular sector whose straight edges stand halfGap off the
    // radial lines at start and start + span, with its four corners rounded by cornerRadius (less
    // where the sector is too narrow). Empty when the gap leaves nothing of it.
    [[nodiscard]] static QPainterPath sectorPath(QPointF centre, double outer, double inner, double start,
                                                 double span, double halfGap, double cornerRadius);
    // A closed ring (a single sector, or the track).
    [[nodiscard]] static QPainterPath ringPath(QPointF centre, double outer, double inner);
    // The smallest angle that still shows a sliver of width `sliver` beside the gaps, at the
    // middle of the ring.
    [[nodiscard]] static double minimumSpan(double outer, double inner, double gap, double sliver);

  signals:
    void colorsChanged();
    void geometryChanged();

  protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

  private:
    [[nodiscard]] QColor colorAt(int index) const;

    QVariantList m_colors;
    QColor m_trackColor = Qt::transparent;
    qreal m_innerRatio = 0.62;
    qreal m_gap = 2;
    qreal m_cornerRadius = 4;
};

} // namespace purslet
