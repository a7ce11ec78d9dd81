import QtQuick
import QtQuick.Layouts
import Purslet

// One row of the category breakdown: the colour dot, the emoji, the name on one line, and the
// amount over the share on the trailing side.
Item {
    id: row
    property string name
    property string emoji
    property color dotColor
    property string amountText
    property string shareText

    implicitHeight: layout.implicitHeight
    implicitWidth: layout.implicitWidth
    Accessible.role: Accessible.ListItem
    Accessible.name: name + ", " + amountText + ", " + shareText

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Rectangle {
            objectName: "analysisSliceDot"
            Layout.preferredWidth: 10
            Layout.preferredHeight: 10
            radius: 5
            color: row.dotColor
        }

        EmojiText {
            objectName: "analysisSliceEmoji"
            text: row.emoji
            Accessible.ignored: true
        }

        BodyText {
            objectName: "analysisSliceName"
            Layout.fillWidth: true
            text: row.name
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.ignored: true
        }

        Item { Layout.minimumWidth: 8; Layout.preferredWidth: 8 }

        ColumnLayout {
            spacing: 1
            Layout.alignment: Qt.AlignVCenter

            MoneyText {
                objectName: "analysisSliceAmount"
                Layout.alignment: Qt.AlignRight
                text: row.amountText
                font.pixelSize: Theme.subheadlineSize
                Accessible.ignored: true
            }
            CaptionText {
                objectName: "analysisSliceShare"
                Layout.alignment: Qt.AlignRight
                text: row.shareText
                font.pixelSize: Theme.captionSize
                Accessible.ignored: true
            }
        }
    }
}
