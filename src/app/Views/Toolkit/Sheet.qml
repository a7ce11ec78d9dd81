import QtQuick
import QtQuick.Controls
import Purslet

// A modal sheet that slides up from the bottom and leaves a strip of the screen behind it
// visible. It closes with Escape, a tap on the dimmed strip or a downward drag of its grabber;
// `closed` fires however it was closed, so the presenter can clear its flag.
Popup {
    id: sheet
    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: 0
    y: parent ? 40 : 0
    width: parent ? parent.width : 390
    height: parent ? parent.height - 40 : 800
    padding: 0
    property color sheetColor: Theme.background

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }

    background: Rectangle {
        color: sheet.sheetColor
        radius: 12
        // Square the bottom corners.
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 12; color: parent.color }
        Rectangle {
            objectName: "sheetGrabber"
            width: 36; height: 5; radius: 2.5
            color: Theme.tertiaryLabel
            anchors.horizontalCenter: parent.horizontalCenter
            y: 6
        }
        DragHandler {
            target: null
            yAxis.enabled: true
            xAxis.enabled: false
            onActiveChanged: if (!active && centroid.scenePosition.y - centroid.scenePressPosition.y > 120) sheet.close()
        }
    }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 800; to: 40; duration: 280; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 800; duration: 220; easing.type: Easing.InCubic }
    }
}
