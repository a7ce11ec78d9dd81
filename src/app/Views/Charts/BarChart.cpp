/*
 * Scales a row of cent amounts to round euro marks and draws them as bars with grid lines, limit
 * lines and labels. Marks come first: computeLayout takes them from the values and limits
 * together, then fits the plot around the measured texts. barRectIn and limitRectIn place
 * everything inside that one Layout, and both paint and the public rectangle queries go through
 * them, so a queried rectangle matches what is drawn. No layout is stored; each call works it out
 * from the current size, font, values and limits.
 */
#include "Views/Charts/BarChart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace purslet {

namespace {

constexpr double intervalsWanted = 4;     // about four steps between the lowest and highest mark
constexpr double labelGap = 6;            // between the value labels and the plot
constexpr double barLabelGap = 4;         // between the plot and the bar labels
constexpr double barFill = 0.6;           // of each bar's slot
constexpr double maximumLabelShare = 0.4; // of the width, for the value labels

} // namespace

BarChart::BarChart(QQuickItem* parent) : ChartItem(parent) {}

void BarChart::setBarColor(const QColor& color) {
    setAppearance(m_barColor, color);
}
void BarChart::setLabelColor(const QColor& color) {
    setAppearance(m_labelColor, color);
}
void BarChart::setGridColor(const QColor& color) {
    setAppearance(m_gridColor, color);
}
// The font feeds computeLayout, so a change can move the plot and the bars as well as restyle the
// texts.
void BarChart::setFont(const QFont& font) {
    setAppearance(m_font, font);
}

void BarChart::setLimitColor(const QColor& color) {
    setAppearance(m_limitColor, color);
}

void BarChart::setLimits(const QList<qreal>& limits) {
    // The size test comes first because std::equal reads as many entries from m_limits as limits
    // has.
    const bool same = limits.size() == m_limits.size() &&
                      std::equal(limits.begin(), limits.end(), m_limits.begin(), [](qreal a, qreal b) {
                          // NaN stands for "no limit" but is unequal to itself, so a plain list
                          // comparison would report a change, and repaint, each time the same list
                          // with a NaN is set.
                          return (std::isnan(a) && std::isnan(b)) || a == b;
                      });
    if (same)
        return;
    m_limits = limits;
    // The marks span the limits too, so their valuesChanged signal has to fire here.
    emit valuesChanged();
    update();
}

QList<qreal> BarChart::scaledValues() const {
    QList<qreal> values = m_values;
    // Limits past the last value have no slot to be drawn in, so they must not stretch the scale
    // either.
    for (int i = 0; i < m_limits.size() && i < m_values.size(); ++i) {
        if (std::isfinite(m_limits.at(i)))
            values << m_limits.at(i);
    }
    return values;
}

void BarChart::setBarRadius(qreal radius) {
    radius = std::max<qreal>(radius, 0.0);
    if (qFuzzyCompare(radius, m_barRadius))
        return;
    m_barRadius = radius;
    emit appearanceChanged();
    update();
}

