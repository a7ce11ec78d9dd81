import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// One category row of the settings list: emoji on a tinted circle, display name, expense
// count and chevron. Tapping opens the editor; swiping towards the leading edge uncovers the
// delete action.
SwipeDelegate {
    id: row
    property string name
    property string displayName
    property string emoji
    property string colorHex
    property int expenseCount
    signal deleteRequested()

    objectName: "categoryRow-" + name
    width: parent ? parent.width : implicitWidth
    implicitHeight: 52
    padding: 0
    leftPadding: 16
    rightPadding: 16
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.Button
    Accessible.name: displayName

    background: Rectangle { color: row.pressed && row.swipe.position === 0 ? Theme.fill : Theme.card }

    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            radius: 17
            color: Theme.withOpacity(Theme.color(row.colorHex), 0.15)
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: row.emoji
                font.family: "Noto Color Emoji"
                font.pixelSize: Theme.bodySize
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "categoryName"
            Layout.fillWidth: true
            text: row.displayName
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            color: Theme.label
        }
        Text {
            textFormat: Text.PlainText
            objectName: "categoryCount"
            text: String(row.expenseCount)
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            color: Theme.secondaryLabel
        }
        Icon {
            name: "chevron.right"
            size: Theme.footnoteSize + 3
            font.weight: Font.DemiBold
            color: Theme.tertiaryLabel
        }
    }

    swipe.right: Rectangle {
        objectName: "categoryDeleteAction"
        width: Math.max(88, deleteLabel.implicitWidth + 32)
        height: row.height
        anchors.right: parent.right
        color: Theme.destructive
        Accessible.role: Accessible.Button
        Accessible.name: deleteLabel.text
        Text {
            textFormat: Text.PlainText
            id: deleteLabel
            anchors.centerIn: parent
            text: L10n.t("Delete")
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            color: "white"
        }
        SwipeDelegate.onClicked: row.deleteRequested()
    }
}
