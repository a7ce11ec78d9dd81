/*
 * Divides a full turn among the positive values and fills one rounded ring segment for each. paint
 * takes the radii from the item's size, turns the gap into a smallest angle with minimumSpan, lets
 * layout assign the angles and has sectorPath outline each sector. The angles from layout touch
 * without gaps; sectorPath cuts the gap out of each sector's own edges. Angles are radians
 * clockwise from the top until qtDegrees converts them for QPainterPath, so a clockwise arc has a
 * negative sweep there.
 */
#include "Views/Charts/RingChart.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace purslet {

namespace {

constexpr double fullTurn = 2 * std::numbers::pi;
// A share is drawn at least this wide (points, beside the gaps) at the middle of the ring.
constexpr double minimumSliver = 1.5;

// The direction of a chart angle (0 at the top, clockwise) on screen, where y grows downwards.
QPointF direction(double angle) {
    return {std::sin(angle), -std::cos(angle)};
}
// The clockwise tangent at a chart angle.
QPointF tangent(double angle) {
    return {std::cos(angle), std::sin(angle)};
}
QPointF onCircle(QPointF centre, double radius, double angle) {
    return centre + radius * direction(angle);
}

// QPainterPath counts degrees from 3 o'clock, counter-clockwise on screen.
double qtDegrees(double angle) {
    // The top, 0, becomes 90 degrees, and a quarter turn clockwise becomes 0, which is 3 o'clock.
    return 90.0 - angle * 180.0 / std::numbers::pi;
}
double qtDegreesOf(QPointF vector) {
    return std::atan2(-vector.y(), vector.x()) * 180.0 / std::numbers::pi;
}

QRectF circleRect(QPointF centre, double radius) {
    return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
}

// Appends the short arc of the circle around `centre` from the current point (on the circle) to `to`.
void filletTo(QPainterPath& path, QPointF centre, double radius, QPointF to) {
    // With almost no radius the vectors from the centre are too short to give an angle, so a line
    // joins the points.
    if (radius < 1e-6) {
        path.lineTo(to);
        return;
    }
    const double from = qtDegreesOf(path.currentPosition() - centre);
    double sweep = qtDegreesOf(to - centre) - from;
    // Brings the sweep into -180 to 180 so the arc takes the short way: from 170 to -170 the
    // difference is -340, which becomes 20.
    while (sweep > 180.0)
        sweep -= 360.0;
    while (sweep <= -180.0)
        sweep += 360.0;
    path.arcTo(circleRect(centre, radius), from, sweep);
}

} // namespace

RingChart::RingChart(QQuickItem* parent) : ChartItem(parent) {}

void RingChart::setColors(const QVariantList& colors) {
    if (colors == m_colors)
        return;
    m_colors = colors;
    emit colorsChanged();
    update();
}

void RingChart::setTrackColor(const QColor& color) {
    setAppearance(m_trackColor, color);
}

void RingChart::setInnerRadiusRatio(qreal ratio) {
    // Staying below 1 keeps the inner circle inside the outer one; sectorPath returns nothing when
    // they coincide.
    ratio = std::clamp<qreal>(ratio, 0.0, 0.99);
    if (qFuzzyCompare(ratio, m_innerRatio))
        return;
    m_innerRatio = ratio;
    emit appearanceChanged();
    // innerRadius is derived from the ratio, and its property notifies through geometryChanged.
    emit geometryChanged();
    update();
}

// The gap also enters minimumSpan, so a new gap can shift the sector angles and not just the space
// between them.
void RingChart::setGap(qreal gap) {
    gap = std::max<qreal>(gap, 0.0);
    if (qFuzzyCompare(gap, m_gap))
        return;
    m_gap = gap;
    emit appearanceChanged();
    update();
}

void RingChart::setCornerRadius(qreal radius) {
    radius = std::max<qreal>(radius, 0.0);
    if (qFuzzyCompare(radius, m_cornerRadius))
        return;
    m_cornerRadius = radius;
    emit appearanceChanged();
    update();
}

qreal RingChart::outerRadius() const {
    // Half a point inside the box, so the antialiased edge is not cut off.
    return std::max<qreal>(0.0, std::min(width(), height()) / 2 - 0.5);
}

qreal RingChart::innerRadius() const {
    return outerRadius() * m_innerRatio;
}

void RingChart::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The radii depend on the size alone, so a mere move needs neither signal nor repaint.
    if (newGeometry.size() != oldGeometry.size()) {
        emit geometryChanged();
        update();
    }
}

