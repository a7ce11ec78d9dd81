import QtQuick
import QtQuick.Layouts
import Purslet

// The month's overall budget under its total: a bar of spent, planned and free with a mark for
// how far the month has gone, the amount (with what it carried) and one line of what is left.
// Takes no room when the month has no overall budget.
Item {
    id: summary
    required property AppEnvironment environment
    property double month: 0
    readonly property alias viewModel: model

    BudgetSummaryViewModel {
        id: model
        objectName: "budgetSummaryViewModel"
        environment: summary.environment
        month: summary.month
    }

    objectName: "budgetSummary"
    visible: model.hasBudget
    implicitHeight: visible ? content.implicitHeight + 12 : 0

    ColumnLayout {
        id: content
        width: parent.width
        spacing: 6
        Accessible.role: Accessible.StaticText
        Accessible.name: model.accessibleText

        LoadingIndicator {
            objectName: "budgetLoading"
            visible: model.loading
        }

        // The bar: spent, then planned, then free; the mark shows how far the month has gone.
        Item {
            objectName: "budgetBar"
            visible: !model.loading && model.timing !== 2
            Layout.fillWidth: true
            implicitHeight: 8
            Accessible.ignored: true
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Theme.fill
            }
            Rectangle {
                objectName: "budgetSpentBar"
                height: parent.height
                width: parent.width * model.spentShare
                radius: height / 2
                color: model.over ? Theme.warning : Theme.accent
            }
            Rectangle {
                objectName: "budgetPlannedBar"
                x: parent.width * model.spentShare
                height: parent.height
                width: parent.width * model.plannedShare
                radius: height / 2
                color: Theme.accent
                opacity: 0.35
            }
            Rectangle {
                objectName: "budgetMonthMark"
                visible: model.timing === 1
                x: Math.round(parent.width * model.monthShare) - 1
                y: -3
                width: 2
                height: parent.height + 6
                color: Theme.label
            }
        }

        RowLayout {
            visible: !model.loading
            Layout.fillWidth: true
            spacing: 8
            CaptionText {
                objectName: "budgetLine"
                Layout.fillWidth: true
                text: model.lineText
                wrapMode: Text.Wrap
                color: model.over ? Theme.warning : Theme.secondaryLabel
                Accessible.ignored: true
            }
            CaptionText {
                objectName: "budgetAmount"
                visible: model.timing !== 2
                text: model.amountText
                Accessible.ignored: true
            }
        }
    }
}
