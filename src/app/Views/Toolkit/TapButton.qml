import QtQuick
import QtQuick.Controls
import Purslet

// A button of the interface: reached with Tab, activated by a tap, Space, Enter or Return (one
// activation per key press; a held key does not repeat), outlined by the focus ring, and named for
// assistive technology by its text. An icon-only button sets `toolTip`, shown on hover or focus
// after the platform's delay. Inside a list or a grid, `arrowGroup` lets the arrow keys move the
// focus among the group's controls (`arrowColumns` per row; 1 is a vertical list).
AbstractButton {
    id: control
    property string toolTip
    property Item arrowGroup: null
    property int arrowColumns: 1
    property alias focusRing: ring

    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.focusable: true

    ToolTip.visible: toolTip.length > 0 && (hovered || visualFocus) && enabled
    ToolTip.text: toolTip
    // The wake-up delay of Qt's desktop tooltips.
    ToolTip.delay: 700

    Keys.onReturnPressed: (event) => activateFromKeyboard(event)
    Keys.onEnterPressed: (event) => activateFromKeyboard(event)
    Keys.onLeftPressed: (event) => { event.accepted = arrowColumns > 1 && moveFocus(-1) }
    Keys.onRightPressed: (event) => { event.accepted = arrowColumns > 1 && moveFocus(1) }
    Keys.onUpPressed: (event) => { event.accepted = moveFocus(-arrowColumns) }
    Keys.onDownPressed: (event) => { event.accepted = moveFocus(arrowColumns) }

    function activateFromKeyboard(event) {
        event.accepted = true
        if (!enabled || event.isAutoRepeat)
            return
        if (checkable) {
            toggle()
            toggled()
        }
        clicked()
    }

    function within(item) {
        for (let p = item; p; p = p.parent)
            if (p === arrowGroup)
                return true
        return false
    }

    // Moves the focus |steps| controls on in the group; at its edge the focus stays.
    function moveFocus(steps) {
        if (!arrowGroup || steps === 0)
            return false
        let item = control
        for (let i = 0; i < Math.abs(steps); ++i) {
            item = item.nextItemInFocusChain(steps > 0)
            if (!item || !within(item))
                return true
        }
        item.forceActiveFocus(steps > 0 ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        return true
    }

    FocusRing { id: ring; target: control }
}
