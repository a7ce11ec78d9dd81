import QtQuick
import Purslet

// The swipe-to-delete body of a list row (the expense rows, the settings category rows). The
// owner puts the row's content inside; dragging it towards the leading edge uncovers the red
// "Delete" action (SwipeDeleteAction). A short drag rests open on the action, a drag past half
// the row deletes at once when `fullSwipe` is on. Tapping the open action deletes, tapping the
// content of an open row closes it, tapping a closed row reports `tapped`; a right click or a
// long press asks for the row's menu. The owner keeps the keyboard, the focus ring and what
// assistive technology reads, and says which corners of its group are rounded.
Item {
    id: swipeRow
    default property alias content: slider.data
    property real actionWidth: 88
    property string actionObjectName
    property bool fullSwipe: true
    property bool roundTop: true
    property bool roundBottom: true
    property real radius: 10
    property color contentColor: Theme.card
    // While set (a list reusing the row for another record), the row moves without animation.
    property bool immediate: false
    // How far the row is dragged open (0 closed, -actionWidth resting open on "Delete").
    readonly property real offset: slider.x
    readonly property bool pressed: touch.pressed
    readonly property bool dragging: touch.drag.active
    signal deleteRequested()
    signal tapped()
    // A right click at (x, y) of the row (atPointer), or a long press (the menu goes under the row).
    signal menuRequested(real x, real y, bool atPointer)

    function close() { slider.x = 0 }
    function closeImmediately() {
        immediate = true
        slider.x = 0
        immediate = false
    }

    clip: true

    GroupRowShape {
        anchors.fill: parent
        visible: slider.x < 0
        color: Theme.destructive
        roundTop: swipeRow.roundTop
        roundBottom: swipeRow.roundBottom
        radius: swipeRow.radius
    }

    // Made while the row is dragged open: most rows never are, and a list makes its rows as
    // they scroll in.
    Loader {
        active: slider.x < 0
        anchors.right: parent.right
        height: parent.height
        width: Math.max(swipeRow.actionWidth, -slider.x)
        sourceComponent: SwipeDeleteAction {
            objectName: swipeRow.actionObjectName
            visible: slider.x < -1
            restingWidth: swipeRow.actionWidth
            filled: false
            onClicked: swipeRow.deleteRequested()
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

        GroupRowShape {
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
                else
                    swipeRow.tapped()
            }
            onPressAndHold: {
                if (!drag.active && slider.x === 0)
                    swipeRow.menuRequested(0, 0, false)
            }
        }
    }
}
