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
            EmojiText {
                anchors.centerIn: parent
                text: row.emoji
                font.pixelSize: 19
                Accessible.ignored: true
            }
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            BodyText {
                objectName: "expenseName"
                Layout.fillWidth: true
                text: row.name
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
            CaptionText {
                objectName: "expenseNote"
                visible: row.note.length > 0
                Layout.fillWidth: true
                // One line: line breaks inside the note show as spaces, the rest is cut off.
                text: row.note.replace(/[\r\n\u2028\u2029]+/g, " ")
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: Theme.captionSize
                Accessible.ignored: true
            }
        }

        Item { Layout.minimumWidth: 8; Layout.preferredWidth: 8 }

        MoneyText {
            objectName: "expenseAmount"
            text: row.amountText
            Accessible.ignored: true
        }
    }
}
