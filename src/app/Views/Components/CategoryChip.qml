import QtQuick
import QtQuick.Layouts
import Purslet

// The pill of one category in the add-expense grid: its colour at 18 % with a 1.5-point
// outline when selected, the tertiary fill without outline otherwise.
Rectangle {
    id: chip
    property string emoji
    property string name
    property color chipColor
    property bool isSelected: false

    implicitHeight: content.implicitHeight + 16
    implicitWidth: content.implicitWidth + 20
    radius: height / 2
    color: isSelected ? Theme.withOpacity(chipColor, 0.18) : Theme.tertiaryFill
    border.width: isSelected ? 1.5 : 0
    border.color: isSelected ? chipColor : "transparent"

    RowLayout {
        id: content
        anchors.centerIn: parent
        width: Math.min(implicitWidth, chip.width - 20)
        spacing: 6
        CategorySymbol {
            text: chip.emoji
            pixelSize: Theme.bodySize
            color: Theme.label
        }
        BodyText {
            objectName: "chipName"
            Layout.fillWidth: true
            text: chip.name
            maximumLineCount: 1
            // One line: a name too long for a narrow cell is set smaller before it is cut.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 11
            elide: Text.ElideRight
            font.pixelSize: Theme.subheadlineSize
            font.weight: Font.Medium
            Accessible.ignored: true
        }
    }
}
