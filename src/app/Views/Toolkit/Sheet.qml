import QtQuick
import QtQuick.Controls
import Purslet

// A modal sheet. At phone width it slides up from the bottom and leaves a strip of the screen
// behind it visible; in a wider window it is a centred dialog of phone width over the dimmed
// window. It closes with Escape, a tap on the dimmed area or a downward drag of its grabber;
// `closed` fires however it was closed, so the presenter can clear its flag. It is a focus scope:
// it takes the keyboard focus when it opens (Tab stays inside) and gives it back when it closes.
Popup {
    id: sheet
    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    readonly property real parentWidth: parent ? parent.width : Theme.phoneWidth
    readonly property real parentHeight: parent ? parent.height : 844
    readonly property bool asDialog: parentWidth > Theme.phoneWidth
    readonly property real restingY: asDialog ? Math.max(16, (parentHeight - height) / 2) : 40
    x: asDialog ? Math.round((parentWidth - width) / 2) : 0
    y: restingY
    width: asDialog ? Theme.dialogWidth : parentWidth
    height: asDialog ? Math.min(parentHeight - 32, Theme.dialogHeight) : parentHeight - 40
    padding: 0
    property color sheetColor: Theme.background
    // What assistive technology names the sheet by (its title).
    property string title

    contentItem: Item {
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.title
    }

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }

    FocusReturn { popup: sheet }

    background: Rectangle {
        color: sheet.sheetColor
        radius: 12
        // A dialog's edge stays visible over the dimmed window in the dark appearance too.
        border.width: sheet.asDialog ? 0.5 : 0
        border.color: Theme.separator
        // A sheet squares its bottom corners; a dialog keeps all four round.
        Rectangle {
            visible: !sheet.asDialog
            anchors.bottom: parent.bottom
            width: parent.width
            height: 12
            color: parent.color
        }
        Rectangle {
            objectName: "sheetGrabber"
            visible: !sheet.asDialog
            width: 36; height: 5; radius: 2.5
            color: Theme.tertiaryLabel
            anchors.horizontalCenter: parent.horizontalCenter
            y: 6
        }
        DragHandler {
            enabled: !sheet.asDialog
            target: null
            yAxis.enabled: true
            xAxis.enabled: false
            onActiveChanged: if (!active && centroid.scenePosition.y - centroid.scenePressPosition.y > 120) sheet.close()
        }
    }

    enter: Transition {
        NumberAnimation {
            property: "y"
            from: sheet.asDialog ? sheet.restingY + 24 : sheet.parentHeight
            to: sheet.restingY
            duration: 280
            easing.type: Easing.OutCubic
        }
        NumberAnimation { property: "opacity"; from: sheet.asDialog ? 0 : 1; to: 1; duration: 200 }
    }
    exit: Transition {
        NumberAnimation {
            property: "y"
            to: sheet.asDialog ? sheet.restingY + 24 : sheet.parentHeight
            duration: 220
            easing.type: Easing.InCubic
        }
        NumberAnimation { property: "opacity"; to: sheet.asDialog ? 0 : 1; duration: 200 }
    }
}
