import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// The expenses tab: the shown month with its total and count, one group per day (newest first),
// deleting with a six-second undo banner, and the add-expense sheet.
Item {
    id: screen
    required property AppEnvironment environment
    property alias viewModel: vm

    ExpensesViewModel {
        id: vm
        objectName: "expensesViewModel"
        environment: screen.environment
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    NavigationBar {
        id: bar
        title: L10n.t("Expenses")
        trailing: BarButton {
            objectName: "addExpenseButton"
            symbol: "plus"
            text: L10n.t("Add expense")
            onClicked: vm.add()
        }
    }

    ListView {
        id: list
        objectName: "expensesList"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: vm.expenses
        boundsBehavior: Flickable.DragOverBounds
        reuseItems: true

        header: Column {
            width: list.width
            topPadding: 6

            MonthSwitcher {
                x: 16
                width: parent.width - 32
                month: vm.month
                haptics: screen.environment.haptics
                onMoved: (next) => vm.month = next
            }

            Item { width: 1; height: 12 }

            Item {
                x: 16
                width: parent.width - 32
                height: totalValue.y + totalValue.height + 12

                Text {
                    textFormat: Text.PlainText
                    id: totalLabel
                    objectName: "monthTotalLabel"
                    text: L10n.t("Month total")
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.footnoteSize
                    color: Theme.secondaryLabel
                }
                Text {
                    textFormat: Text.PlainText
                    id: totalValue
                    objectName: "monthTotal"
                    anchors.top: totalLabel.bottom
                    anchors.topMargin: 2
                    width: Math.min(implicitWidth, parent.width - itemCount.width - 8)
                    text: vm.totalText
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 20
                    font.family: Theme.fontFamily
                    font.pixelSize: 34
                    font.weight: Font.Bold
                    color: Theme.label
                    Accessible.name: text
                }
                Text {
                    textFormat: Text.PlainText
                    id: itemCount
                    objectName: "monthItemCount"
                    anchors.right: parent.right
                    anchors.baseline: totalLabel.baseline
                    text: vm.itemCountText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.footnoteSize
                    color: Theme.secondaryLabel
                }
            }
        }

        section.property: "dayKey"
        section.criteria: ViewSection.FullString
        section.delegate: Component {
            ExpenseDayHeader { days: vm.expenses }
        }

        delegate: ExpenseSwipeRow {
            firstInDay: ListView.previousSection !== ListView.section
            lastInDay: ListView.nextSection !== ListView.section
            onDeleteRequested: (id) => vm.deleteExpense(id)
        }

        footer: Column {
            width: list.width
            Item {
                visible: vm.isEmpty
                width: parent.width
                height: visible ? emptyState.implicitHeight + 64 : 0
                ExpensesEmptyState {
                    id: emptyState
                    x: 32
                    y: 40
                    width: parent.width - 64
                    onAddRequested: vm.add()
                }
            }
            // Room to scroll the last rows above the undo banner.
            Item { width: 1; height: 96 }
        }
    }

    UndoBanner {
        id: banner
        objectName: "undoBanner"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 8
        shown: vm.undoVisible
        onUndo: vm.undo()
    }

    Sheet {
        id: addSheet
        objectName: "addExpenseSheet"
        visible: vm.showingAdd
        onClosed: vm.showingAdd = false

        Loader {
            anchors.fill: parent
            active: vm.showingAdd
            sourceComponent: Component {
                AddExpenseView {
                    environment: screen.environment
                    defaultDate: vm.addDate
                    onDismissRequested: addSheet.close()
                }
            }
        }
    }

    // Back in the app, possibly on another day: "Today" and "Yesterday" are looked up again.
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                vm.refreshDayTitles()
        }
    }

    AppAlert {
        objectName: "expensesErrorAlert"
        title: L10n.t("Error")
        message: vm.errorMessage
        visible: vm.errorShown
        onDismissed: vm.errorShown = false
    }
}
