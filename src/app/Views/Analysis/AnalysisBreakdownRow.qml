import QtQuick
import QtQuick.Layouts
import Purslet

// One row of the category breakdown: the colour dot, the emoji, the name on one line, and the
// amount over the share on the trailing side; a category with a budget adds its own bar and
// "X of Y" below.
Item {
    id: row
    property string name
    property string emoji
    property color dotColor
    property string amountText
    property string shareText
    property bool hasBudget: false
    property real budgetShare: 0
    property string budgetText
    property bool budgetOver: false

    implicitHeight: layout.implicitHeight
    implicitWidth: layout.implicitWidth
    Accessible.role: Accessible.ListItem
    Accessible.name: name + ", " + amountText + ", " + shareText + (hasBudget ? ", " + budgetText : "")

    ColumnLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Rectangle {
                objectName: "analysisSliceDot"
                Layout.preferredWidth: 10
                Layout.preferredHeight: 10
                radius: 5
                color: row.dotColor
            }

            CategorySymbol {
                objectName: "analysisSliceEmoji"
                text: row.emoji
                pixelSize: Theme.bodySize
                color: Theme.label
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

        RowLayout {
            objectName: "analysisSliceBudget"
            visible: row.hasBudget
            Layout.fillWidth: true
            Layout.leftMargin: 20
            spacing: 10
            Item {
                Layout.fillWidth: true
                implicitHeight: 6
                Rectangle { anchors.fill: parent; radius: 3; color: Theme.fill }
                Rectangle {
                    objectName: "analysisSliceBudgetBar"
                    height: parent.height
                    width: parent.width * row.budgetShare
                    radius: 3
                    color: row.budgetOver ? Theme.warning : row.dotColor
                }
            }
            CaptionText {
                objectName: "analysisSliceBudgetText"
                text: row.budgetText
                font.pixelSize: Theme.captionSize
                color: row.budgetOver ? Theme.warning : Theme.secondaryLabel
                Accessible.ignored: true
            }
        }
    }
}
