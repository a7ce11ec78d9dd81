import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Purslet

// A tappable row of a grouped list: leading symbol, title, optional subtitle and trailing
// value. Screens build richer rows from the same pieces.
AbstractButton {
    id: row
    property string symbol
    property color symbolColor: Theme.accent
    property string title
    property string subtitle
    property string value
    property color titleColor: Theme.label
    property color valueColor: Theme.secondaryLabel
    property bool chevron: false
    property bool tappable: true

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(44, layout.implicitHeight + topPadding + bottomPadding)
    text: title
    Accessible.role: Accessible.Button
    Accessible.name: title
    focusPolicy: Qt.NoFocus
    enabled: true

    background: Rectangle { color: row.pressed && row.tappable ? Theme.fill : "transparent" }

    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8

    contentItem: RowLayout {
        id: layout
        spacing: 12
        Icon {
            visible: row.symbol.length > 0
            name: row.symbol
            color: row.symbolColor
            size: 22
            Layout.preferredWidth: 26
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: row.title
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                color: row.titleColor
            }
            Text {
                textFormat: Text.PlainText
                visible: row.subtitle.length > 0
                Layout.fillWidth: true
                text: row.subtitle
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryLabel
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: row.value.length > 0
            text: row.value
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            color: row.valueColor
        }
        Icon {
            visible: row.chevron
            name: "chevron.right"
            size: Theme.footnoteSize + 3
            font.weight: Font.DemiBold
            color: Theme.tertiaryLabel
        }
    }
}
