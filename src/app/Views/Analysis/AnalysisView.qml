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
    }
    property alias viewModel: model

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

            ColumnLayout {
                id: cards
                x: 16
                y: 16
                width: scroller.width - 32
                spacing: 14

                Card {
                    objectName: "analysisMonthCard"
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

                Card {
                    objectName: "analysisRingCard"
                    visible: model.hasSlices
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: 220

                        RingChart {
                            id: ring
                            objectName: "analysisRing"
                            anchors.fill: parent
                            values: model.sliceValues
                            colors: model.sliceColors
                            labels: model.sliceNames
                            trackColor: Theme.fill
                            innerRadiusRatio: 0.62
                            gap: 2
                            cornerRadius: 4
                            Accessible.role: Accessible.Chart
                            Accessible.name: L10n.t("Share per Category")
                            Accessible.description: summary
                        }

                        Column {
                            anchors.centerIn: parent
                            width: Math.max(0, ring.innerRadius * 2 - 16)
                            spacing: 2
                            CaptionText {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: L10n.t("Total")
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 8
                                font.pixelSize: Theme.captionSize
                            }
                            MoneyText {
                                objectName: "analysisRingTotal"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: model.totalText
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 9
                                font.pixelSize: Theme.headlineSize
                            }
                        }
                    }
                }

                Card {
                    objectName: "analysisBreakdownCard"
                    visible: model.hasSlices
                    spacing: 12
                    Repeater {
                        model: model.slices
                        AnalysisBreakdownRow {
                            required property var model
                            objectName: "analysisSliceRow"
                            Layout.fillWidth: true
                            name: model.name
                            emoji: model.emoji
                            dotColor: model.sliceColor
                            amountText: model.amountText
                            shareText: model.shareText
                        }
                    }
                }

                Card {
                    objectName: "analysisEmptyCard"
                    visible: !model.hasSlices && !model.loading
                    CaptionText {
                        objectName: "analysisEmptyText"
                        Layout.fillWidth: true
                        text: L10n.t("No expenses this month.")
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.subheadlineSize
                    }
                }

                Card {
                    objectName: "analysisMonthlyCard"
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
