import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// The import screen: the file's encoding, what each column is, the date order and decimal mark
// when the file leaves them open, the counts, the rows as they will be stored with a tick each,
// every skipped line with its reason, and "Import N Expenses". After the import, a banner with
// "Undo".
FocusScope {
    id: screen
    required property AppEnvironment environment
    property alias viewModel: vm
    signal dismissed()

    ImportViewModel {
        id: vm
        objectName: "importViewModel"
        environment: screen.environment
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    NavigationBar {
        id: navigationBar
        title: L10n.t("Import CSV")
        anchors.top: parent.top
    }

    TapButton {
        id: closeButton
        objectName: "importCloseButton"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        text: vm.phase === ImportViewModel.Imported ? L10n.t("Done") : L10n.t("Cancel")
        onClicked: { vm.close(); screen.dismissed() }
        contentItem: BodyText { text: closeButton.text; color: Theme.accent }
    }

    Flickable {
        id: page
        objectName: "importPage"
        anchors.top: navigationBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        contentWidth: width
        contentHeight: content.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: content
            x: 16
            y: 8
            width: page.width - 32
            spacing: 12

            BodyText {
                objectName: "importFileName"
                text: vm.fileName
                font.bold: true
                Layout.fillWidth: true
                elide: Text.ElideMiddle
            }
            BodyText {
                objectName: "importError"
                visible: vm.errorMessage.length > 0
                text: vm.errorMessage
                color: Theme.destructive
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            LoadingIndicator {
                visible: vm.phase === ImportViewModel.Reading || (vm.phase === ImportViewModel.Importing && vm.progress === 0)
            }
            // The rows written so far; "Cancel" above gives the import up, leaving the store as it was.
            ProgressBar {
                objectName: "importProgress"
                visible: vm.phase === ImportViewModel.Importing
                Layout.fillWidth: true
                from: 0
                to: 1
                value: vm.progress
                Accessible.name: vm.importButtonText
            }

            // Encoding.
            RowLayout {
                visible: vm.phase === ImportViewModel.Ready
                Layout.fillWidth: true
                CaptionText { text: L10n.t("Encoding") }
                PickerBox {
                    id: encodingBox
                    objectName: "importEncoding"
                    model: vm.encodings
                    currentIndex: vm.encodingIndex
                    activeFocusOnTab: true
                    onActivated: (index) => vm.chooseEncoding(index)
                    Layout.fillWidth: true
                }
            }

            // Columns.
            CaptionText {
                visible: vm.phase === ImportViewModel.Ready
                text: L10n.t("Columns")
            }
            Repeater {
                model: vm.phase === ImportViewModel.Ready ? vm.columns : []
                ColumnLayout {
                    required property int index
                    required property string modelData
                    Layout.fillWidth: true
                    spacing: 2
                    RowLayout {
                        Layout.fillWidth: true
                        BodyText { text: modelData; Layout.fillWidth: true; elide: Text.ElideRight }
                        PickerBox {
                            objectName: "importColumnRole-" + index
                            model: vm.roleNames
                            currentIndex: vm.columnRoles[index] !== undefined ? vm.columnRoles[index] : 0
                            activeFocusOnTab: true
                            onActivated: (role) => vm.setColumnRole(index, role)
                            Layout.preferredWidth: 210
                        }
                    }
                    CaptionText {
                        text: vm.columnSamples[index] || ""
                        color: Theme.secondaryLabel
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
            }

            CaptionText {
                objectName: "importMappingRemembered"
                visible: vm.phase === ImportViewModel.Ready && vm.mappingRemembered
                text: L10n.t("Columns as you mapped them last time")
                color: Theme.secondaryLabel
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }

            // Categories: where the rows of each category named in the file go.
            CaptionText {
                visible: vm.phase === ImportViewModel.Ready && vm.categoryMappings.length > 0
                text: L10n.t("Categories")
            }
            Repeater {
                model: vm.phase === ImportViewModel.Ready ? vm.categoryMappings : []
                ColumnLayout {
                    id: categoryRow
                    required property int index
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 2
                    RowLayout {
                        Layout.fillWidth: true
                        BodyText {
                            text: categoryRow.modelData.source
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                        }
                        PickerBox {
                            objectName: "importCategoryTarget-" + categoryRow.index
                            model: vm.categoryOptions
                            currentIndex: categoryRow.modelData.option
                            activeFocusOnTab: true
                            onActivated: (option) => vm.setCategoryOption(categoryRow.index, option)
                            Layout.preferredWidth: 210
                            Accessible.name: categoryRow.modelData.source
                        }
                    }
                    // The name of the category the import makes, renamable.
                    TextField {
                        objectName: "importNewCategoryName-" + categoryRow.index
                        color: Theme.label
                        placeholderTextColor: Theme.tertiaryLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodySize
                        background: Rectangle { radius: 8; color: Theme.card }
                        FocusRing { outset: 2 }
                        visible: categoryRow.modelData.option === 1
                        text: categoryRow.modelData.newName
                        placeholderText: categoryRow.modelData.source
                        activeFocusOnTab: true
                        Layout.fillWidth: true
                        Accessible.name: L10n.t("New category")
                        onEditingFinished: vm.renameNewCategory(categoryRow.index, text)
                    }
                }
            }

            // The date order, asked once when every day could be a month.
            ColumnLayout {
                visible: vm.phase === ImportViewModel.Ready && vm.askDateOrder
                Layout.fillWidth: true
                CaptionText { text: L10n.t("How are the dates written?") }
                Repeater {
                    model: vm.askDateOrder ? vm.dateChoices : []
                    // Radio buttons: one order holds, the chosen one checked.
                    ChoiceButton {
                        id: dateButton
                        required property int index
                        required property string modelData
                        objectName: "importDateChoice-" + index
                        text: modelData
                        chosen: vm.dateChoice === index
                        onClicked: vm.chooseDateOrder(index)
                        Layout.fillWidth: true
                        // A long example (Russian month names at phone width) wraps: the
                        // whole of it tells the orders apart.
                        implicitHeight: Math.max(36, implicitContentHeight + 8)
                        padding: 0
                        background: Item {}
                        contentItem: BodyText {
                            text: (dateButton.checked ? "● " : "○ ") + dateButton.text
                            wrapMode: Text.Wrap
                            verticalAlignment: Text.AlignVCenter
                            Accessible.ignored: true
                        }
                    }
                }
            }

            // The decimal mark, asked when the amounts read either way.
            TapButton {
                id: decimalButton
                objectName: "importDecimalMark"
                visible: vm.phase === ImportViewModel.Ready && vm.askDecimalMark
                text: vm.decimalComma ? L10n.t("Decimal mark: comma") : L10n.t("Decimal mark: point")
                onClicked: vm.chooseDecimalComma(!vm.decimalComma)
                Layout.fillWidth: true
                implicitHeight: Math.max(36, decimalButtonText.implicitHeight + 8)
                // Wrapped: a long text (Russian) would otherwise widen the page past the window.
                contentItem: BodyText { id: decimalButtonText; text: decimalButton.text; color: Theme.accent; wrapMode: Text.Wrap; verticalAlignment: Text.AlignVCenter }
            }

            TapButton {
                id: flipButton
                objectName: "importFlipSpending"
                visible: vm.phase === ImportViewModel.Ready && vm.mappingComplete
                text: vm.spendingNegative ? L10n.t("Spending is written as negative amounts")
                                          : L10n.t("Spending is written as positive amounts")
                onClicked: vm.flipSpending()
                Layout.fillWidth: true
                implicitHeight: Math.max(36, flipButtonText.implicitHeight + 8)
                // Wrapped: a long text (Russian) would otherwise widen the page past the window.
                contentItem: BodyText { id: flipButtonText; text: flipButton.text; color: Theme.accent; wrapMode: Text.Wrap; verticalAlignment: Text.AlignVCenter }
            }

            BodyText {
                objectName: "importSummary"
                visible: vm.phase === ImportViewModel.Ready
                text: vm.summary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            CaptionText {
                objectName: "importIncoming"
                visible: text.length > 0 && vm.phase === ImportViewModel.Ready
                text: vm.incomingText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }

            // The rows, as they will be stored.
            Repeater {
                id: rowList
                model: vm.phase === ImportViewModel.Ready ? vm.rows : null
                // Each row a check box, ticked when it will be imported.
                CheckEntry {
                    id: rowButton
                    required property int index
                    required property var line
                    required property string dateText
                    required property string amountText
                    required property string categoryText
                    required property string note
                    required property string statusText
                    required property bool ticked
                    required property bool tickable
                    objectName: "importRow-" + index
                    Layout.fillWidth: true
                    implicitHeight: rowColumn.implicitHeight + 8
                    enabled: tickable
                    text: dateText + " " + amountText + " " + note
                    marked: ticked
                    onClicked: vm.toggleRow(index)
                    contentItem: ColumnLayout {
                        id: rowColumn
                        spacing: 0
                        BodyText {
                            text: (rowButton.tickable ? (rowButton.ticked ? "☑ " : "☐ ") : "   ")
                                  + rowButton.dateText + "  " + rowButton.amountText
                                  + (rowButton.categoryText.length > 0 ? "  " + rowButton.categoryText : "")
                            color: rowButton.tickable ? Theme.label : Theme.secondaryLabel
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        CaptionText {
                            visible: rowButton.note.length > 0 || rowButton.statusText.length > 0
                            text: rowButton.note.substring(0, 200)
                                  + (rowButton.statusText.length > 0 ? "  · " + rowButton.statusText : "")
                            color: Theme.secondaryLabel
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                    }
                }
            }

            // Skipped and failed lines, with their line numbers and reasons.
            Repeater {
                model: vm.phase === ImportViewModel.Ready ? vm.problems : []
                CaptionText {
                    required property string modelData
                    objectName: "importProblem"
                    text: modelData
                    color: Theme.secondaryLabel
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
    }

    Rectangle {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 64
        color: Theme.card

        TapButton {
            id: importButton
            objectName: "importConfirmButton"
            visible: vm.phase === ImportViewModel.Ready || vm.phase === ImportViewModel.Importing
            anchors.centerIn: parent
            enabled: vm.phase === ImportViewModel.Ready && !vm.busy && vm.toImport > 0
            text: vm.importButtonText
            onClicked: vm.confirm()
            contentItem: BodyText {
                text: importButton.text
                font.bold: true
                color: importButton.enabled ? Theme.accent : Theme.secondaryLabel
            }
        }

        // The banner after an import.
        RowLayout {
            objectName: "importBanner"
            visible: vm.phase === ImportViewModel.Imported
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            BodyText {
                objectName: "importBannerText"
                text: vm.bannerText
                Layout.fillWidth: true
            }
            TapButton {
                id: undoButton
                objectName: "importUndoButton"
                text: L10n.t("Undo")
                onClicked: vm.undo()
                contentItem: BodyText { text: undoButton.text; color: Theme.accent; font.bold: true }
            }
        }
    }

    // The backup before an import could not be made: go on without it only when the user says so.
    ConfirmationDialog {
        objectName: "importSafetyDialog"
        title: vm.safety.title
        message: vm.safety.message
        actionText: vm.safety.actionText
        cancelText: L10n.t("Cancel")
        actionObjectName: "importAnywayButton"
        visible: vm.safety.asking
        onAccepted: vm.safety.goOn()
        onCancelled: vm.safety.cancel()
    }
}
