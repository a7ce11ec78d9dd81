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

        Text {
            textFormat: Text.PlainText
            objectName: "analysisSliceEmoji"
            text: row.emoji
            // The colour emoji face first: the text faces carry monochrome forms of some symbols.
            font.family: "Noto Color Emoji"
            font.pixelSize: Theme.bodySize
        }

        Text {
            objectName: "analysisSliceName"
            Layout.fillWidth: true
            text: row.name
            maximumLineCount: 1
            elide: Text.ElideRight
            // A name is one line: line breaks inside it show as spaces.
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            color: Theme.label
        }

        Item { Layout.minimumWidth: 8; Layout.preferredWidth: 8 }

        ColumnLayout {
            spacing: 1
            Layout.alignment: Qt.AlignVCenter

            Text {
                textFormat: Text.PlainText
                objectName: "analysisSliceAmount"
                Layout.alignment: Qt.AlignRight
                text: row.amountText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.subheadlineSize
                font.weight: Font.DemiBold
                color: Theme.label
            }
            Text {
                textFormat: Text.PlainText
                objectName: "analysisSliceShare"
                Layout.alignment: Qt.AlignRight
                text: row.shareText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryLabel
            }
        }
    }
}
