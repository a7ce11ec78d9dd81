import QtQuick
import Purslet

// The import screen in a sheet, for a CSV file dropped on the window, opened from the file
// manager or handed over by a later launch. Its screen is made afresh for each file and let go
// when the sheet closes.
Sheet {
    id: sheet
    objectName: "rootImportSheet"
    required property AppEnvironment environment
    onClosed: contentLoader.active = false

    // Opens the sheet on the file at `location`.
    function show(location) {
        open()
        contentLoader.active = true
        contentLoader.item.viewModel.openFile(location)
    }

    Loader {
        id: contentLoader
        anchors.fill: parent
        active: false
        sourceComponent: ImportView {
            environment: sheet.environment
            onDismissed: sheet.close()
        }
    }
}