QList<qreal> BarChart::valueMarks(const QList<qreal>& values) {
    // Both ends start at 0, so the range includes 0 even when the values lie all on one side of
    // it.
    double low = 0;
    double high = 0;
    for (const qreal value : values) {
        if (!std::isfinite(value))
            continue;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    // An empty list, all zeros or nothing finite ends here, which also keeps log10 below from
    // seeing 0.
    if (high - low <= 0)
        return {0.0};

    const double raw = (high - low) / intervalsWanted;
    // The power of ten at or below the wanted step. For values up to 370, raw is 92.5 and
    // magnitude 10; 10, 20, 25 and 50 are too small, so the step stays at 100 and the marks run 0
    // to 400. Up to 88, raw is 22 and the step becomes 25.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * magnitude;
    for (const double multiple : {1.0, 2.0, 2.5, 5.0}) {
        const double candidate = multiple * magnitude;
        // Steps are whole numbers: 2.5 only from 25 up, and nothing below 1.
        if (candidate >= raw && candidate >= 1 && candidate == std::floor(candidate)) {
            step = candidate;
            break;
        }
    }
    // For tiny ranges 10 * magnitude is itself below 1: a range of 0.04 gives 0.1 here, raised to
    // 1.
    step = std::max(step, 1.0);

    QList<qreal> marks;
    // Rounding outwards to whole steps makes the marks enclose the data, with 0 among them. From
    // -30 to 100 the step is 50, k runs from -1 to 2 and the marks are -50, 0, 50 and 100.
    const double first = std::floor(low / step);
    const double last = std::ceil(high / step);
    for (double k = first; k <= last; ++k)
        marks << k * step;
    return marks;
}

QList<qreal> BarChart::centMarks(const QList<qreal>& cents) {
    // The conversion has to precede the choice of step, as the smallest step is 1 of whatever unit
    // goes in. 80 cents become 0.8 and give marks at 0 and 100 cents; fed in as cents they would
    // give steps of 20 cents.
    QList<qreal> euros;
    euros.reserve(cents.size());
    for (const qreal value : cents)
        euros << value / 100;
    QList<qreal> marks = valueMarks(euros);
    for (qreal& mark : marks)
        mark *= 100;
    return marks;
}

QString BarChart::markText(qreal cents) {
    return valueText(cents);
}

QStringList BarChart::markTexts() const {
    QStringList texts;
    for (const qreal mark : marks())
        texts << markText(mark);
    return texts;
}

BarChart::Layout BarChart::computeLayout() const {
    Layout layout;
    layout.marks = centMarks(scaledValues());
    layout.low = layout.marks.front();
    // A lone mark would make the scale's range 0, and the bar and limit positions divide by that
    // range.
    layout.high = layout.marks.size() > 1 ? layout.marks.back() : layout.low + 1;

    const QFontMetricsF metrics(m_font);
    for (const qreal mark : layout.marks)
        layout.labelWidth = std::max(layout.labelWidth, metrics.horizontalAdvance(markText(mark)));
    // On a narrow item the cap wins over the widest text, and paint then elides the labels to this
    // width.
    layout.labelWidth = std::min(std::ceil(layout.labelWidth), std::floor(width() * maximumLabelShare));

    // Half a line above, so the top mark's label is not cut; the bar labels below.
    const double top = std::ceil(metrics.height() / 2);
    const double bottom = std::ceil(metrics.height() + barLabelGap);
    const double left = layout.labelWidth + labelGap;
    layout.plot = QRectF(left, top, std::max(0.0, width() - left), std::max(0.0, height() - top - bottom));
    return layout;
}

QRectF BarChart::barRectIn(const Layout& layout, int index) const {
    if (index < 0 || index >= m_values.size() || !std::isfinite(m_values.at(index)))
        return {};
    const double slot = layout.plot.width() / static_cast<double>(m_values.size());
    const double barWidth = slot * barFill;
    // Screen y grows downwards, so heights are taken off the plot's bottom. With low -10000, high
    // 30000 and a plot 200 high, the zero line is 50 above the bottom; a value of 20000 reaches
    // 150 and gives a bar 100 high, while -5000 hangs 25 below the zero line.
    const auto yOf = [&](double value) {
        return layout.plot.bottom() -
               (value - layout.low) / (layout.high - layout.low) * layout.plot.height();
    };
    const double value = m_values.at(index);
    const double top = yOf(std::max(value, 0.0));
    const double bottom = yOf(std::min(value, 0.0));
    if (bottom - top <= 0)
        return {};
    return {layout.plot.left() + slot * index + (slot - barWidth) / 2, top, barWidth, bottom - top};
}

QRectF BarChart::limitRectIn(const Layout& layout, int index) const {
    if (index < 0 || index >= m_values.size() || index >= m_limits.size() || !std::isfinite(m_limits.at(index)))
        return {};
    const double slot = layout.plot.width() / static_cast<double>(m_values.size());
    // A little wider than the bar, so it reads as a line across it.
    const double lineWidth = std::min(slot, slot * barFill + 8);
    const double y = layout.plot.bottom() -
                     (m_limits.at(index) - layout.low) / (layout.high - layout.low) * layout.plot.height();
    return {layout.plot.left() + slot * index + (slot - lineWidth) / 2, y, lineWidth, 0};
}

QRectF BarChart::limitRect(int index) const {
    return limitRectIn(computeLayout(), index);
}

QRectF BarChart::barRect(int index) const {
    return barRectIn(computeLayout(), index);
}

QRectF BarChart::plotRect() const {
    return computeLayout().plot;
}

void BarChart::paint(QPainter* painter) {
    if (width() <= 0 || height() <= 0)
        return;
    const Layout layout = computeLayout();
    const QFontMetricsF metrics(m_font);
    painter->setFont(m_font);

    // Grid lines one device pixel wide on whole pixels, without antialiasing, so they stay sharp.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(m_gridColor, 0));
    const auto yOf = [&](double value) {
        return layout.plot.bottom() -
               (value - layout.low) / (layout.high - layout.low) * layout.plot.height();
    };
    for (const qreal mark : layout.marks) {
        // Only the grid line is rounded to a whole pixel; labels, bars and limits keep the exact
        // position.
        const double y = std::round(yOf(mark));
        painter->drawLine(QPointF(layout.plot.left(), y), QPointF(layout.plot.right(), y));
    }

    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setPen(m_labelColor);
    for (const qreal mark : layout.marks) {
        const double y = yOf(mark);
        const QRectF box(0, y - metrics.height() / 2, layout.labelWidth, metrics.height());
        // Eliding on the left keeps the end of the amount. The extra half unit leaves room for
        // rounding when a text just fills the column.
        painter->drawText(box, Qt::AlignRight | Qt::AlignVCenter,
                          metrics.elidedText(markText(mark), Qt::ElideLeft, layout.labelWidth + 0.5));
    }

    const int count = static_cast<int>(m_values.size());
    // Without values the axis is still drawn; leaving here also avoids dividing by a count of 0.
    if (count == 0)
        return;
    const double slot = layout.plot.width() / count;
    painter->setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const QRectF bar = barRectIn(layout, i);
        if (bar.isEmpty())
            continue;
        // A bar 60 wide and 4 high gets radius 2 rather than 5, so its corners cannot overlap.
        const double radius = std::min({m_barRadius, bar.width() / 2, bar.height() / 2});
        QPainterPath path;
        path.addRoundedRect(bar, radius, radius);
        painter->fillPath(path, m_barColor);
    }

    // The limits over the bars, in round caps so a limit at a bar's top still shows.
    painter->setPen(QPen(m_limitColor, 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < count; ++i) {
        const QRectF line = limitRectIn(layout, i);
        // The width is tested because isEmpty is true for any rectangle of height 0, which each
        // limit rectangle has.
        if (line.width() > 0)
            painter->drawLine(QPointF(line.left(), line.top()), QPointF(line.right(), line.top()));
    }

    painter->setPen(m_labelColor);
    for (int i = 0; i < count && i < m_labels.size(); ++i) {
        // This strip is the bottom margin that computeLayout keeps free for one line of text.
        const QRectF box(layout.plot.left() + slot * i, layout.plot.bottom() + barLabelGap, slot,
                         metrics.height());
        painter->drawText(box, Qt::AlignHCenter | Qt::AlignTop,
                          metrics.elidedText(m_labels.at(i), Qt::ElideRight, std::max(0.0, slot - 2)));
    }
}

} // namespace purslet
