import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// A calendar to pick one day, in the interface language (its weekday names and first day of
// the week). The owner's view model decides the month shown and its title; the picker reports
// the arrows and the picked day (the owner keeps the time of day).
Popup {
    id: picker
    // The day picked so far (month 1-12) and the month the grid shows, with its title.
    property int selectedYear: 2000
    property int selectedMonth: 1
    property int selectedDay: 1
    property int shownYear: selectedYear
    property int shownMonth: selectedMonth
    property string shownTitle
    signal picked(int year, int month, int day)
    signal stepped(int months)

    readonly property var interfaceLocale: Qt.locale(L10n.effectiveCode())
    readonly property bool showsSelected: shownYear === selectedYear && shownMonth === selectedMonth

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 32, 360) : 340
    padding: 12
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.3) }
    background: Rectangle { radius: 14; color: Theme.card }

    FocusReturn { popup: picker }

    contentItem: ColumnLayout {
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 4
            spacing: 8
            TitleText {
                objectName: "pickerMonthTitle"
                Layout.fillWidth: true
                text: picker.shownTitle
                wrapMode: Text.Wrap
            }
            Repeater {
                model: [{ symbol: "chevron.left", id: "pickerPreviousMonth", step: -1, name: L10n.t("Previous month") },
                        { symbol: "chevron.right", id: "pickerNextMonth", step: 1, name: L10n.t("Next month") }]
                TapButton {
                    required property var modelData
                    objectName: modelData.id
                    implicitWidth: 36
                    implicitHeight: 36
                    text: modelData.name
                    toolTip: text
                    onClicked: picker.stepped(modelData.step)
                    background: Item {}
                    contentItem: Icon {
                        name: parent.modelData.symbol
                        size: 24
                        font.weight: Font.DemiBold
                        color: Theme.accent
                        opacity: parent.pressed ? 0.4 : 1
                    }
                }
            }
        }

        DayOfWeekRow {
            Layout.fillWidth: true
            locale: picker.interfaceLocale
            delegate: CaptionText {
                required property string shortName
                text: shortName
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.weight: Font.DemiBold
                color: Theme.tertiaryLabel
            }
        }

        MonthGrid {
            id: grid
            objectName: "pickerGrid"
            // The grid itself is not a stop: its days are.
            activeFocusOnTab: false
            Layout.fillWidth: true
            locale: picker.interfaceLocale
            year: picker.shownYear
            month: picker.shownMonth - 1
            delegate: TapButton {
                id: dayCell
                required property var model
                readonly property bool inMonth: model.month === grid.month
                readonly property bool chosen: inMonth && model.year === picker.selectedYear
                                               && model.month + 1 === picker.selectedMonth
                                               && model.day === picker.selectedDay
                objectName: inMonth ? "day-" + model.day : ""
                enabled: inMonth
                implicitHeight: 40
                text: model.day
                arrowGroup: grid
                arrowColumns: 7
                // One Tab stop: the chosen day, or the 1st of a month without it.
                rovingTab: true
                tabStop: chosen || (inMonth && model.day === 1 && !picker.showsSelected)
                Accessible.checkable: true
                Accessible.checked: chosen
                Accessible.selected: chosen
                onClicked: picker.picked(model.year, model.month + 1, model.day)
                background: Rectangle {
                    anchors.centerIn: parent
                    width: 38
                    height: 38
                    radius: 19
                    color: dayCell.chosen ? Theme.accent
                                          : (dayCell.pressed ? Theme.fill : "transparent")
                }
                contentItem: BodyText {
                    text: dayCell.text
                    opacity: dayCell.inMonth ? 1 : 0
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                    font.weight: dayCell.chosen || dayCell.model.today ? Font.DemiBold : Font.Normal
                    color: dayCell.chosen ? Theme.onAccent : (dayCell.model.today ? Theme.accent : Theme.label)
                }
            }
        }
    }
}
