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
    readonly property bool otherMemberFocused: {
        const focused = control.Window.activeFocusItem
        return focused !== null && focused !== control && tabGroup !== null
               && focused.tabGroup !== undefined && focused.tabGroup === tabGroup
    }

    focusPolicy: !rovingTab || activeFocus || (tabStop && !otherMemberFocused) ? Qt.TabFocus : Qt.NoFocus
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

    // The group's controls that can take the focus, in the order they are laid out.
    function groupMembers() {
        const members = []
        const visit = (item) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (!child.visible)
                    continue
                if (child.arrowGroup === arrowGroup && child.enabled)
                    members.push(child)
                else
                    visit(child)
            }
        }
        visit(arrowGroup)
        return members
    }

    // Moves the focus |steps| controls on in the group; at its edge the focus stays. A roving
    // group's members are not all in the Tab chain, so the group is walked instead of the chain.
    function moveFocus(steps) {
        if (!arrowGroup || steps === 0)
            return false
        let target = null
        if (rovingTab) {
            const members = groupMembers()
            const at = members.indexOf(control)
            if (at >= 0 && at + steps >= 0 && at + steps < members.length)
                target = members[at + steps]
        } else {
            target = control
            for (let i = 0; i < Math.abs(steps) && target; ++i) {
                target = target.nextItemInFocusChain(steps > 0)
                if (target && !within(target))
                    target = null
            }
        }
        if (target)
            target.forceActiveFocus(steps > 0 ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        return true
    }

    FocusRing { id: ring; target: control }
}
