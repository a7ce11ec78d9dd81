import QtQuick
import Purslet

// The "Delete" action a swipe uncovers at the trailing edge of a list row (expenses, settings
// categories): the trash symbol over the word, in white on the destructive colour, kept at the
// trailing edge while a longer drag widens the red area. `filled` off leaves the red to the row's
// own shape (rounded at the ends of a group).
TapButton {
    id: action
    // The width of the action when the row rests open.
    property real restingWidth: 88
    property bool filled: true

    text: L10n.t("Delete")
    focusRing.outset: -2
    background: Rectangle { visible: action.filled; color: Theme.destructive }
    contentItem: Item {
        Column {
            anchors.right: parent.right
            anchors.rightMargin: (action.restingWidth - width) / 2
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "trash"
                size: 20
                color: Theme.onDestructive
            }
            BodyText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: action.text
                font.pixelSize: Theme.footnoteSize
                font.weight: Font.DemiBold
                color: Theme.onDestructive
                Accessible.ignored: true
            }
        }
    }
}
