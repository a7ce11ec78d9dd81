#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace purslet {

// Money and date texts for QML; the same functions the view models use.
class QmlFormats : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Formats)
    QML_SINGLETON

  public:
    using QObject::QObject;
    // Money.display of the cents.
    Q_INVOKABLE QString money(qint64 cents) const;
    // Dates are seconds since 1970 (the settings' "selectedMonth" form).
    Q_INVOKABLE QString monthTitle(double seconds) const;
    Q_INVOKABLE double startOfMonth(double seconds) const;
    // startOfMonth of the date n months on; the same date when the calendar gives none.
    Q_INVOKABLE double shiftedMonth(double seconds, int months) const;
};

} // namespace purslet
