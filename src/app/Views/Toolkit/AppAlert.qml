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
    anchors.centerIn: parent
    width: 270
    padding: 0
    onClosed: dismissed()

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.3) }

    background: Rectangle { radius: 14; color: Theme.material }

    contentItem: ColumnLayout {
        spacing: 0
        Text {
            textFormat: Text.PlainText
            objectName: "alertTitle"
            Layout.fillWidth: true
            Layout.topMargin: 19
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            text: alert.title
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.family: Theme.fontFamily
            font.pixelSize: Theme.headlineSize
            font.weight: Font.DemiBold
            color: Theme.label
        }
        Text {
            textFormat: Text.PlainText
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
            font.family: Theme.fontFamily
            font.pixelSize: Theme.footnoteSize
            color: Theme.label
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
        AbstractButton {
            objectName: "alertOKButton"
            Layout.fillWidth: true
            implicitHeight: 44
            text: alert.buttonText
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: alert.close()
            contentItem: Text {
                textFormat: Text.PlainText
                text: parent.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
                color: Theme.accent
            }
            background: Rectangle { color: parent.pressed ? Theme.fill : "transparent"; radius: 14 }
        }
    }
}
