import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// Settings' budgets, shown in a sheet: the overall budget and one row per category, and the
// editor of the tapped one (amount, carry-over, "Remove Budget"). Reports `dismissed` when
// closed; the presenter closes the sheet.
FocusScope {
    id: view
    required property AppEnvironment environment
    property alias viewModel: vm
    signal dismissed()
    // The row whose editor was open takes the focus back when the list shows again.
    property var lastKey: 0

    BudgetsViewModel {
        id: vm
        objectName: "budgetsViewModel"
        environment: view.environment
        onEditorOpenChanged: Qt.callLater(function () {
            if (vm.editorOpen) {
                amountField.forceActiveFocus(Qt.OtherFocusReason)
            } else {
                const row = budgetRows.itemAt(Math.max(0, view.rowIndexOf(view.lastKey)))
                if (row)
                    row.forceActiveFocus(Qt.TabFocusReason)
            }
        })
    }
    function rowIndexOf(key) {
        for (let i = 0; i < vm.rows.length; ++i)
            if (vm.rows[i].key === key)
                return i
        return -1
    }
    Component.onCompleted: Qt.callLater(function () {
        const row = budgetRows.itemAt(0)
        if (row)
            row.forceActiveFocus(Qt.OtherFocusReason)
    })

    Rectangle { anchors.fill: parent; color: Theme.background }

    // The list.
    Item {
        id: listPage
        anchors.fill: parent
        visible: !vm.editorOpen
        Keys.onEscapePressed: view.dismissed()

        NavigationBar {
            id: listBar
            inline: true
            title: L10n.t("Budgets")
            backgroundColor: "transparent"
            anchors.top: parent.top
            trailing: BarButton {
                objectName: "budgetsDoneButton"
                text: L10n.t("Done")
                prominent: true
                onClicked: view.dismissed()
            }
        }

        Flickable {
            id: list
            objectName: "budgetsList"
            Keys.onPressed: (event) => listKeys.handle(event)
            KeyScroller { id: listKeys; flickable: list }
            anchors.top: listBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            contentWidth: width
            contentHeight: listColumn.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollIndicator.vertical: ScrollIndicator {}

            ColumnLayout {
                id: listColumn
                x: 16
                y: 8
                width: list.width - 32
                spacing: 12

                GroupedSection {
                    id: budgetsSection
                    objectName: "budgetsSection"
                    separators: true
                    Repeater {
                        id: budgetRows
                        model: vm.rows
                        ListRow {
                            required property var modelData
                            required property int index
                            objectName: "budgetRow-" + modelData.key
                            arrowGroup: budgetsSection
                            symbol: modelData.key === 0 ? "chart.pie" : ""
                            emoji: modelData.key === 0 ? "" : modelData.emoji
                            title: modelData.title
                            subtitle: modelData.subtitle
                            value: modelData.value
                            valueColor: modelData.hasBudget ? Theme.label : Theme.secondaryLabel
                            chevron: true
                            Accessible.name: modelData.accessibleName
                            onClicked: {
                                view.lastKey = modelData.key
                                vm.edit(modelData.key)
                            }
                        }
                    }
                }
                CaptionText {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    wrapMode: Text.Wrap
                    text: L10n.t("A budget set or changed applies from this month on; earlier months keep theirs.")
                }
            }
        }
    }

    // The editor.
    Item {
        id: editorPage
        objectName: "budgetEditor"
        anchors.fill: parent
        visible: vm.editorOpen
        Keys.onEscapePressed: vm.cancelEdit()

        NavigationBar {
            id: editorBar
            inline: true
            title: vm.editorTitle
            backgroundColor: "transparent"
            anchors.top: parent.top
            leading: BarButton {
                objectName: "budgetCancelButton"
                text: L10n.t("Cancel")
                onClicked: vm.cancelEdit()
            }
            trailing: BarButton {
                objectName: "budgetSaveButton"
                text: L10n.t("Save")
                prominent: true
                onClicked: vm.save()
            }
        }

        Flickable {
            id: form
            Keys.onPressed: (event) => formKeys.handle(event)
            KeyScroller { id: formKeys; flickable: form }
            anchors.top: editorBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            contentWidth: width
            contentHeight: formColumn.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollIndicator.vertical: ScrollIndicator {}

            ColumnLayout {
                id: formColumn
                x: 16
                y: 8
                width: form.width - 32
                spacing: 10

                CaptionText {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    text: L10n.t("Monthly Budget")
                    Accessible.ignored: true
                }
                TextField {
                    id: amountField
                    objectName: "budgetAmountField"
                    Layout.fillWidth: true
                    color: Theme.label
                    placeholderTextColor: Theme.tertiaryLabel
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySize
                    background: Rectangle { radius: 8; color: Theme.card }
                    FocusRing { outset: 2 }
                    text: vm.amountText
                    onTextEdited: vm.amountText = text
                    placeholderText: L10n.t("0.00")
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    Accessible.name: L10n.t("Monthly Budget")
                    Accessible.description: vm.problemText
                    onAccepted: vm.save()
                }
                BodyText {
                    objectName: "budgetProblemText"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    text: vm.problemText
                    color: Theme.destructive
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }

                CaptionText {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    text: L10n.t("Carry-over")
                    Accessible.ignored: true
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: vm.carryOverNames
                        ChoiceButton {
                            id: choice
                            required property int index
                            required property string modelData
                            readonly property bool selected: vm.carryOver === index
                            objectName: "budgetCarryOver-" + index
                            Layout.fillWidth: true
                            text: modelData
                            chosen: selected
                            Accessible.checkable: true
                            Accessible.checked: selected
                            implicitHeight: 40
                            padding: 0
                            background: Rectangle { radius: 8; color: choice.selected ? Theme.accent : Theme.card }
                            contentItem: BodyText {
                                text: choice.text
                                leftPadding: 12
                                verticalAlignment: Text.AlignVCenter
                                color: choice.selected ? "white" : Theme.label
                                Accessible.ignored: true
                            }
                            onClicked: vm.carryOver = index
                        }
                    }
                }

                TapButton {
                    id: removeButton
                    objectName: "removeBudgetButton"
                    visible: vm.canRemove
                    Layout.topMargin: 16
                    text: L10n.t("Remove Budget")
                    onClicked: vm.removeBudget()
                    contentItem: BodyText { text: removeButton.text; color: Theme.destructive; Accessible.ignored: true }
                }
            }
        }
    }

    AppAlert {
        objectName: "budgetsErrorAlert"
        title: L10n.t("Error")
        message: vm.errorMessage
        visible: vm.errorShown
        onDismissed: vm.errorShown = false
    }
}
