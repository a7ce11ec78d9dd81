import QtQuick
import QtQuick.Controls
import Purslet

// One choice of a set of which exactly one holds (a language, a frequency): built on Qt's own
// radio button so that assistive technology reads a radio button, checked on the chosen one
// (Qt 6.4's bridge reports a control's built-in role and check state, not ones set on a plain
// button). `chosen` is the model's choice; a tap asks for it (`clicked`) and the model answers.
// The keys are those of every button.
RadioButton {
    id: control
    property bool chosen: false
    property Item arrowGroup: null
    property int arrowColumns: 1
    // With `rovingTab` the set is one Tab stop, on the member whose `tabStop` is set (the chosen
    // one), as with every button.
    property bool rovingTab: false
    property bool tabStop: true
    property Item tabGroup: arrowGroup
    property alias focusRing: ring
    readonly property bool otherMemberFocused: ButtonKeys.otherMemberFocused(control, control.Window.activeFocusItem)

    checked: chosen
    autoExclusive: false
    focusPolicy: !rovingTab || activeFocus || (tabStop && !otherMemberFocused) ? Qt.TabFocus : Qt.NoFocus
    hoverEnabled: true
    // The control's own role and state, said here too for where no bridge has set them yet.
    Accessible.role: Accessible.RadioButton
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.name: text
    Accessible.focusable: true
    // Each use draws its own look of the chosen state (a checkmark, a filled capsule).
    indicator: null

    // A tap does not change the choice by itself: the model's answer does.
    onToggled: checked = Qt.binding(() => control.chosen)

    Accessible.onPressAction: ButtonKeys.press(control)
    // A screen reader's "toggle" chooses too: left to Qt, it would set `checked` behind the
    // model's back.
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
