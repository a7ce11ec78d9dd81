import QtQuick
import QtQuick.Controls
import Purslet

// Something that is on or off by itself (a weekday of a rule, a row to import): built on Qt's own
// check box so that assistive technology reads a check box with its checked state (Qt 6.4's
// bridge reports a control's built-in role and check state, not ones set on a plain button).
// `marked` is the model's state; a tap, Space or a screen reader's press asks for the other one
// (`clicked`) and the model answers. Each use draws its own look; the keys are those of every
// button.
CheckBox {
    id: control
    property bool marked: false
    property Item arrowGroup: null
    property int arrowColumns: 1
    property bool rovingTab: false
    property Item tabGroup: arrowGroup
    property alias focusRing: ring

    checked: marked
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    padding: 0
    spacing: 0
    // The control's own role and state, said here too for where no bridge has set them yet.
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.name: text
    Accessible.focusable: true
    indicator: null

    // A tap does not change the state by itself: the model's answer does.
    onToggled: checked = Qt.binding(() => control.marked)

    Accessible.onPressAction: ButtonKeys.press(control)
    // A screen reader's "toggle" asks the model too: left to Qt, it would set `checked` behind
    // the model's back.
    Accessible.onToggleAction: ButtonKeys.press(control)
    Keys.onReturnPressed: (event) => ButtonKeys.activate(control, event)
    Keys.onEnterPressed: (event) => ButtonKeys.activate(control, event)
    Keys.onLeftPressed: (event) => { event.accepted = arrowColumns > 1 && ButtonKeys.moveFocus(control, -1) }
    Keys.onRightPressed: (event) => { event.accepted = arrowColumns > 1 && ButtonKeys.moveFocus(control, 1) }
    Keys.onUpPressed: (event) => { event.accepted = ButtonKeys.moveFocus(control, -arrowColumns) }
    Keys.onDownPressed: (event) => { event.accepted = ButtonKeys.moveFocus(control, arrowColumns) }

    function groupMembers() { return ButtonKeys.groupMembers(control) }
    function moveFocus(steps) { return ButtonKeys.moveFocus(control, steps) }

    FocusRing { id: ring; target: control }
}
