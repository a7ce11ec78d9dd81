/*
 * Passes QML's plain numbers to the app's money and date functions and converts their results back
 * to Qt types, keeping no state.
 */
#include "Platform/QmlFormats.h"

#include "Localization/DateFormatting.h"
#include "Models/Money.h"

namespace purslet {

namespace {
QString q(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

QString QmlFormats::money(qint64 cents) const {
    return q(Money::display(cents));
}

QString QmlFormats::monthTitle(double seconds) const {
    return q(purslet::monthTitle(Date(seconds)));
}

double QmlFormats::startOfMonth(double seconds) const {
    // The qualifier is needed: unqualified, the name would find this method instead of the free
    // function.
    return purslet::startOfMonth(Date(seconds)).seconds;
}

double QmlFormats::shiftedMonth(double seconds, int months) const {
    const auto shifted = addingMonths(Date(seconds), months);
    return shifted ? purslet::startOfMonth(*shifted).seconds : seconds;
}

} // namespace purslet
