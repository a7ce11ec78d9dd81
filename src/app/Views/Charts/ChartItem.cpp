/*
 * Stores the values and labels the charts share, signalling and repainting only on a real change,
 * and words them as a text summary.
 */
#include "Views/Charts/ChartItem.h"

#include "Models/Money.h"

#include <cmath>

namespace purslet {

ChartItem::ChartItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setFlag(ItemHasContents, true);
}

void ChartItem::setValues(const QList<qreal>& values) {
    if (values == m_values)
        return;
    m_values = values;
    emit valuesChanged();
    // The summary is built from values and labels on each read, so a change to either must
    // announce it.
    emit summaryChanged();
    update();
}

void ChartItem::setLabels(const QStringList& labels) {
    if (labels == m_labels)
        return;
    m_labels = labels;
    emit labelsChanged();
    emit summaryChanged();
    update();
}

QString ChartItem::valueText(qreal cents) {
    // Rounds to the nearest whole cent, so 1249.6 becomes 1250.
    return QString::fromStdString(Money::display(static_cast<std::int64_t>(std::llround(cents))));
}

QString ChartItem::summary() const {
    QStringList parts;
    for (qsizetype i = 0; i < m_values.size(); ++i) {
        // Labels may be fewer than values; a value without one is listed as its amount alone.
        const QString label = i < m_labels.size() ? m_labels.at(i) : QString();
        const QString value = valueText(m_values.at(i));
        parts << (label.isEmpty() ? value : label + QStringLiteral(": ") + value);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace purslet
