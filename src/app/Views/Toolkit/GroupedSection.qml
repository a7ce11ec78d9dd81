import QtQuick
import QtQuick.Layouts
import Purslet

// One section of an inset grouped list or form: an optional header above a rounded group of
// rows. Rows go in as children; a hairline separates neighbours unless `separators` is off.
// Built on positioners: a layout whose first item is hidden (no header) did not lay out its rows.
Column {
    id: section
    property string header
    property bool separators: true
    property color groupColor: Theme.card
    default property alias rows: group.data
    readonly property var shownRows: {
        const shown = []
        for (let i = 0; i < group.visibleChildren.length; ++i) {
            const child = group.visibleChildren[i]
            if (child.height > 0)
                shown.push(child)
        }
        return shown
    }

    spacing: 6
    width: parent ? parent.width : implicitWidth
    Layout.fillWidth: true

    CaptionText {
        objectName: "sectionHeader"
        visible: section.header.length > 0
        x: 16
        width: section.width - 32
        text: section.header
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
    }

    Rectangle {
        width: section.width
        height: group.implicitHeight
        radius: 10
        color: section.groupColor
        clip: true

        Column {
            id: group
            width: parent.width
        }

        // Hairlines between the rows that show: a Repeater among the rows is an item too, but
        // of no height, and must not get a line of its own.
        Repeater {
            model: section.separators ? Math.max(0, section.shownRows.length - 1) : 0
            Rectangle {
                required property int index
                readonly property Item above: section.shownRows[index] || null
                x: 16
                y: above ? above.y + above.height - 0.5 : 0
                width: parent.width - 16
                height: 0.5
                color: Theme.separator
            }
        }
    }
}
