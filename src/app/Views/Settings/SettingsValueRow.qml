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
            textFormat: Text.PlainText
            id: labelText
            text: row.label
            elide: Text.ElideRight
            Layout.preferredWidth: Math.min(implicitWidth, layout.width * 0.5)
            Layout.alignment: Qt.AlignVCenter
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            color: Theme.label
        }
        // A long value wraps under itself instead of being cut.
        Text {
            textFormat: Text.PlainText
            objectName: row.valueObjectName
            text: row.value
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            color: row.valueColor
        }
    }
}
