import QtQuick
import QtQuick.Layouts
import Purslet

// One month's split over categories: the ring with the total in its hole and the breakdown
// list, or a card saying the month has no expenses. The analysis tab shows it, and a wide
// window beside the month list.
ColumnLayout {
    id: piece
    required property AnalysisViewModel analysis
    spacing: 14

    Card {
        objectName: "analysisRingCard"
        visible: analysis.hasSlices
        Item {
            Layout.fillWidth: true
            implicitHeight: 220

            RingChart {
                id: ring
                objectName: "analysisRing"
                anchors.fill: parent
                values: analysis.sliceValues
                colors: analysis.sliceColors
                labels: analysis.sliceNames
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
                    text: analysis.totalText
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 9
                    font.pixelSize: Theme.headlineSize
                }
            }
        }
    }

    Card {
        objectName: "analysisBreakdownCard"
        visible: analysis.hasSlices
        spacing: 12
        Repeater {
            model: analysis.slices
            AnalysisBreakdownRow {
                required property var model
                objectName: "analysisSliceRow"
                Layout.fillWidth: true
                name: model.name
                emoji: model.emoji
                dotColor: model.sliceColor
                amountText: model.amountText
                shareText: model.shareText
                hasBudget: model.hasBudget
                budgetShare: model.budgetShare
                budgetText: model.budgetText
                budgetOver: model.budgetOver
            }
        }
    }

    Card {
        objectName: "analysisEmptyCard"
        visible: !analysis.hasSlices && !analysis.loading
        CaptionText {
            objectName: "analysisEmptyText"
            Layout.fillWidth: true
            text: L10n.t("No expenses this month.")
            wrapMode: Text.Wrap
            font.pixelSize: Theme.subheadlineSize
        }
    }
}
