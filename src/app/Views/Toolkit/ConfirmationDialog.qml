import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Purslet

// An action sheet from the bottom: title, message, one destructive action and "Cancel".
// Either button closes it; so do Escape and a tap outside (as a cancel). In a window wider than
// a phone it keeps phone width, centred. It takes the keyboard focus on "Cancel" while it shows.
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
    focus: true
    readonly property real parentWidth: parent ? parent.width : Theme.phoneWidth
    width: parentWidth > Theme.phoneWidth ? Theme.dialogWidth - 16 : parentWidth - 16
    x: Math.round((parentWidth - width) / 2)
    y: parent ? parent.height - height - 12 : 0
    padding: 0
    background: Item {}
    property bool acted: false
    onAboutToShow: acted = false
    onClosed: if (!acted) cancelled()

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }

    FocusReturn { popup: dialog }

    contentItem: ColumnLayout {
        // Read out by its title when it opens.
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title
        Accessible.description: dialog.message
        spacing: 8
        Rectangle {
            Layout.fillWidth: true
            radius: 14
            color: Qt.rgba(Theme.material.r, Theme.material.g, Theme.material.b, 1)
            implicitHeight: inner.implicitHeight
            ColumnLayout {
                id: inner
                width: parent.width
                spacing: 0
                CaptionText {
                    objectName: "confirmationTitle"
                    Layout.fillWidth: true
                    Layout.topMargin: 14
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    text: dialog.title
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                }
                CaptionText {
                    objectName: "confirmationMessage"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.bottomMargin: 14
                    text: dialog.message
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
                TapButton {
                    id: actionButton
                    objectName: dialog.actionObjectName
                    Layout.fillWidth: true
                    implicitHeight: 56
                    text: dialog.actionText
                    focusRing.outset: -2
                    onClicked: { dialog.acted = true; dialog.close(); dialog.accepted() }
                    contentItem: BodyText {
                        text: actionButton.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.title3Size
                        color: Theme.destructive
                        Accessible.ignored: true
                    }
                    background: Rectangle { color: parent.pressed ? Theme.fill : "transparent"; radius: 14 }
                }
            }
        }
        TapButton {
            id: cancelButton
            objectName: "confirmCancelButton"
            Layout.fillWidth: true
            implicitHeight: 56
            text: dialog.cancelText
            // Enter on a dialog that just opened cancels; deleting takes a deliberate choice.
            focus: true
            onClicked: { dialog.acted = true; dialog.close(); dialog.cancelled() }
            contentItem: BodyText {
                text: cancelButton.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: Theme.title3Size
                font.weight: Font.DemiBold
                color: Theme.accent
                Accessible.ignored: true
            }
            background: Rectangle { radius: 14; color: parent.pressed ? Theme.fill : Qt.rgba(Theme.material.r, Theme.material.g, Theme.material.b, 1) }
        }
    }
}
