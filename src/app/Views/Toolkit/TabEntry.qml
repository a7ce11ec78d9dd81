import QtQuick
import QtQuick.Controls
import Purslet

// A section's entry in the tab bar or the sidebar. Built on Qt's own tab button so that
// assistive technology reads it as a tab with its own checked and selected state: Qt 6.4's
// bridge reports a control's built-in role, not one set on a plain button. The keys are those of
// every button (Enter, Space, the arrows along the bar); `current` is the shown section.
TabButton {
    id: control
    property bool current: false
    property Item arrowGroup: null
    property int arrowColumns: 1
    property bool rovingTab: false
    property Item tabGroup: arrowGroup
    property alias focusRing: ring

    // The shown section is the checked one; a tap only asks for it (`clicked`), the section
    // follows from the model.
    checkable: true
    checked: current
    autoExclusive: false
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    padding: 0
    // The control's own role, said here too for where no bridge has set it yet.
    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.selected: current
    Accessible.focusable: true

    // Taps and keys never leave the tab unchecked while it is the shown section.
    onToggled: checked = Qt.binding(() => control.current)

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

    FocusRing { id: ring; target: control }
}
