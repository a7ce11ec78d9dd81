import QtQuick
import Purslet

// An interface symbol drawn from the Material Design icon font, named as the screens name it.
// Decoration only: the control that shows it carries the name assistive technology reads.
BodyText {
    id: icon
    property string name
    property real size: Theme.bodySize + 3

    readonly property var glyphs: ({
        "list.bullet.rectangle": "\ue0ee",
        "chart.pie": "\ue6c4",
        "gearshape": "\ue8b8",
        "chevron.left": "\ue5cb",
        "chevron.right": "\ue5cc",
        "plus": "\ue145",
        "plus.circle": "\ue148",
        "trash": "\ue872",
        "tray": "\ue156",
        "tablecells": "\ue265",
        "arrow.down.doc": "\ue2c4",
        "arrow.up.doc": "\ue2c6",
        "checkmark": "\ue5ca",
        "calendar": "\ue935",
        "folder": "\ue2c8",
        "doc.on.doc": "\ue14d",
        "xmark": "\ue5cd",
        "square.and.arrow.up": "\ue80d",
        "pencil": "\ue3c9",
        "magnifyingglass": "\ue8b6",
        "tray.and.arrow.down": "\ue884",
        "arrow.uturn.backward": "\ue166",
        "line.3.horizontal": "\ue5d2",
        "repeat": "\ue040"
    })

    text: glyphs[name] !== undefined ? glyphs[name] : ""
    font.family: Theme.iconFontFamily
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
