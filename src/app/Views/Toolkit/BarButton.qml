import QtQuick
import QtQuick.Controls
import Purslet

// A text or symbol button for navigation bars, in the accent colour. A symbol button shows its
// text as a tooltip.
TapButton {
    id: button
    property string symbol
    property bool prominent: false
    property color tint: Theme.accent

    implicitHeight: 44
    // Inside the button: a bar button sits at the window's top edge, where an outline drawn
    // outside would be cut.
    focusRing.outset: -1
    implicitWidth: Math.max(44, content.implicitWidth)
    toolTip: symbol.length > 0 ? text : ""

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
        BodyText {
            id: label
            visible: button.symbol.length === 0
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            text: button.text
            font.weight: button.prominent ? Font.DemiBold : Font.Normal
            color: button.enabled ? button.tint : Theme.tertiaryLabel
            opacity: button.pressed ? 0.4 : 1
            Accessible.ignored: true
        }
    }
    background: Item {}
}
