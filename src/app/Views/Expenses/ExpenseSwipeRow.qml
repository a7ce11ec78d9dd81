import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// One expense of the month list inside its day's rounded group. Tapping it opens it for editing.
// Dragging it towards the leading edge reveals "Delete"; a drag past half the row deletes at once
// (a full swipe). A long press, a right click or the Menu key opens a menu with "Edit" and
// "Delete". With the keyboard focus it shows the ring; Enter edits it, Delete deletes it (one
// deletion per key press), Up and Down move to the neighbouring rows
// and Tab leaves the list (the screen says where through `leaveList`). Assistive technology
// reads it as amount, category, day and note. A planned row (an occurrence of a recurring rule
// still to come) is dimmed with the repeat symbol and read as "Planned" first; the screen asks
// what its edit or deletion reaches. "Repeat…" in the menu of an expense makes it recurring.
Item {
    id: cell
    required property int index
    required property var expenseId
    required property string emoji
    required property string name
    required property string note
    required property string amountText
    required property color badgeColor
    required property string dayTitle
    required property bool planned
    property bool firstInDay: true
    property bool lastInDay: true
    // A wide window: the row's texts in aligned columns.
    property bool columns: false
    signal deleteRequested(var expenseId)
    signal editRequested(var expenseId)
    signal repeatRequested(var expenseId)
    // Up/Down (-1/+1) and Tab/Backtab (leaving: true/false) from the focused row.
    signal moveRequested(int index, int step)
    signal leaveRequested(bool forward)

    Accessible.role: Accessible.ListItem
    Accessible.name: [planned ? L10n.t("Planned") : "", amountText, name, dayTitle,
                      note.replace(/[\r\n\u2028\u2029]+/g, " ")]
                     .filter(part => part.length > 0).join(", ")
    Accessible.focusable: true
    Accessible.focused: activeFocus

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (!event.isAutoRepeat)
                cell.editRequested(cell.expenseId)
        } else if (event.key === Qt.Key_Delete && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier))) {
            event.accepted = true
            if (!event.isAutoRepeat)
                cell.deleteRequested(cell.expenseId)
        } else if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            event.accepted = true
            cell.moveRequested(cell.index, event.key === Qt.Key_Up ? -1 : 1)
        } else if ((event.key === Qt.Key_Home || event.key === Qt.Key_End) && !(event.modifiers & Qt.ControlModifier)) {
            // The first and the last row of the month (the list keeps the index within it).
            event.accepted = true
            cell.moveRequested(cell.index, event.key === Qt.Key_Home ? -cell.index : 1000000)
        } else if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
            event.accepted = true
            cell.leaveRequested(event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier))
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true
            cell.openMenu(null)
        }
    }

    // The menu is made the first time it opens: a month shows dozens of rows, and a menu for each
    // would cost more to create than the row itself. `at` is the pointer's place in the row, or
    // null to open it under the row's trailing edge.
    property Menu menu: null
    function openMenu(at) {
        if (!menu)
            menu = menuComponent.createObject(cell)
        if (at)
            menu.popup(swipeRow, at.x, at.y)
        else
            menu.popup(swipeRow, swipeRow.width - menu.width, swipeRow.height + 4)
    }

    readonly property real actionWidth: 88
    // How far the row is dragged open (0 closed, -actionWidth open on "Delete").
    readonly property real offset: swipeRow.offset

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitWidth: 390
    implicitHeight: expenseRow.implicitHeight + 12

    function close() { swipeRow.close() }

    // The row now shows another expense (it was reused, or another month came in its place):
    // nothing of the one before stays open.
    function forget() {
        swipeRow.closeImmediately()
        if (menu)
            menu.close()
    }

    // The list reuses rows for other expenses: a reused row starts closed, without animation.
    // A pooled row is hidden until it is reused (so it counts as no row on screen).
    property bool pooled: false
    visible: !pooled
    ListView.onPooled: {
        pooled = true
        if (menu)
            menu.close()
    }
    ListView.onReused: {
        forget()
        pooled = false
    }

    // An open row closes when the list starts to scroll.
    Connections {
        target: cell.ListView.view
        function onMovementStarted() { cell.close() }
    }

    SwipeToDelete {
        id: swipeRow
        x: 16
        width: cell.width - 32
        height: cell.height
        actionWidth: cell.actionWidth
        actionObjectName: "deleteExpenseButton"
        roundTop: cell.firstInDay
        roundBottom: cell.lastInDay
        onDeleteRequested: cell.deleteRequested(cell.expenseId)
        onTapped: cell.editRequested(cell.expenseId)
        onMenuRequested: (x, y, atPointer) => cell.openMenu(atPointer ? Qt.point(x, y) : null)

        ExpenseRow {
            id: expenseRow
            objectName: "expenseRow"
            x: 16
            // In columns the repeat symbol stands in the row's own room before the amount.
            width: parent.width - 32 - (cell.planned && !cell.columns ? plannedSymbol.width + 8 : 0)
            dimmed: cell.planned
            anchors.verticalCenter: parent.verticalCenter
            columns: cell.columns
            emoji: cell.emoji
            name: cell.name
            note: cell.note
            amountText: cell.amountText
            badgeColor: cell.badgeColor
            Accessible.ignored: true
        }

        Icon {
            id: plannedSymbol
            objectName: "plannedSymbol"
            visible: cell.planned
            name: "repeat"
            size: 18
            color: Theme.secondaryLabel
            anchors.right: parent.right
            anchors.rightMargin: cell.columns ? 16 + expenseRow.amountColumnWidth + 8 : 16
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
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

    FocusRing {
        target: swipeRow
        shown: cell.activeFocus
        outset: -1
        radius: 10
    }

    Component {
        id: menuComponent
        Menu {
            objectName: "expenseContextMenu"
            padding: 6
            margins: 8
            background: Rectangle {
                implicitWidth: 220
                radius: 12
                color: Qt.rgba(Theme.material.r, Theme.material.g, Theme.material.b, 1)
                border.width: 0.5
                border.color: Theme.separator
            }
            MenuItem {
                id: editItem
                objectName: "editExpenseMenuItem"
                text: L10n.t("Edit")
                Accessible.name: text
                onTriggered: cell.editRequested(cell.expenseId)
                background: Rectangle { radius: 8; color: editItem.highlighted ? Theme.fill : "transparent" }
                contentItem: RowLayout {
                    spacing: 12
                    BodyText {
                        Layout.fillWidth: true
                        text: editItem.text
                        Accessible.ignored: true
                    }
                    Icon { name: "pencil"; size: 20; color: Theme.label }
                }
            }
            MenuItem {
                id: repeatItem
                objectName: "repeatExpenseMenuItem"
                // A planned row repeats already.
                visible: !cell.planned
                height: visible ? implicitHeight : 0
                text: L10n.t("Repeat…")
                Accessible.name: text
                onTriggered: cell.repeatRequested(cell.expenseId)
                background: Rectangle { radius: 8; color: repeatItem.highlighted ? Theme.fill : "transparent" }
                contentItem: RowLayout {
                    spacing: 12
                    BodyText {
                        Layout.fillWidth: true
                        text: repeatItem.text
                        Accessible.ignored: true
                    }
                    Icon { name: "repeat"; size: 20; color: Theme.label }
                }
            }
            MenuItem {
                id: deleteItem
                text: L10n.t("Delete")
                Accessible.name: text
                onTriggered: cell.deleteRequested(cell.expenseId)
                background: Rectangle { radius: 8; color: deleteItem.highlighted ? Theme.fill : "transparent" }
                contentItem: RowLayout {
                    spacing: 12
                    BodyText {
                        Layout.fillWidth: true
                        text: deleteItem.text
                        color: Theme.destructive
                        Accessible.ignored: true
                    }
                    Icon { name: "trash"; size: 20; color: Theme.destructive }
                }
            }
        }
    }
}
