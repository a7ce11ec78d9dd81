import QtQuick
import QtQuick.Controls.Basic
import Purslet

// An on/off switch in the system's look: a capsule track in the accent colour when on. Space,
// Enter or Return flip it from the keyboard as a tap does.
Switch {
    id: control
    focusPolicy: Qt.TabFocus
    Accessible.checkable: true
    Keys.onReturnPressed: (event) => flipFromKeyboard(event)
    Keys.onEnterPressed: (event) => flipFromKeyboard(event)
    function flipFromKeyboard(event) {
        event.accepted = true
        if (event.isAutoRepeat)
            return
        toggle()
        toggled()
    }
    FocusRing { target: control.indicator; shown: control.visualFocus; outset: 3; radius: 18 }
    padding: 0
    spacing: 0
    implicitWidth: 51
    implicitHeight: 31
    Accessible.role: Accessible.CheckBox
    Accessible.checked: checked

    indicator: Rectangle {
        implicitWidth: 51
        implicitHeight: 31
        x: control.width - width
        y: (control.height - height) / 2
        radius: height / 2
        color: control.checked ? Theme.accent : Theme.fill
        Behavior on color { ColorAnimation { duration: 150 } }
        Rectangle {
            width: 27
            height: 27
            radius: 13.5
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: "white"
            border.width: 0.5
            border.color: Qt.rgba(0, 0, 0, 0.06)
            Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        }
    }
    contentItem: Item {}
}
