import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Purslet

// A tappable row of a grouped list: leading symbol, title, optional subtitle and trailing
// value. A long title wraps onto further lines rather than being cut. Screens build richer rows
// from the same pieces. A category's row sets `emoji` instead of a symbol: it stands in the same
// leading place, so the titles of a list mixing both start at one edge.
TapButton {
    id: row
    property string symbol
    property string emoji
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
    enabled: true
    // Rows sit in a clipped rounded group: the ring is drawn inside the row.
    focusRing.outset: -2
    focusRing.radius: 8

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
        CategorySymbol {
            visible: row.symbol.length === 0 && row.emoji.length > 0
            text: row.emoji
            pixelSize: Theme.bodySize + 2
            color: Theme.label
            Layout.preferredWidth: 26
            Layout.preferredHeight: 26
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            BodyText {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: row.title
                wrapMode: Text.Wrap
                color: row.titleColor
                Accessible.ignored: true
            }
            CaptionText {
                visible: row.subtitle.length > 0
                Layout.fillWidth: true
                text: row.subtitle
                wrapMode: Text.Wrap
                font.pixelSize: Theme.captionSize
                Accessible.ignored: true
            }
        }
        BodyText {
            visible: row.value.length > 0
            text: row.value
            color: row.valueColor
            Accessible.ignored: true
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