QColor RingChart::colorAt(int index) const {
    if (index < 0 || index >= m_colors.size())
        return QColor(0x80, 0x80, 0x80);
    const QVariant& value = m_colors.at(index);
    // A stored QColor is used as it is; anything else is read as colour text, and text that does
    // not parse falls back to grey.
    if (value.metaType() == QMetaType::fromType<QColor>())
        return value.value<QColor>();
    const QColor parsed(value.toString());
    return parsed.isValid() ? parsed : QColor(0x80, 0x80, 0x80);
}

std::vector<RingChart::Sector> RingChart::layout(const QList<qreal>& values, double minimumSpan) {
    // Keeps each sector's index in the full list, so colours still match when values are skipped:
    // 5, 0, 3 gives sectors with index 0 and 2.
    std::vector<int> shown;
    double total = 0;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (std::isfinite(values.at(i)) && values.at(i) > 0) {
            shown.push_back(static_cast<int>(i));
            total += values.at(i);
        }
    }
    std::vector<Sector> sectors;
    // Finite values can still add up to infinity, and no share can be worked out from that.
    if (shown.empty() || !std::isfinite(total))
        return sectors;
    if (shown.size() == 1) {
        sectors.push_back({shown.front(), 0.0, fullTurn});
        return sectors;
    }

    std::vector<double> spans(shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k)
        spans[k] = fullTurn * values.at(shown[k]) / total;

    // Raise the tiny shares to the minimum and spread the rest of the turn over the others in
    // proportion; raising some can push others under the minimum, so repeat until none is.
    if (minimumSpan > 0 && minimumSpan * static_cast<double>(shown.size()) <= fullTurn / 2) {
        std::vector<bool> raised(shown.size(), false);
        // A sector found too small gets its minimum only in the next round, once the budget has
        // been reduced for it. With 98, 1, 1 and a minimum of 0.1, both ones come out at 0.063 and
        // are marked; the next round gives them 0.1 each and the 98 the remaining 6.083. Marks are
        // never taken back, so the loop ends.
        for (bool changed = true; changed;) {
            changed = false;
            double budget = fullTurn;
            double rest = 0;
            for (std::size_t k = 0; k < shown.size(); ++k) {
                if (raised[k])
                    budget -= minimumSpan;
                else
                    rest += values.at(shown[k]);
            }
            for (std::size_t k = 0; k < shown.size(); ++k) {
                if (raised[k]) {
                    spans[k] = minimumSpan;
                    continue;
                }
                spans[k] = budget * values.at(shown[k]) / rest;
                if (spans[k] < minimumSpan) {
                    raised[k] = true;
                    changed = true;
                }
            }
        }
    }

    double start = 0;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        sectors.push_back({shown[k], start, spans[k]});
        start += spans[k];
    }
    return sectors;
}

double RingChart::minimumSpan(double outer, double inner, double gap, double sliver) {
    const double middle = (outer + inner) / 2;
    // A result of 0 also switches off the raising in layout.
    if (middle <= 0)
        return 0;
    // The angle whose chord at the middle radius is gap plus sliver. For radii 100 and 62, gap 2
    // and sliver 1.5, that is 2 * asin(3.5 / 162), about 0.043 radians or 2.5 degrees. The cap
    // keeps asin in its domain on very small rings.
    return 2 * std::asin(std::min(1.0, (gap + sliver) / (2 * middle)));
}

QPainterPath RingChart::ringPath(QPointF centre, double outer, double inner) {
    QPainterPath path;
    // With the odd-even rule the inner circle becomes a hole; for an inner radius of 0 the result
    // is a full disc.
    path.setFillRule(Qt::OddEvenFill);
    path.addEllipse(centre, outer, outer);
    if (inner > 0)
        path.addEllipse(centre, inner, inner);
    return path;
}

