import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Purslet

// An action sheet from the bottom: title, message, one destructive action and "Cancel".
// Either button closes it; so do Escape and a tap outside (as a cancel).
Popup {
    id: dialog
    property string title
    property string message
    property string actionText
    property string cancelText
    property string actionObjectName: "confirmActionButton"
    signal accepted()
    signal cancelled()

    parent: Overlay.overlay
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: 8
    width: parent ? parent.width - 16 : 374
    y: parent ? parent.height - height - 12 : 0
    padding: 0
    background: Item {}
    property bool acted: false
    onAboutToShow: acted = false
    onClosed: if (!acted) cancelled()

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }

    contentItem: ColumnLayout {
        spacing: 8
        Rectangle {
            Layout.fillWidth: true
            radius: 14
            color: Theme.material
            implicitHeight: inner.implicitHeight
            ColumnLayout {
                id: inner
                width: parent.width
                spacing: 0
                Text {
                    textFormat: Text.PlainText
                    objectName: "confirmationTitle"
                    Layout.fillWidth: true
                    Layout.topMargin: 14
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    text: dialog.title
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.footnoteSize
                    font.weight: Font.DemiBold
                    color: Theme.secondaryLabel
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "confirmationMessage"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.bottomMargin: 14
                    text: dialog.message
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.footnoteSize
                    color: Theme.secondaryLabel
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
                AbstractButton {
                    objectName: dialog.actionObjectName
                    Layout.fillWidth: true
                    implicitHeight: 56
                    text: dialog.actionText
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    onClicked: { dialog.acted = true; dialog.close(); dialog.accepted() }
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: parent.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.title3Size
                        color: Theme.destructive
                    }
                    background: Rectangle { color: parent.pressed ? Theme.fill : "transparent"; radius: 14 }
                }
            }
        }
        AbstractButton {
            objectName: "confirmCancelButton"
            Layout.fillWidth: true
            implicitHeight: 56
            text: dialog.cancelText
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: { dialog.acted = true; dialog.close(); dialog.cancelled() }
            contentItem: Text {
                textFormat: Text.PlainText
                text: parent.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: Theme.fontFamily
                font.pixelSize: Theme.title3Size
                font.weight: Font.DemiBold
                color: Theme.accent
            }
            background: Rectangle { radius: 14; color: parent.pressed ? Theme.fill : Theme.material }
        }
    }
}
