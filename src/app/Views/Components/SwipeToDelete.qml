import QtQuick
import QtQuick.Controls.Basic
import Purslet

// The one swipe-to-delete row of the lists (expenses, settings categories). Dragging the content
// towards the leading edge uncovers a red "Delete" action; a short drag leaves it open, a drag
// past half the row deletes at once when `fullSwipe` is on. Tapping the open action deletes,
// tapping the content of an open row closes it, tapping a closed row reports `tapped`. The owner
// puts its content inside and says which corners of its group are rounded.
Item {
    id: swipeRow
    default property alias content: slider.data
    property real actionWidth: 88
    property string actionObjectName: "deleteAction"
    property bool fullSwipe: true
    property bool roundTop: true
    property bool roundBottom: true
    property real radius: 10
    property color contentColor: Theme.card
    // While set (a row being reused), the row moves without animation.
    property bool immediate: false
    // How far the row is dragged open (0 closed, -actionWidth open on "Delete").
    readonly property real offset: slider.x
    readonly property bool pressed: touch.pressed
    readonly property bool dragging: touch.drag.active
    signal deleteRequested()
    signal tapped()
    // A right click at (x, y) of the row, or a long press (atPointer false).
    signal menuRequested(real x, real y, bool atPointer)

    function close() { slider.x = 0 }

    clip: true

    SwipeRowShape {
        anchors.fill: parent
        visible: slider.x < 0
        color: Theme.destructive
        roundTop: swipeRow.roundTop
        roundBottom: swipeRow.roundBottom
        radius: swipeRow.radius
    }

    AbstractButton {
        id: action
        objectName: swipeRow.actionObjectName
        visible: slider.x < -1
        anchors.right: parent.right
        height: parent.height
        width: Math.max(swipeRow.actionWidth, -slider.x)
        text: L10n.t("Delete")
        Accessible.role: Accessible.Button
        Accessible.name: text
        focusPolicy: Qt.NoFocus
        onClicked: swipeRow.deleteRequested()
        background: Item {}
        contentItem: Item {
            Column {
                // Stays at the trailing edge while the red area grows.
                anchors.right: parent.right
                anchors.rightMargin: (swipeRow.actionWidth - width) / 2
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "trash"
                    size: 20
                    color: "white"
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: action.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.footnoteSize
                    font.weight: Font.DemiBold
                    color: "white"
                }
            }
        }
    }

    Item {
        id: slider
        width: swipeRow.width
        height: swipeRow.height
        Behavior on x {
            enabled: !touch.drag.active && !swipeRow.immediate
            NumberAnimation { duration: 220; easing.type: Easing.OutCubic }
        }

        SwipeRowShape {
            z: -1
            anchors.fill: parent
            color: touch.pressed && !touch.drag.active && slider.x === 0 ? Theme.fill : swipeRow.contentColor
            roundTop: swipeRow.roundTop && slider.x === 0
            roundBottom: swipeRow.roundBottom && slider.x === 0
            radius: swipeRow.radius
        }

        MouseArea {
            id: touch
            z: 1
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            drag.target: slider
            drag.axis: Drag.XAxis
            drag.minimumX: -swipeRow.width
            drag.maximumX: 0
            drag.filterChildren: true

            onReleased: {
                if (swipeRow.fullSwipe && slider.x < -swipeRow.width / 2) {
                    slider.x = -swipeRow.width
                    swipeRow.deleteRequested()
                } else if (slider.x < -swipeRow.actionWidth / 2) {
                    slider.x = -swipeRow.actionWidth
                } else {
                    slider.x = 0
                }
            }
            onClicked: (mouse) => {
                if (mouse.button === Qt.RightButton)
                    swipeRow.menuRequested(mouse.x, mouse.y, true)
                else if (slider.x !== 0)
                    swipeRow.close()
                else if (!drag.active)
                    swipeRow.tapped()
            }
            onPressAndHold: {
                if (!drag.active && slider.x === 0)
                    swipeRow.menuRequested(0, 0, false)
            }
        }
    }
}
