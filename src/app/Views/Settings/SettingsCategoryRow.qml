import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// One category row of the settings list: emoji on a tinted circle, display name, expense
// count and chevron. Tapping opens the editor; swiping towards the leading edge uncovers the
// delete action.
SwipeToDelete {
    id: row
    property string name
    property string displayName
    property string emoji
    property string colorHex
    property int expenseCount
    signal clicked()

    objectName: "categoryRow-" + name
    width: parent ? parent.width : implicitWidth
    implicitWidth: 358
    implicitHeight: 52
    height: implicitHeight
    radius: 0
    fullSwipe: false
    actionObjectName: "categoryDeleteAction"
    Accessible.role: Accessible.Button
    Accessible.name: displayName
    onTapped: row.clicked()

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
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
}
