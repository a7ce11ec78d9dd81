import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Purslet

// A centred alert with a title, a message and one "OK" button. `dismissed` fires however
// the alert was closed.
Popup {
    id: alert
    property string title
    property string message
    property string buttonText: "OK"
    signal dismissed()

    parent: Overlay.overlay
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape
    // The alert takes the keyboard focus while it shows (Enter or Space on "OK", Escape closes)
    // and gives it back when it closes.
    focus: true
    anchors.centerIn: parent
    width: 270
    padding: 0
    onClosed: dismissed()

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.3) }

    FocusReturn { popup: alert }

    background: Rectangle { radius: 14; color: Qt.rgba(Theme.material.r, Theme.material.g, Theme.material.b, 1) }

    contentItem: ColumnLayout {
        // Read out by its title when it opens.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: alert.title
        Accessible.description: alert.message
        spacing: 0
        TitleText {
            objectName: "alertTitle"
            Layout.fillWidth: true
            Layout.topMargin: 19
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            text: alert.title
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        BodyText {
            objectName: "alertMessage"
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 19
            visible: alert.message.length > 0
            text: alert.message
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.footnoteSize
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
        TapButton {
            id: okButton
            objectName: "alertOKButton"
            Layout.fillWidth: true
            implicitHeight: 44
            text: alert.buttonText
            focus: true
            focusRing.outset: -2
            onClicked: alert.close()
            contentItem: BodyText {
                text: okButton.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.weight: Font.DemiBold
                color: Theme.accent
                Accessible.ignored: true
            }
            background: Rectangle { color: parent.pressed ? Theme.fill : "transparent"; radius: 14 }
        }
    }
}
