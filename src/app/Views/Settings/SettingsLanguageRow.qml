import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// A language choice: its name (and, for the system row, the language in force) with a
// checkmark in the accent colour when it is the current choice; read as a radio button, checked
// on the current one.
ChoiceButton {
    id: row
    property string title
    property string subtitle
    property bool isCurrent: false

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(44, layout.implicitHeight + 16)
    leftPadding: 16
    rightPadding: 16
    text: title
    focusRing.outset: -2
    focusRing.radius: 8
    chosen: isCurrent
    Accessible.name: subtitle.length > 0 ? title + ", " + subtitle : title
    Accessible.checkable: true
    Accessible.checked: isCurrent

    background: Rectangle { color: row.pressed ? Theme.fill : "transparent" }

    contentItem: RowLayout {
        id: layout
        spacing: 12
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            BodyText {
                objectName: "languageTitle"
                Layout.fillWidth: true
                text: row.title
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
            CaptionText {
                objectName: "languageSubtitle"
                visible: row.subtitle.length > 0
                Layout.fillWidth: true
                text: row.subtitle
                wrapMode: Text.Wrap
                font.pixelSize: Theme.captionSize
                Accessible.ignored: true
            }
        }
        Icon {
            objectName: "languageCheckmark"
            visible: row.isCurrent
            name: "checkmark"
            size: Theme.bodySize + 3
            font.weight: Font.DemiBold
            color: Theme.accent
        }
    }
}
