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
    Accessible.name: label + ", " + value

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12
        // A long label or value wraps under itself instead of being cut.
        BodyText {
            id: labelText
            text: row.label
            wrapMode: Text.Wrap
            Layout.preferredWidth: Math.min(implicitWidth, layout.width * 0.5)
            Layout.alignment: Qt.AlignVCenter
            Accessible.ignored: true
        }
        BodyText {
            objectName: row.valueObjectName
            text: row.value
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.Wrap
            color: row.valueColor
            Accessible.ignored: true
        }
    }
}
