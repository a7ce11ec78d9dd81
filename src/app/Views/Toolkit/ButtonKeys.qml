pragma Singleton
import QtQuick

// The keyboard behaviour every button of the interface shares, whatever control it is built on
// (a plain button, a tab, a radio choice): Enter and Return activate it once per press, and the
// arrow keys move the focus among the controls of its `arrowGroup`. A button carries the
// properties `arrowGroup`, `arrowColumns`, `rovingTab` and `tabGroup` for it.
QtObject {
    function activate(control, event) {
        event.accepted = true
        if (!control.enabled || event.isAutoRepeat)
            return
        if (control.checkable) {
            control.toggle()
            control.toggled()
        }
        control.clicked()
    }

    // A screen reader's "press" (its activate command): what a tap does. Qt 6.4 does not pass
    // the action on to a button by itself.
    function press(control) {
        if (!control.enabled)
            return
        if (control.checkable) {
            control.toggle()
            control.toggled()
        }
        control.clicked()
    }

    function within(control, item) {
        for (let p = item; p; p = p.parent)
            if (p === control.arrowGroup)
                return true
        return false
    }

    // The group's controls that can take the focus, in the order they are laid out.
    function groupMembers(control) {
        const group = control.arrowGroup
        const members = []
        const visit = (item) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (!child.visible)
                    continue
                if (child.arrowGroup === group && child.enabled)
                    members.push(child)
                else
                    visit(child)
            }
        }
        if (group)
            visit(group)
        return members
    }

    // Moves the focus |steps| controls on in the group; at its edge the focus stays. A roving
    // group's members are not all in the Tab chain, so the group is walked instead of the chain.
    function moveFocus(control, steps) {
        if (!control.arrowGroup || steps === 0)
            return false
        let target = null
        if (control.rovingTab) {
            const members = groupMembers(control)
            const at = members.indexOf(control)
            if (at >= 0 && at + steps >= 0 && at + steps < members.length)
                target = members[at + steps]
        } else {
            target = control
            for (let i = 0; i < Math.abs(steps) && target; ++i) {
                target = target.nextItemInFocusChain(steps > 0)
                if (target && !within(control, target))
                    target = null
            }
        }
        if (target)
            target.forceActiveFocus(steps > 0 ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        return true
    }

    // Whether another member of |control|'s Tab group holds the focus (a roving group then
    // leaves |control| out of the Tab chain).
    function otherMemberFocused(control, focused) {
        return focused !== null && focused !== control && control.tabGroup !== null
               && focused.tabGroup !== undefined && focused.tabGroup === control.tabGroup
    }
}
