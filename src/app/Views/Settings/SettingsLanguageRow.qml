import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// A language choice: its name (and, for the system row, the language in force) with a
// checkmark in the accent colour when it is the current choice.
AbstractButton {
    id: row
    property string title
    property string subtitle
    property bool isCurrent: false

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(44, layout.implicitHeight + 16)
    leftPadding: 16
    rightPadding: 16
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.checked: isCurrent

    background: Rectangle { color: row.pressed ? Theme.fill : "transparent" }

    contentItem: RowLayout {
        id: layout
        spacing: 12
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                objectName: "languageTitle"
                Layout.fillWidth: true
                text: row.title
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                color: Theme.label
            }
            Text {
                textFormat: Text.PlainText
                objectName: "languageSubtitle"
                visible: row.subtitle.length > 0
                Layout.fillWidth: true
                text: row.subtitle
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryLabel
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
