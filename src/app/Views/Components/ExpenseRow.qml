import QtQuick
import QtQuick.Layouts
import Purslet

// One expense line: the category badge, the name over the note (one truncated line, only when
// the note is not empty), and the amount.
Item {
    id: row
    property string emoji
    property string name
    property string note
    property string amountText
    property color badgeColor

    implicitHeight: layout.implicitHeight + 6
    implicitWidth: layout.implicitWidth

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Rectangle {
            objectName: "expenseBadge"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 20
            color: Theme.withOpacity(row.badgeColor, 0.15)
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: row.emoji
                font.pixelSize: 19
                font.family: Theme.emojiFontFamily
            }
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                objectName: "expenseName"
                Layout.fillWidth: true
                text: row.name
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                color: Theme.label
            }
            Text {
                textFormat: Text.PlainText
                objectName: "expenseNote"
                visible: row.note.length > 0
                Layout.fillWidth: true
                // One line: line breaks inside the note show as spaces, the rest is cut off.
                text: row.note.replace(/[\r\n\u2028\u2029]+/g, " ")
                maximumLineCount: 1
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryLabel
            }
        }

        Item { Layout.minimumWidth: 8; Layout.preferredWidth: 8 }

        Text {
            textFormat: Text.PlainText
            objectName: "expenseAmount"
            text: row.amountText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            font.weight: Font.DemiBold
            color: Theme.label
            Accessible.name: text
        }
    }
}
