import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// The bar that offers to undo the last deletion; it moves in from the bottom edge with a fade
// and leaves the same way.
Item {
    id: banner
    property bool shown: false
    // What the bar says, and the names automation finds its text and button by.
    property string message: L10n.t("Expense deleted")
    property string messageName: "undoMessage"
    property string buttonName: "undoDeleteButton"
    readonly property bool hasFocus: undoButton.activeFocus
    signal undo()

    // After a deletion from the keyboard the focus waits on "Undo" (so a second press of Delete
    // cannot delete another expense).
    function focusUndo() { undoButton.forceActiveFocus(Qt.TabFocusReason) }

    implicitHeight: box.implicitHeight
    opacity: shown ? 1 : 0
    visible: opacity > 0
    property real slide: shown ? 0 : box.implicitHeight + 8
    Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
    Behavior on slide { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
    transform: Translate { y: banner.slide }

    Rectangle {
        id: box
        width: parent.width
        implicitHeight: row.implicitHeight + 24
        radius: 14
        // Opaque: the rows passing under the banner would show through its text.
        color: Qt.rgba(Theme.material.r, Theme.material.g, Theme.material.b, 1)
        border.width: 0.5
        border.color: Theme.separator

        RowLayout {
            id: row
            x: 16
            width: parent.width - 32
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            BodyText {
                objectName: banner.messageName
                Layout.fillWidth: true
                text: banner.message
                wrapMode: Text.Wrap
                font.pixelSize: Theme.subheadlineSize
                Accessible.role: Accessible.AlertMessage
            }
            TapButton {
                id: undoButton
                objectName: banner.buttonName
                text: L10n.t("Undo")
                enabled: banner.shown
                onClicked: banner.undo()
                background: Item {}
                contentItem: BodyText {
                    text: undoButton.text
                    font.pixelSize: Theme.subheadlineSize
                    font.weight: Font.DemiBold
                    color: Theme.accent
                    opacity: undoButton.pressed ? 0.4 : 1
                    Accessible.ignored: true
                }
            }
        }
    }
}