QPainterPath RingChart::sectorPath(QPointF centre, double outer, double inner, double start, double span,
                                   double halfGap, double cornerRadius) {
    QPainterPath path;
    // Written as negations so that a NaN span or radius is turned away as well.
    if (!(span > 0) || !(outer > 0) || inner >= outer)
        return path;
    inner = std::max(inner, 0.0);
    const double end = start + span;
    // s decides where the two shifted edges cross: on the sector's middle line, halfGap / s from
    // the centre. With halfGap 1 and a span of 60 degrees, s is 0.5 and they cross at 2.
    const double half = span / 2;
    // Past a half turn the edges part wider towards the rim and no corner limit binds.
    const double s = half >= std::numbers::pi / 2 ? 1.0 : std::sin(half);
    // t is measured along the radial line, not from the centre to the point; the edge runs
    // parallel to that line, halfGap inside the sector.
    const auto startEdge = [&](double t) { return centre + t * direction(start) + halfGap * tangent(start); };
    const auto endEdge = [&](double t) { return centre + t * direction(end) - halfGap * tangent(end); };

    if (inner * s - halfGap <= 1e-9) {
        // The gaps meet before the inner circle: a wedge from where the edges cross to the rim.
        const double apexRadius = s > 0 ? halfGap / s : outer;
        if (apexRadius >= outer - 0.25)
            return path; // the gaps leave nothing
        // An edge halfGap off its radial line meets the rim this much further round, so both ends
        // of the arc move in by it. The wedge's corners are left sharp.
        const double rimOffset = std::asin(std::min(1.0, halfGap / outer));
        path.moveTo(onCircle(centre, apexRadius, start + half));
        path.lineTo(onCircle(centre, outer, start + rimOffset));
        path.arcTo(circleRect(centre, outer), qtDegrees(start + rimOffset),
                   -(span - 2 * rimOffset) * 180.0 / std::numbers::pi);
        path.closeSubpath();
        return path;
    }

    // Half the ring's thickness is the most that leaves room for an outer and an inner corner on
    // the same edge.
    double r = std::clamp(cornerRadius, 0.0, (outer - inner) / 2);
    if (s < 1.0) {
        // Keeps the two corner circles at each end from crossing the sector's middle line; s below
        // 1 also keeps the divisor above 0. For radii 100 and 62, halfGap 1 and s 0.05, the inner
        // limit is 2.1 / 0.95 = 2.21 and the outer one 4 / 1.05 = 3.81, so a corner of 4 shrinks
        // to 2.21.
        r = std::min(r, (inner * s - halfGap) / (1 - s));
        r = std::min(r, std::max(0.0, (outer * s - halfGap) / (1 + s)));
    }
    r = std::max(r, 0.0);

    // A corner circle's centre lies halfGap + r off the radial line and r inside the rim, or r
    // outside the inner circle. The offsets are the angles to those centres, and so to the points
    // where the corners touch the circles; the along values are where they touch the straight
    // edges.
    const double outerOffset = std::asin(std::min(1.0, (halfGap + r) / (outer - r)));
    const double innerOffset = std::asin(std::min(1.0, (halfGap + r) / (inner + r)));
    const double outerAlong =
        std::sqrt(std::max(0.0, (outer - r) * (outer - r) - (halfGap + r) * (halfGap + r)));
    const double innerAlong =
        std::sqrt(std::max(0.0, (inner + r) * (inner + r) - (halfGap + r) * (halfGap + r)));
    const double outerFrom = start + outerOffset;
    const double outerTo = end - outerOffset;
    const double innerFrom = start + innerOffset;
    const double innerTo = end - innerOffset;

    // Runs out along the start edge, clockwise round the rim, in along the end edge and back round
    // the inner circle. The order matters, as filletTo starts from the path's current point and
    // expects it on its corner circle.
    path.moveTo(startEdge(innerAlong));
    path.lineTo(startEdge(outerAlong));
    filletTo(path, onCircle(centre, outer - r, outerFrom), r, onCircle(centre, outer, outerFrom));
    path.arcTo(circleRect(centre, outer), qtDegrees(outerFrom),
               -std::max(0.0, outerTo - outerFrom) * 180.0 / std::numbers::pi);
    filletTo(path, onCircle(centre, outer - r, outerTo), r, endEdge(outerAlong));
    path.lineTo(endEdge(innerAlong));
    filletTo(path, onCircle(centre, inner + r, innerTo), r, onCircle(centre, inner, innerTo));
    path.arcTo(circleRect(centre, inner), qtDegrees(innerTo),
               std::max(0.0, innerTo - innerFrom) * 180.0 / std::numbers::pi);
    filletTo(path, onCircle(centre, inner + r, innerFrom), r, startEdge(innerAlong));
    path.closeSubpath();
    return path;
}

void RingChart::paint(QPainter* painter) {
    const double outer = outerRadius();
    if (outer <= 0)
        return;
    const double inner = innerRadius();
    const QPointF centre(width() / 2, height() / 2);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);

    const std::vector<Sector> sectors = layout(m_values, minimumSpan(outer, inner, m_gap, minimumSliver));
    if (sectors.empty()) {
        if (m_trackColor.alpha() > 0)
            painter->fillPath(ringPath(centre, outer, inner), m_trackColor);
        return;
    }
    if (sectors.size() == 1) {
        // One sector fills the whole turn, so it is drawn as a closed ring with no gap cut into
        // it.
        painter->fillPath(ringPath(centre, outer, inner), colorAt(sectors.front().index));
        return;
    }
    for (const Sector& sector : sectors) {
        painter->fillPath(
            sectorPath(centre, outer, inner, sector.start, sector.span, m_gap / 2, m_cornerRadius),
            colorAt(sector.index));
    }
}

} // namespace purslet
