import QtCore
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Purslet

// The settings tab: categories (editor sheet, swipe to delete), data actions (CSV export,
// backup, restore, deleting all expenses), the language choice and the about section.
Item {
    id: screen
    required property AppEnvironment environment
    property alias viewModel: vm
    // The page was switched to: the focus goes to its list, which the arrows scroll.
    function focusContent() { list.forceActiveFocus(Qt.OtherFocusReason) }

    // The data actions, as their rows (and the app's menu) start them.
    function exportCSV() {
        vm.lightImpact()
        exportDialog.suggestedName = FileChecks.suggestedName("csv") // today's date
        exportDialog.open()
    }
    function backUp() {
        vm.lightImpact()
        backupDialog.suggestedName = FileChecks.suggestedName("json")
        backupDialog.open()
    }
    function restore() { vm.data.tapRestore() }
    function importCSV() { importPicker.open() }

    SettingsViewModel {
        id: vm
        objectName: "settingsViewModel"
        environment: screen.environment
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    NavigationBar {
        id: navigationBar
        title: L10n.t("Settings")
        anchors.top: parent.top
    }

    Flickable {
        id: list
        Keys.onPressed: (event) => listKeys.handle(event)
        KeyScroller { id: listKeys; flickable: list }
        objectName: "settingsList"
        anchors.top: navigationBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: sections.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: sections
            x: 16
            y: 12
            width: list.width - 32
            spacing: 28

            GroupedSection {
                id: categoriesSection
                objectName: "categoriesSection"
                header: L10n.t("Categories")

                Repeater {
                    model: vm.categories.rows
                    SettingsCategoryRow {
                        required property int index
                        required property var categoryId
                        required name
                        required displayName
                        required emoji
                        required colorHex
                        required expenseCount
                        firstInGroup: index === 0
                        arrowGroup: categoriesSection
                        onClicked: vm.categories.tapCategory(categoryId)
                        onDeleteRequested: vm.categories.deleteCategories([index])
                    }
                }

                ListRow {
                    objectName: "addCategoryButton"
                    arrowGroup: categoriesSection
                    symbol: "plus.circle"
                    title: L10n.t("Add category")
                    titleColor: Theme.accent
                    onClicked: vm.categories.tapAddCategory()
                }
            }

            GroupedSection {
                id: budgetsSection
                objectName: "budgetsSettingsSection"
                ListRow {
                    objectName: "budgetsButton"
                    arrowGroup: budgetsSection
                    symbol: "chart.pie"
                    title: L10n.t("Budgets")
                    chevron: true
                    onClicked: { budgetsSheet.open(); budgetsContent.active = true }
                }
            }

            GroupedSection {
                id: recurringSection
                objectName: "recurringSection"
                ListRow {
                    objectName: "recurringButton"
                    arrowGroup: recurringSection
                    symbol: "repeat"
                    title: L10n.t("Recurring")
                    value: String(recurringRules.count)
                    chevron: true
                    Accessible.name: title + ", " + value
                    onClicked: { recurringSheet.open(); recurringContent.active = true }
                }
            }

            GroupedSection {
                id: dataSection
                objectName: "dataSection"
                header: L10n.t("Data")
                ListRow {
                    objectName: "exportCSVButton"
                    arrowGroup: dataSection
                    symbol: "tablecells"
                    title: L10n.t("Export CSV")
                    onClicked: screen.exportCSV()
                }
                ListRow {
                    objectName: "backupButton"
                    arrowGroup: dataSection
                    symbol: "arrow.down.doc"
                    title: L10n.t("Backup (JSON)")
                    onClicked: screen.backUp()
                }
                // The CSV file handed to another application (a spreadsheet) through the
                // share panel, without choosing where it is kept.
                ListRow {
                    objectName: "openInAnotherAppButton"
                    arrowGroup: dataSection
                    symbol: "square.and.arrow.up"
                    title: L10n.t("Open in Another App")
                    onClicked: vm.data.tapExportCSV()
                }
                ListRow {
                    objectName: "restoreButton"
                    arrowGroup: dataSection
                    symbol: "arrow.up.doc"
                    title: L10n.t("Restore from backup")
                    onClicked: screen.restore()
                }
                ListRow {
                    objectName: "importCSVButton"
                    arrowGroup: dataSection
                    symbol: "tray.and.arrow.down"
                    title: L10n.t("Import CSV…")
                    onClicked: screen.importCSV()
                }
                ListRow {
                    objectName: "undoImportButton"
                    visible: importAction.canUndo
                    arrowGroup: dataSection
                    symbol: "arrow.uturn.backward"
                    title: importAction.undoTitle
                    onClicked: importAction.tapUndoLastImport()
                }
                Item {
                    visible: vm.data.automaticBackupsAvailable
                    width: parent ? parent.width : implicitWidth
                    implicitHeight: visible ? Math.max(44, backupsRow.implicitHeight + 16) : 0
                    RowLayout {
                        id: backupsRow
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 12
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            BodyText {
                                Layout.fillWidth: true
                                text: L10n.t("Automatic Backups")
                                wrapMode: Text.Wrap
                                Accessible.ignored: true
                            }
                            CaptionText {
                                objectName: "automaticBackupsStatus"
                                Layout.fillWidth: true
                                text: vm.data.automaticBackupsStatus
                                color: vm.data.automaticBackupsFailed ? Theme.destructive : Theme.secondaryLabel
                                wrapMode: Text.Wrap
                            }
                        }
                        SettingsSwitch {
                            objectName: "automaticBackupsToggle"
                            Accessible.name: L10n.t("Automatic Backups")
                            checked: vm.data.automaticBackupsEnabled
                            onToggled: vm.data.automaticBackupsEnabled = checked
                        }
                    }
                }
                ListRow {
                    objectName: "openBackupsFolderButton"
                    visible: vm.data.automaticBackupsAvailable
                    arrowGroup: dataSection
                    symbol: "folder"
                    title: L10n.t("Open Backups Folder")
                    onClicked: vm.data.openBackupsFolder()
                }
                ListRow {
                    objectName: "deleteAllExpensesButton"
                    arrowGroup: dataSection
                    symbol: "trash"
                    symbolColor: Theme.destructive
                    title: L10n.t("Delete all expenses")
                    titleColor: Theme.destructive
                    onClicked: vm.data.tapDeleteAllExpenses()
                }
            }

            CaptionText {
                objectName: "dataSavedLabel"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.topMargin: -20
                visible: vm.data.savedPath.length > 0
                text: L10n.t("Saved to %@").replace("%@", vm.data.savedPath)
                wrapMode: Text.WrapAnywhere
                // Read out when it appears: the export or backup is done.
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            GroupedSection {
                id: languageSection
                objectName: "languageSection"
                header: L10n.t("Language")
                Repeater {
                    model: vm.language.rows
                    SettingsLanguageRow {
                        required property var modelData
                        objectName: "languageRow-" + modelData.raw
                        arrowGroup: languageSection
                        title: modelData.title
                        subtitle: modelData.subtitle
                        isCurrent: vm.language.selection === modelData.raw
                        onClicked: vm.language.select(modelData.raw)
                    }
                }
            }

            GroupedSection {
                objectName: "aboutSection"
                header: L10n.t("About")
                Item {
                    width: parent ? parent.width : implicitWidth
                    implicitHeight: Math.max(44, hapticsRow.implicitHeight + 16)
                    RowLayout {
                        id: hapticsRow
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 12
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            BodyText {
                                Layout.fillWidth: true
                                text: L10n.t("Haptic feedback")
                                wrapMode: Text.Wrap
                                Accessible.ignored: true
                            }
                            // What the switch does here, on a computer without a vibration motor.
                            CaptionText {
                                objectName: "hapticsExplanation"
                                Layout.fillWidth: true
                                text: L10n.t("Vibrates on devices that can. This computer cannot; the choice is kept.")
                                wrapMode: Text.Wrap
                                Accessible.ignored: true
                            }
                        }
                        SettingsSwitch {
                            objectName: "hapticsToggle"
                            Accessible.name: L10n.t("Haptic feedback")
                            Accessible.description: L10n.t("Vibrates on devices that can. This computer cannot; the choice is kept.")
                            checked: vm.about.hapticsEnabled
                            onToggled: vm.about.hapticsEnabled = checked
                        }
                    }
                }
                SettingsValueRow {
                    label: L10n.t("Currency")
                    value: "EUR"
                    valueObjectName: "currencyValue"
                }
                SettingsValueRow {
                    label: L10n.t("Expenses")
                    value: String(vm.about.expenseCount)
                    valueObjectName: "expenseCountValue"
                }
                SettingsValueRow {
                    label: L10n.t("Version")
                    value: vm.about.appVersion
                    valueObjectName: "versionValue"
                }
                SettingsValueRow {
                    label: L10n.t("Build date")
                    value: vm.about.buildDateText
                    valueObjectName: "buildDateValue"
                }
                SettingsValueRow {
                    label: L10n.t("Signature expires")
                    value: vm.about.expiryText
                    valueObjectName: "expiryValue"
                    valueColor: vm.about.expiryTone === SettingsAbout.Destructive ? Theme.destructive
                              : vm.about.expiryTone === SettingsAbout.Warning ? Theme.warning : Theme.secondaryLabel
                }
            }
        }
    }

    // The one sheet: the category editor (new or existing category) or the share sheet. A new
    // sheet identity builds the content afresh.
    Sheet {
        id: sheet
        objectName: "settingsSheet"
        visible: vm.sheetKind !== SettingsViewModel.None
        onClosed: {
            sheetContent.active = false
            vm.closeSheet()
        }
        Loader {
            id: sheetContent
            anchors.fill: parent
            active: false
            sourceComponent: vm.sheetKind === SettingsViewModel.Share ? shareComponent : editorComponent
        }
    }

    Component {
        id: editorComponent
        CategoryEditorView {
            environment: screen.environment
            categoryId: vm.sheetKind === SettingsViewModel.EditCategory ? vm.sheetCategoryId : 0
            onDismissed: sheet.close()
        }
    }

    Component {
        id: shareComponent
        ShareSheetView {
            environment: screen.environment
            items: [vm.shareUrl]
            onDismissed: sheet.close()
        }
    }

    // "Export CSV" and "Backup (JSON)" ask where to write first, then write there.
    SaveFileDialog {
        id: exportDialog
        objectName: "exportSaveDialog"
        title: L10n.t("Export CSV")
        folder: FileChecks.documentsFolder()
        nameFilters: [L10n.t("CSV files (*.csv)")]
        onChosen: (location) => vm.data.exportCSVTo(location.toString())
    }
    SaveFileDialog {
        id: backupDialog
        objectName: "backupSaveDialog"
        title: L10n.t("Back Up")
        folder: FileChecks.documentsFolder()
        nameFilters: [L10n.t("JSON files (*.json)")]
        onChosen: (location) => vm.data.exportBackupTo(location.toString())
    }

    FileDialog {
        id: picker
        objectName: "backupPicker"
        fileMode: FileDialog.OpenFile
        nameFilters: vm.data.pickerFilters
        currentFolder: vm.data.pickerFolder
        onAccepted: vm.data.handleImport(selectedFile.toString())
        onRejected: vm.data.cancelImport()
    }

    ConfirmationDialog {
        id: restoreDialog
        objectName: "restoreDialog"
        title: L10n.t("Restore from backup?")
        message: vm.data.automaticBackupsAvailable
                 ? L10n.t("Current expenses and categories will be replaced. They are backed up first, into the automatic backups folder.")
                 : L10n.t("Current expenses and categories will be replaced.")
        actionText: L10n.t("Restore")
        cancelText: L10n.t("Cancel")
        actionObjectName: "restoreConfirmButton"
        visible: vm.data.isConfirmingRestore
        onAccepted: vm.data.restorePending()
        onCancelled: vm.data.cancelRestore()
    }

    // The backup before a restore could not be made: go on without it only when the user says so.
    ConfirmationDialog {
        id: restoreSafetyDialog
        objectName: "restoreSafetyDialog"
        title: vm.data.restoreSafety.title
        message: vm.data.restoreSafety.message
        actionText: vm.data.restoreSafety.actionText
        cancelText: L10n.t("Cancel")
        actionObjectName: "restoreAnywayButton"
        visible: vm.data.restoreSafety.asking
        onAccepted: vm.data.restoreSafety.goOn()
        onCancelled: vm.data.restoreSafety.cancel()
    }

    ConfirmationDialog {
        id: resetDialog
        objectName: "resetDialog"
        title: L10n.t("Delete all expenses?")
        message: L10n.t("Categories will stay; only expense records will be deleted.")
        actionText: L10n.t("Delete")
        cancelText: L10n.t("Cancel")
        actionObjectName: "resetConfirmButton"
        visible: vm.data.isConfirmingReset
        onAccepted: vm.data.reset()
        onCancelled: vm.data.cancelReset()
    }

    // Export, backup and restore work: the whole window waits, showing what is being done.
    Popup {
        id: workOverlay
        objectName: "workOverlay"
        x: (screen.width - width) / 2
        y: (screen.height - height) / 2
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: vm.data.busy
        padding: 20
        background: Rectangle { radius: 14; color: Theme.card }
        contentItem: ColumnLayout {
            spacing: 12
            // A bar where the size of the work is known, else the spinner.
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: workOverlay.visible && vm.data.progress < 0
                visible: vm.data.progress < 0
            }
            ProgressBar {
                objectName: "workProgress"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 220
                visible: vm.data.progress >= 0
                from: 0
                to: 1
                value: Math.max(0, vm.data.progress)
                Accessible.name: vm.data.busyText
            }
            BodyText {
                objectName: "workText"
                Layout.alignment: Qt.AlignHCenter
                text: vm.data.busyText
            }
        }
    }

    // CSV import: the picker, the import screen in a sheet, and the undo of the last import.
    SettingsImportAction {
        id: importAction
        objectName: "settingsImportAction"
        environment: screen.environment
    }
    function openImport(location) {
        importSheet.open()
        importContent.active = true
        importContent.item.viewModel.openFile(location)
    }
    FileDialog {
        id: importPicker
        objectName: "importPicker"
        fileMode: FileDialog.OpenFile
        nameFilters: importAction.pickerFilters
        currentFolder: importAction.pickerFolder
        onAccepted: screen.openImport(selectedFile.toString())
    }
    Sheet {
        id: importSheet
        objectName: "importSheet"
        onClosed: {
            importContent.active = false
            importAction.refresh()
        }
        Loader {
            id: importContent
            anchors.fill: parent
            active: false
            sourceComponent: ImportView {
                environment: screen.environment
                onDismissed: importSheet.close()
            }
        }
    }
    ConfirmationDialog {
        objectName: "undoImportDialog"
        title: L10n.t("Undo the last import?")
        message: L10n.t("Its expenses are removed, also ones edited since, and the categories it made that nothing else uses.")
        actionText: L10n.t("Undo Import")
        cancelText: L10n.t("Cancel")
        actionObjectName: "undoImportConfirmButton"
        visible: importAction.isConfirmingUndo
        onAccepted: importAction.undoLastImport()
        onCancelled: importAction.cancelUndo()
    }

    // Recurring expenses: the list and the rule editor in their own sheet.
    RecurringViewModel {
        id: recurringRules
        environment: screen.environment
    }
    Sheet {
        id: recurringSheet
        objectName: "recurringSheet"
        onClosed: recurringContent.active = false
        Loader {
            id: recurringContent
            anchors.fill: parent
            active: false
            sourceComponent: RecurringView {
                environment: screen.environment
                onDismissed: recurringSheet.close()
            }
        }
    }

    Sheet {
        id: budgetsSheet
        objectName: "budgetsSheet"
        onClosed: budgetsContent.active = false
        Loader {
            id: budgetsContent
            anchors.fill: parent
            active: false
            sourceComponent: BudgetsView {
                environment: screen.environment
                onDismissed: budgetsSheet.close()
            }
        }
    }

    AppAlert {
        id: errorAlert
        objectName: "errorAlert"
        title: L10n.t("Error")
        message: vm.errorMessage
        visible: vm.errorShown
        onDismissed: vm.errorShown = false
    }

    Connections {
        target: vm
        // A new sheet identity builds the content afresh, also while a sheet is shown.
        function onSheetChanged() {
            sheetContent.active = false
            sheetContent.active = vm.sheetKind !== SettingsViewModel.None
        }
    }

    // The platform file dialog is not a popup of ours: it is opened and its absence handled here.
    Connections {
        target: vm.data
        function onIsImportingChanged() {
            if (vm.data.isImporting) {
                picker.open()
                // A desktop without a usable file dialog leaves nothing open to wait for.
                if (!picker.visible)
                    vm.data.cancelImport()
            } else if (picker.visible) {
                picker.close()
            }
        }
    }
}
