import QtQuick
import QtQuick.Layouts
import Purslet

// A card: content with 16 points of padding on a rounded rectangle (radius 16) in the card
// colour, stretched to the full width, content aligned to the leading edge.
Rectangle {
    id: card
    default property alias content: inner.data
    property alias spacing: inner.spacing

    Layout.fillWidth: true
    implicitHeight: inner.implicitHeight + 32
    radius: 16
    color: Theme.card

    ColumnLayout {
        id: inner
        x: 16
        y: 16
        width: card.width - 32
        spacing: 0
    }
}
