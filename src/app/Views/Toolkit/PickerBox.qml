import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// A drop-down choice in the theme's colours and text font, with the focus ring. (The style's
// own colours are light in either appearance, so a box in the dark one read as a white patch.)
ComboBox {
    id: control
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize
    // A long choice is cut in the box rather than widening the page past the window.
    Layout.minimumWidth: 0
    implicitContentWidthPolicy: ComboBox.ContentItemImplicitWidth

    palette.button: Theme.card
    palette.buttonText: Theme.label
    palette.text: Theme.label
    palette.base: Theme.card
    palette.window: Qt.rgba(Theme.material.r, Theme.material.g, Theme.material.b, 1)
    palette.windowText: Theme.label
    palette.light: Theme.fill
    palette.midlight: Theme.fill
    palette.mid: Theme.fill
    palette.dark: Theme.secondaryLabel
    palette.highlight: Theme.accent
    palette.highlightedText: "white"

    FocusRing { target: control; outset: 2 }
}
