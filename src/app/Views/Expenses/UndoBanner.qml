import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// The bar that offers to undo the last deletion; it moves in from the bottom edge with a fade
// and leaves the same way.
Item {
    id: banner
    property bool shown: false
    signal undo()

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
        color: Theme.material
        border.width: 0.5
        border.color: Theme.separator

        RowLayout {
            id: row
            x: 16
            width: parent.width - 32
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Text {
                textFormat: Text.PlainText
                objectName: "undoMessage"
                Layout.fillWidth: true
                text: L10n.t("Expense deleted")
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.subheadlineSize
                color: Theme.label
            }
            AbstractButton {
                id: undoButton
                objectName: "undoDeleteButton"
                text: L10n.t("Undo")
                Accessible.role: Accessible.Button
                Accessible.name: text
                focusPolicy: Qt.NoFocus
                enabled: banner.shown
                onClicked: banner.undo()
                background: Item {}
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: undoButton.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.subheadlineSize
                    font.weight: Font.DemiBold
                    color: Theme.accent
                    opacity: undoButton.pressed ? 0.4 : 1
                }
            }
        }
    }
}
