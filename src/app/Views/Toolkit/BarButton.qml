import QtQuick
import QtQuick.Controls
import Purslet

// A text or symbol button for navigation bars, in the accent colour.
AbstractButton {
    id: button
    property string symbol
    property bool prominent: false
    property color tint: Theme.accent

    implicitHeight: 44
    implicitWidth: Math.max(44, content.implicitWidth)
    Accessible.role: Accessible.Button
    Accessible.name: text
    focusPolicy: Qt.NoFocus

    contentItem: Item {
        id: content
        implicitWidth: button.symbol.length > 0 ? glyph.implicitWidth : label.implicitWidth
        Icon {
            id: glyph
            visible: button.symbol.length > 0
            anchors.centerIn: parent
            name: button.symbol
            size: 26
            font.weight: Font.DemiBold
            color: button.enabled ? button.tint : Theme.tertiaryLabel
            opacity: button.pressed ? 0.4 : 1
        }
        Text {
            textFormat: Text.PlainText
            id: label
            visible: button.symbol.length === 0
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            text: button.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            font.weight: button.prominent ? Font.DemiBold : Font.Normal
            color: button.enabled ? button.tint : Theme.tertiaryLabel
            opacity: button.pressed ? 0.4 : 1
        }
    }
    background: Item {}
}
