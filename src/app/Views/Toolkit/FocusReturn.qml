import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Purslet

// Gives the keyboard focus back to where it was when `popup` opened, once it closes (a popup
// alone hands it to the window). Focus that came from the keyboard comes back the same way, so
// its ring shows again.
QtObject {
    id: memory
    property T.Popup popup
    property Item item: null
    property bool fromKeyboard: false

    readonly property Connections watcher: Connections {
        target: memory.popup
        function onAboutToShow() {
            const window = memory.popup.parent ? memory.popup.parent.Window.window : null
            const focused = window ? window.activeFocusItem : null
            // A popup opened from inside another keeps its own focus chain.
            memory.item = focused
            memory.fromKeyboard = focused !== null && focused.visualFocus === true
        }
        function onClosed() {
            const target = memory.item
            memory.item = null
            if (target && target.visible && target.enabled)
                target.forceActiveFocus(memory.fromKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason)
        }
    }
}
