import QtQuick
import QtQuick.Layouts
import Purslet

// A label on the leading side and its value on the trailing side.
Item {
    id: row
    property string label
    property string value
    property color valueColor: Theme.secondaryLabel
    property string valueObjectName

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(44, layout.implicitHeight + 16)
    Accessible.role: Accessible.StaticText
    Accessible.name: label + " " + value

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12
        Text {
            text: row.label
            elide: Text.ElideRight
            Layout.fillWidth: true
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            color: Theme.label
        }
        Text {
            objectName: row.valueObjectName
            text: row.value
            horizontalAlignment: Text.AlignRight
            Layout.maximumWidth: row.width * 0.62
            elide: Text.ElideLeft
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            color: row.valueColor
        }
    }
}
