import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// One category row of the settings list: emoji on a tinted circle, display name, expense
// count and chevron. Tapping (or Space/Enter) opens the editor; swiping towards the leading edge
// uncovers the delete action (the shared SwipeToDelete, without a full swipe: deleting a
// category asks first). The first row of its group rounds the group's top corners.
AbstractButton {
    id: row
    property string name
    property string displayName
    property string emoji
    property string colorHex
    property int expenseCount
    property bool firstInGroup: false
    property Item arrowGroup: null
    signal deleteRequested()

    objectName: "categoryRow-" + name
    width: parent ? parent.width : implicitWidth
    implicitHeight: 52
    padding: 0
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: displayName + ", " + L10n.plural("%lld expenses", expenseCount)

    Keys.onReturnPressed: (event) => activateFromKeyboard(event)
    Keys.onEnterPressed: (event) => activateFromKeyboard(event)
    Keys.onUpPressed: (event) => { event.accepted = moveFocus(false) }
    Keys.onDownPressed: (event) => { event.accepted = moveFocus(true) }
    function activateFromKeyboard(event) {
        event.accepted = true
        if (!event.isAutoRepeat)
            row.clicked()
    }
    function moveFocus(forward) {
        if (!arrowGroup)
            return false
        const next = row.nextItemInFocusChain(forward)
        for (let p = next; p; p = p.parent) {
            if (p === arrowGroup) {
                next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                break
            }
        }
        return true
    }

    // How far the row is dragged open (0 closed, negative while "Delete" shows).
    readonly property real swipeOffset: swipeRow.offset
    // The group's top corners (the first row rounds them).
    readonly property bool roundsTop: swipeRow.roundTop

    FocusRing { target: row; outset: -2; radius: 8 }

    contentItem: SwipeToDelete {
        id: swipeRow
        actionObjectName: "categoryDeleteAction"
        fullSwipe: false
        roundTop: row.firstInGroup
        roundBottom: false
        onDeleteRequested: row.deleteRequested()
        onTapped: row.clicked()

        RowLayout {
            x: 16
            width: parent.width - 32
            height: parent.height
            spacing: 12
            Rectangle {
                Layout.preferredWidth: 34
                Layout.preferredHeight: 34
                radius: 17
                color: Theme.withOpacity(Theme.color(row.colorHex), 0.15)
                EmojiText {
                    anchors.centerIn: parent
                    text: row.emoji
                    Accessible.ignored: true
                }
            }
            BodyText {
                objectName: "categoryName"
                Layout.fillWidth: true
                text: row.displayName
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
            BodyText {
                objectName: "categoryCount"
                text: String(row.expenseCount)
                color: Theme.secondaryLabel
                Accessible.ignored: true
            }
            Icon {
                name: "chevron.right"
                size: Theme.footnoteSize + 3
                font.weight: Font.DemiBold
                color: Theme.tertiaryLabel
            }
        }
    }
}
