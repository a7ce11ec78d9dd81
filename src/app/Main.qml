import QtQuick
import QtQuick.Window
import Purslet

// The one window, phone-sized by default and resizable.
Window {
    id: window
    required property AppEnvironment environment

    width: 390
    height: 844
    minimumWidth: 320
    minimumHeight: 480
    visible: true
    title: "Purslet"
    color: Theme.background

    AppContent {
        anchors.fill: parent
        environment: window.environment
    }
}
