import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// The analysis tab: one month's total, its split over categories (a ring and a breakdown
// list) and the totals of the six months that end with it, as a scrolling stack of cards.
Item {
    id: screen
    required property AppEnvironment environment

    AnalysisViewModel {
        id: model
        objectName: "analysisViewModel"
        environment: screen.environment
        // A tab not shown keeps its figures until it is: a month switch on the expenses tab
        // does not recompute (and redraw) the hidden analysis too.
        active: screen.visible
    }
    property alias viewModel: model
    // A wide window: the month, its total and its split on the left, the six months' bars on
    // the right.
    property bool wide: false

    // One month back or on, as the switcher's buttons do (the root screen's shortcuts).
    function shiftMonth(months) { monthSwitcher.shift(months) }
    // The page was switched to: the focus goes to its scrolling area, which the arrows scroll.
    function focusContent() { scroller.forceActiveFocus(Qt.OtherFocusReason) }

    Rectangle { anchors.fill: parent; color: Theme.background }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        NavigationBar { title: L10n.t("Analysis"); Layout.fillWidth: true }

        Flickable {
            id: scroller
            Keys.onPressed: (event) => scrollerKeys.handle(event)
            KeyScroller { id: scrollerKeys; flickable: scroller }
            objectName: "analysisScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: cards.implicitHeight + 32
            boundsBehavior: Flickable.DragOverBounds
            ScrollIndicator.vertical: ScrollIndicator {}

            GridLayout {
                id: cards
                objectName: "analysisCards"
                x: 16
                y: 16
                width: scroller.width - 32
                columns: screen.wide ? 2 : 1
                columnSpacing: 14
                rowSpacing: 14
                readonly property real columnWidth: screen.wide ? (width - columnSpacing) / 2 : width

                Card {
                    objectName: "analysisMonthCard"
                    Layout.row: 0
                    Layout.column: 0
                    Layout.preferredWidth: cards.columnWidth
                    MonthSwitcher {
                        id: monthSwitcher
                        Layout.fillWidth: true
                        month: model.month
                        haptics: screen.environment.haptics
                        onMoved: (next) => model.selectMonth(next)
                    }
                }

                Card {
                    objectName: "analysisTotalCard"
                    Layout.row: 1
                    Layout.column: 0
                    Layout.preferredWidth: cards.columnWidth
                    spacing: 4
                    CaptionText {
                        id: analysisTotalLabel
                        Layout.fillWidth: true
                        text: L10n.t("Month total")
                        wrapMode: Text.Wrap
                    }
                    // The months shown are still being read: no total rather than a wrong one.
                    LoadingIndicator {
                        objectName: "analysisLoading"
                        visible: model.loading
                    }
                    MoneyText {
                        objectName: "analysisTotal"
                        visible: !model.loading
                        Layout.fillWidth: true
                        text: model.totalText
                        Accessible.name: analysisTotalLabel.text + ", " + text
                        // Very large sums shrink to fit rather than run off the card.
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 16
                        font.pixelSize: 32
                        font.bold: true
                    }
                }

                AnalysisSliceCards {
                    Layout.row: 2
                    Layout.column: 0
                    Layout.fillWidth: true
                    Layout.preferredWidth: cards.columnWidth
                    Layout.alignment: Qt.AlignTop
                    analysis: model
                }

                Card {
                    objectName: "analysisMonthlyCard"
                    Layout.row: screen.wide ? 0 : 3
                    Layout.column: screen.wide ? 1 : 0
                    Layout.rowSpan: screen.wide ? 3 : 1
                    Layout.preferredWidth: cards.columnWidth
                    Layout.alignment: Qt.AlignTop
                    visible: !model.loading
                    spacing: 12
                    TitleText {
                        Layout.fillWidth: true
                        text: L10n.t("By month")
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.subheadlineSize
                    }
                    BarChart {
                        objectName: "analysisMonthlyChart"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 180
                        values: model.monthValues
                        labels: model.monthLabels
                        limits: model.monthBudgets
                        limitColor: Theme.warning
                        barColor: Theme.accent
                        barRadius: 5
                        labelColor: Theme.secondaryLabel
                        gridColor: Theme.separator
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.captionSize - 1
                        Accessible.role: Accessible.Chart
                        Accessible.name: L10n.t("By month")
                        Accessible.description: summary
                    }
                }
            }
        }
    }
}
