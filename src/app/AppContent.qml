import QtQuick
import QtQuick.Window
import Purslet

// The window's content: the root screen, rebuilt from scratch whenever the language choice
// changes, so every text is looked up again and all screen state starts afresh.
Item {
    id: content
    required property AppEnvironment environment
    readonly property Item rootView: rootLoader.item
    // What Quit and Close window do: end the app, close its window. Tests put a recorder here.
    property var windowActions: ({
        quit: function() { Qt.quit() },
        close: function() { if (content.Window.window) content.Window.window.close() }
    })

    Loader {
        id: rootLoader
        objectName: "rootLoader"
        anchors.fill: parent
        sourceComponent: rootComponent
    }

    Component {
        id: rootComponent
        RootView {
            environment: content.environment
            onQuitRequested: content.windowActions.quit()
            onCloseRequested: content.windowActions.close()
        }
    }

    Connections {
        target: content.environment.language
        // Rebuilt after the tap that changed the language has finished.
        function onSelectionChanged() { Qt.callLater(content.rebuild) }
    }

    function rebuild() {
        rootLoader.sourceComponent = null
        rootLoader.sourceComponent = rootComponent
    }
}
