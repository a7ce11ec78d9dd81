import QtQuick
import Purslet

// The window's content: the root screen, rebuilt from scratch whenever the language choice
// changes, so every text is looked up again and all screen state starts afresh.
Item {
    id: content
    required property AppEnvironment environment
    readonly property Item rootView: rootLoader.item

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
