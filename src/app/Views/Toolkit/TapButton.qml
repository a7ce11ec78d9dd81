import QtQuick
import QtQuick.Controls
import Purslet

// A button of the interface: reached with Tab, activated by a tap, Space, Enter or Return (one
// activation per key press; a held key does not repeat), outlined by the focus ring, and named for
// assistive technology by its text. An icon-only button sets `toolTip`, shown on hover or focus
// after the platform's delay. Inside a list or a grid, `arrowGroup` lets the arrow keys move the
// focus among the group's controls (`arrowColumns` per row; 1 is a vertical list). With
// `rovingTab` the group is one Tab stop: Tab enters it on the member whose `tabStop` is set (the
// chosen one), leaves it from whichever member has the focus, and the arrows move inside.
AbstractButton {
    id: control
    property string toolTip
    property Item arrowGroup: null
    property int arrowColumns: 1
    property alias focusRing: ring
    property bool rovingTab: false
    property bool tabStop: true
    // The group of the one Tab stop (the arrow group unless the owner moves the focus itself).
    property Item tabGroup: arrowGroup
    readonly property bool otherMemberFocused: ButtonKeys.otherMemberFocused(control, control.Window.activeFocusItem)

    focusPolicy: !rovingTab || activeFocus || (tabStop && !otherMemberFocused) ? Qt.TabFocus : Qt.NoFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.focusable: true

    ToolTip.visible: toolTip.length > 0 && (hovered || visualFocus) && enabled
    ToolTip.text: toolTip
    // The wake-up delay of Qt's desktop tooltips.
    ToolTip.delay: 700

    Accessible.onPressAction: ButtonKeys.press(control)
    Keys.onReturnPressed: (event) => ButtonKeys.activate(control, event)
    Keys.onEnterPressed: (event) => ButtonKeys.activate(control, event)
    Keys.onLeftPressed: (event) => { event.accepted = arrowColumns > 1 && moveFocus(-1) }
    Keys.onRightPressed: (event) => { event.accepted = arrowColumns > 1 && moveFocus(1) }
    Keys.onUpPressed: (event) => { event.accepted = moveFocus(-arrowColumns) }
    Keys.onDownPressed: (event) => { event.accepted = moveFocus(arrowColumns) }

    function activateFromKeyboard(event) { ButtonKeys.activate(control, event) }
    function groupMembers() { return ButtonKeys.groupMembers(control) }
    function moveFocus(steps) { return ButtonKeys.moveFocus(control, steps) }

    FocusRing { id: ring; target: control }
}
