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

    // Between the toolbar buttons; a title too long for the room there is set smaller rather
    // than cut (a narrow window, a long translation).
    TitleText {
        id: inlineTitle
        objectName: "navigationTitle"
        visible: bar.inline
        anchors.centerIn: parent
        // Centred in the bar, clear of the wider button row on either side (its 16-point margin
        // and 8 points more), so it never touches a button.
        width: Math.max(0, Math.min(implicitWidth, parent.width - 2 * (Math.max(leadingSlot.width, trailingSlot.width) + 16 + 8)))
        horizontalAlignment: Text.AlignHCenter
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 11
        elide: Text.ElideRight
        text: bar.title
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
