import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// One expense of the month list inside its day's rounded group. Dragging it towards the leading
// edge reveals "Delete"; a drag past half the row deletes at once (a full swipe). A long press or
// a right click opens a menu with "Delete".
Item {
    id: cell
    required property int index
    required property var expenseId
    required property string emoji
    required property string name
    required property string note
    required property string amountText
    required property color badgeColor
    property bool firstInDay: true
    property bool lastInDay: true
    signal deleteRequested(var expenseId)

    readonly property real actionWidth: swipe.actionWidth
    // How far the row is dragged open (0 closed, -actionWidth open on "Delete").
    readonly property real offset: swipe.offset

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitWidth: 390
    implicitHeight: expenseRow.implicitHeight + 12

    function close() { swipe.close() }

    // The list reuses rows for other expenses: a reused row starts closed, without animation.
    // A pooled row is hidden until it is reused (so it counts as no row on screen).
    property bool pooled: false
    visible: !pooled
    ListView.onPooled: {
        pooled = true
        menu.close()
    }
    ListView.onReused: {
        swipe.immediate = true
        swipe.close()
        swipe.immediate = false
        pooled = false
    }

    // An open row closes when the list starts to scroll.
    Connections {
        target: cell.ListView.view
        function onMovementStarted() { cell.close() }
    }

    SwipeToDelete {
        id: swipe
        x: 16
        width: cell.width - 32
        height: cell.height
        actionObjectName: "deleteExpenseButton"
        roundTop: cell.firstInDay
        roundBottom: cell.lastInDay
        onDeleteRequested: cell.deleteRequested(cell.expenseId)
        // A right click opens the menu at the pointer, a long press under the row at its trailing edge.
        onMenuRequested: (x, y, atPointer) => {
            if (atPointer)
                menu.popup(swipe, x, y)
            else
                menu.popup(swipe, swipe.width - menu.width, swipe.height + 4)
        }

        ExpenseRow {
            id: expenseRow
            objectName: "expenseRow"
            x: 16
            width: parent.width - 32
            anchors.verticalCenter: parent.verticalCenter
            emoji: cell.emoji
            name: cell.name
            note: cell.note
            amountText: cell.amountText
            badgeColor: cell.badgeColor
            Accessible.role: Accessible.ListItem
            Accessible.name: cell.name + ", " + cell.amountText
        }

        Rectangle {
            visible: !cell.lastInDay
            x: 16 + 40 + 12
            width: parent.width - x
            anchors.bottom: parent.bottom
            height: 0.5
            color: Theme.separator
        }
    }

    Menu {
        id: menu
        objectName: "expenseContextMenu"
        padding: 6
        margins: 8
        background: Rectangle {
            implicitWidth: 220
            radius: 12
            color: Theme.material
            border.width: 0.5
            border.color: Theme.separator
        }
        MenuItem {
            id: deleteItem
            text: L10n.t("Delete")
            Accessible.name: text
            onTriggered: cell.deleteRequested(cell.expenseId)
            background: Rectangle { radius: 8; color: deleteItem.highlighted ? Theme.fill : "transparent" }
            contentItem: RowLayout {
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: deleteItem.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySize
                    color: Theme.destructive
                }
                Icon { name: "trash"; size: 20; color: Theme.destructive }
            }
        }
    }
}
