import QtQuick
import Purslet

// The add/edit form as a panel beside the month list in a wide window (a sheet elsewhere). The
// form is made the first time the panel opens and then kept: each opening starts it afresh
// (`begin`) instead of building it again. Opening moves the focus into the panel; closing it,
// however it closes (Cancel, Save, Escape), gives the focus back to what had it, with its ring
// when it came from the keyboard.
FocusScope {
    id: panel
    required property AppEnvironment environment
    readonly property bool shown: visible
    readonly property Item form: formLoader.item
    // Closed: the presenter clears its flag.
    signal closed()

    visible: false
    property Item returnTo: null
    property bool returnWithRing: false

    // Shows the form for the expense `id` (0: a new one proposed on `defaultDate`), or for
    // occurrences of the rule `ruleId` from the one on `occurrenceDate` as far as `scope` says.
    function open(id, expenseDate, defaultDate, ruleId, occurrenceDate, scope) {
        if (!visible) {
            const window = panel.Window.window
            const focused = window ? window.activeFocusItem : null
            returnTo = focused
            returnWithRing = focused !== null && focused.visualFocus === true
        }
        formLoader.make()
        formLoader.item.viewModel.begin(id, expenseDate, defaultDate, ruleId || 0, occurrenceDate || 0, scope || 0)
        visible = true
        panel.forceActiveFocus(Qt.OtherFocusReason)
    }

    function close() {
        if (!visible)
            return
        visible = false
        const target = returnTo
        returnTo = null
        if (target && target.visible && target.enabled)
            target.forceActiveFocus(returnWithRing ? Qt.TabFocusReason : Qt.OtherFocusReason)
        panel.closed()
    }

    Keys.onEscapePressed: (event) => {
        event.accepted = true
        if (form)
            form.viewModel.cancel()
    }

    Accessible.role: Accessible.Pane
    Accessible.name: form ? form.viewModel.title : ""

    Rectangle {
        anchors.fill: parent
        color: Theme.background
        Rectangle { width: 0.5; height: parent.height; color: Theme.separator }
    }

    Loader {
        id: formLoader
        objectName: "addExpensePanelForm"
        anchors.fill: parent
        focus: true
        // Named by its file: the window's first frame does not compile the form.
        function make() {
            if (!item)
                setSource(Qt.resolvedUrl("AddExpenseView.qml"), { environment: panel.environment, focus: true })
        }
    }
    Connections {
        target: formLoader.item
        function onDismissRequested() { panel.close() }
    }
}
