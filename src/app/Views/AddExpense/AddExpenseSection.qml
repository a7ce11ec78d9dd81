import QtQuick
import Purslet

// One section of the add-expense form: an optional header above a rounded group of rows, with
// hairlines between neighbours. Built on positioners only, so rows of any height settle at once.
Column {
    id: section
    property string header
    property bool separators: true
    default property alias rows: group.data

    spacing: 6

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
        height: group.height
        radius: 10
        color: Theme.card
        clip: true

        Column {
            id: group
            width: parent.width
        }

        Repeater {
            model: section.separators ? Math.max(0, group.visibleChildren.length - 1) : 0
            Rectangle {
                required property int index
                readonly property Item above: group.visibleChildren[index]
                x: 16
                y: above ? above.y + above.height - 0.5 : 0
                width: parent.width - 16
                height: 0.5
                color: Theme.separator
            }
        }
    }
}
