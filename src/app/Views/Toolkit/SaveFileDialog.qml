import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Purslet

// Asks where to save a file: the desktop's own save dialog where the platform theme gives one,
// else Qt Quick's, which gets a title, a "Save" button, Enter to accept and the theme's colours.
// A location that holds something already is replaced only after "Replace" in our own question,
// asked once: the dialog itself is told not to ask. `chosen` gives the location to write to.
Item {
    id: saver
    property string title
    property string suggestedName
    property url folder
    property var nameFilters: []
    // Tests set this to answer in place of the dialog: it takes the suggested file URL and
    // returns the chosen location (empty: cancelled). The replace question is still asked.
    property var chooseLocation: null
    readonly property alias dialog: fileDialog
    readonly property alias replaceQuestion: replaceDialog
    signal chosen(url location)
    signal cancelled()

    property url pending
    property Item adaptedField: null

    function open() {
        const suggested = saver.folder.toString() + "/" + encodeURIComponent(saver.suggestedName)
        if (saver.chooseLocation) {
            const picked = saver.chooseLocation(suggested)
            if (picked)
                saver.check(picked)
            else
                saver.cancelled()
            return
        }
        fileDialog.currentFolder = saver.folder
        fileDialog.selectedFile = suggested
        fileDialog.open()
        adaptTimer.tries = 0
        adaptTimer.start()
    }

    function check(location) {
        if (!FileChecks.exists(location)) {
            saver.chosen(location)
            return
        }
        saver.pending = location
        replaceDialog.title = L10n.t("“%@” already exists. Replace it?").replace("%@", FileChecks.fileName(location))
        replaceDialog.open()
    }

    FileDialog {
        id: fileDialog
        objectName: "saveFileDialog"
        title: saver.title
        fileMode: FileDialog.SaveFile
        options: FileDialog.DontConfirmOverwrite
        acceptLabel: L10n.t("Save")
        rejectLabel: L10n.t("Cancel")
        nameFilters: saver.nameFilters
        onAccepted: saver.check(selectedFile)
        onRejected: saver.cancelled()
    }

    // Qt Quick's own dialog (no platform dialog): Enter in the name field saves, as in every
    // desktop dialog, its own labels speak the interface language and it takes the theme's
    // colours. The native dialogs do all that themselves.
    // The dialog's items exist once it has shown: looked for over the next few turns.
    Timer {
        id: adaptTimer
        property int tries: 0
        interval: 10
        repeat: true
        onTriggered: {
            tries += 1
            if (saver.adaptQuickDialog() || tries > 20)
                stop()
        }
    }

    function adaptQuickDialog() {
        const window = saver.Window.window
        const field = window ? saver.findItem(window.contentItem, (item) => item.objectName === "fileNameTextField") : null
        if (!field || !field.visible)
            return false
        let panel = field
        while (panel.parent && panel.parent.parent && panel.parent !== window.contentItem
               && panel.parent.toString().indexOf("QQuickOverlay") !== 0)
            panel = panel.parent
        if (saver.adaptedField !== field) {
            saver.adaptedField = field
            field.accepted.connect(() => {
                const save = saver.findItem(panel, (item) => saver.isButton(item) && item.text === fileDialog.acceptLabel)
                if (save && save.enabled)
                    save.clicked()
            })
        }
        const labels = { "File name": L10n.t("File Name"), "Filter": L10n.t("File Type") }
        saver.findItem(panel, (item) => {
            if (item.text !== undefined && !saver.isButton(item) && labels[item.text] !== undefined
                    && item.toString().indexOf("Label") === 0)
                item.text = labels[item.text]
            return false
        })
        // Its parts bind their colours to the dialog's palette, which no one outside can set:
        // each part gets the theme's colours itself.
        saver.findItem(panel, (item) => {
            if (item.palette !== undefined && item.palette !== null)
                saver.paint(item.palette)
            return false
        })
        if (panel.background) {
            panel.background.color = Theme.card
            panel.background.border.color = Theme.separator
        }
        if (field.parent && field.parent.parent && field.parent.parent.color !== undefined)
            field.parent.parent.color = Theme.material // the footer
        field.forceActiveFocus()
        // The name without its extension is what one retypes.
        const dot = field.text.lastIndexOf(".")
        if (dot > 0)
            field.select(0, dot)
        else
            field.selectAll()
        return true
    }

    function paint(palette) {
        palette.window = Theme.material
        palette.windowText = Theme.label
        palette.base = Theme.background
        palette.alternateBase = Theme.fill
        palette.text = Theme.label
        palette.button = Theme.fill
        palette.buttonText = Theme.label
        palette.brightText = Theme.label
        palette.light = Theme.material
        palette.midlight = Theme.fill
        palette.mid = Theme.separator
        palette.dark = Theme.secondaryLabel
        palette.highlight = Theme.accent
        palette.highlightedText = Theme.onAccent
        palette.placeholderText = Theme.secondaryLabel
    }

    function isButton(item) {
        return item.clicked !== undefined && item.pressed !== undefined && item.checkable !== undefined
    }

    function findItem(item, matches) {
        if (!item)
            return null
        if (matches(item))
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = saver.findItem(item.children[i], matches)
            if (found)
                return found
        }
        return null
    }

    ConfirmationDialog {
        id: replaceDialog
        objectName: "replaceFileDialog"
        message: L10n.t("A file with this name is already there. Replacing it overwrites its contents.")
        actionText: L10n.t("Replace")
        cancelText: L10n.t("Cancel")
        actionObjectName: "replaceConfirmButton"
        onAccepted: saver.chosen(saver.pending)
        onCancelled: saver.cancelled()
    }
}
