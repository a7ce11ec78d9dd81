import QtQuick
import QtQuick.Layouts
import Purslet

// A screen's navigation bar: toolbar buttons in a top row and the title, large (tab screens)
// or inline (sheets).
Item {
    id: bar
    property string title
    property bool inline: false
    property alias leading: leadingSlot.data
    property alias trailing: trailingSlot.data
    property color backgroundColor: Theme.background

    implicitHeight: inline ? 56 : 44 + largeTitle.implicitHeight + 8
    width: parent ? parent.width : 0

    Rectangle { anchors.fill: parent; color: bar.backgroundColor }

    Row {
        id: leadingSlot
        anchors.left: parent.left
        anchors.leftMargin: 16
        y: bar.inline ? (bar.height - height) / 2 : (44 - height) / 2
        spacing: 16
    }

    Row {
        id: trailingSlot
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: bar.inline ? (bar.height - height) / 2 : (44 - height) / 2
        spacing: 16
    }

    // Between the toolbar buttons, centred in the bar, set a little smaller where that keeps it
    // on one line there. A longer title (a long translation, a narrow sheet) takes the whole room
    // between the two button rows, off centre, and wraps to a second line rather than being cut;
    // only where two lines are still too few is it set smaller again.
    readonly property real centredRoom: Math.max(0, width - 2 * (Math.max(leadingSlot.width, trailingSlot.width) + 16 + 8))
    readonly property real titleLeft: leadingSlot.width > 0 ? leadingSlot.x + leadingSlot.width + 8 : 16
    readonly property real titleRight: trailingSlot.width > 0 ? trailingSlot.x - 8 : width - 16
    readonly property real titleNaturalWidth: Math.ceil(naturalWidth.advanceWidth) + 1
    readonly property bool titleCentred: titleNaturalWidth * (Theme.headlineSize - 2) / Theme.headlineSize <= centredRoom
    TitleText {
        id: inlineTitle
        objectName: bar.inline ? "navigationTitle" : ""
        visible: bar.inline
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(bar.titleNaturalWidth, bar.titleCentred ? bar.centredRoom : bar.titleRight - bar.titleLeft))
        x: bar.titleCentred ? (bar.width - width) / 2
                            : Math.max(bar.titleLeft, Math.min((bar.width - width) / 2, bar.titleRight - width))
        // Two lines of the title's size fill the inline bar.
        height: bar.height - 8
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: bar.titleCentred ? Text.NoWrap : Text.Wrap
        // Fitted only once it has its room: a text fitted while its width is still 0 (before the
        // bar is laid out) tries every smaller size down to the least, each a font of its own
        // to load, and a large title's bar never shows this one at all.
        fontSizeMode: bar.inline && width > 0 ? Text.Fit : Text.FixedSize
        minimumPixelSize: 11
        elide: Text.ElideRight
        text: bar.inline ? bar.title : ""
        // The title's width on one line at its full size.
        TextMetrics { id: naturalWidth; font.family: inlineTitle.font.family; font.pixelSize: Theme.headlineSize; font.weight: inlineTitle.font.weight; text: bar.inline ? bar.title : "" }
    }

    // A long title wraps rather than being cut (a narrow window, a long translation).
    TitleText {
        id: largeTitle
        objectName: bar.inline ? "" : "navigationTitle"
        visible: !bar.inline
        x: 16
        y: 44
        width: parent.width - 32
        wrapMode: Text.Wrap
        text: bar.title
        font.pixelSize: Theme.largeTitleSize
        font.weight: Font.Bold
    }
}
