#pragma once

#include <QList>
#include <QQuickPaintedItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace purslet {

// What both charts share: the plotted values (whole cents), their names, the accessible
// "name: amount" summary with the amounts as the screens show money, and the way an appearance
// property repaints when it really changes.
class ChartItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QList<qreal> values READ values WRITE setValues NOTIFY valuesChanged)
    // Names of the values: drawn by the bar chart, used for the summary by both.
    Q_PROPERTY(QStringList labels READ labels WRITE setLabels NOTIFY labelsChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)

  public:
    explicit ChartItem(QQuickItem* parent = nullptr);

    [[nodiscard]] const QList<qreal>& values() const { return m_values; }
    void setValues(const QList<qreal>& values);
    [[nodiscard]] const QStringList& labels() const { return m_labels; }
    void setLabels(const QStringList& labels);

    // "label: amount" per value, for assistive technology ("Food: €12.50").
    [[nodiscard]] QString summary() const;

  signals:
    void valuesChanged();
    void labelsChanged();
    void appearanceChanged();
    void summaryChanged();

  protected:
    // A value as the summary names it: the plotted cents as money.
    [[nodiscard]] static QString valueText(qreal cents);

    // Stores an appearance value and repaints; nothing happens when it is unchanged.
    template <typename T> bool setAppearance(T& member, const T& value) {
        if (member == value)
            return false;
        member = value;
        emit appearanceChanged();
        update();
        return true;
    }

    QList<qreal> m_values;
    QStringList m_labels;
};

} // namespace purslet
