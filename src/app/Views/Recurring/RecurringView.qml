import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// The recurring expenses, shown in a sheet: the list of rules with pause/resume and delete
// (with Undo), and the rule editor over it (a new rule or a tapped one). Reports `dismissed`
// when closed; the presenter closes the sheet.
FocusScope {
    id: view
    required property AppEnvironment environment
    property alias viewModel: vm
    // Given an expense ("Repeat…" on it), the view opens the editor on it and is dismissed when
    // the editor closes.
    property var repeatExpenseId: 0
    property real repeatExpenseDate: 0
    signal dismissed()
    // The list's rows are built again when a rule changes: the control named here takes the
    // focus back when its new row is made.
    property string refocusName: ""
    function takeRefocus(item) {
        if (item.objectName === refocusName) {
            refocusName = ""
            item.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    RecurringViewModel {
        id: vm
        objectName: "recurringViewModel"
        environment: view.environment
        onEditorOpenChanged: Qt.callLater(function () {
            if (vm.editorOpen)
                amountField.forceActiveFocus(Qt.OtherFocusReason)
            else if (view.repeatExpenseId)
                view.dismissed()
            else
                addRuleButton.forceActiveFocus(Qt.OtherFocusReason)
        })
    }
    Component.onCompleted: {
        if (repeatExpenseId)
            vm.repeatExpense(repeatExpenseId, repeatExpenseDate)
        else
            addRuleButton.forceActiveFocus(Qt.OtherFocusReason)
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    // The list.
    Item {
        id: listPage
        anchors.fill: parent
        visible: !vm.editorOpen

        NavigationBar {
            id: listBar
            inline: true
            title: L10n.t("Recurring")
            backgroundColor: "transparent"
            anchors.top: parent.top
            trailing: BarButton {
                objectName: "recurringDoneButton"
                text: L10n.t("Done")
                prominent: true
                onClicked: view.dismissed()
            }
        }

        Flickable {
            id: list
            objectName: "recurringList"
            Keys.onPressed: (event) => listKeys.handle(event)
            KeyScroller { id: listKeys; flickable: list }
            anchors.top: listBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: undoBanner.visible ? undoBanner.top : parent.bottom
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
                spacing: 20

                GroupedSection {
                    id: rulesSection
                    objectName: "rulesSection"
                    separators: true
                    Repeater {
                        model: vm.rules
                        ColumnLayout {
                            id: ruleRow
                            required property var modelData
                            required property int index
                            width: parent ? parent.width : implicitWidth
                            spacing: 0
                            ListRow {
                                objectName: "ruleRow-" + ruleRow.index
                                Layout.fillWidth: true
                                arrowGroup: rulesSection
                                symbol: "arrow.clockwise"
                                title: ruleRow.modelData.title
                                subtitle: ruleRow.modelData.frequencyText + " · " + ruleRow.modelData.nextDateText
                                value: ruleRow.modelData.amountText
                                chevron: true
                                Accessible.name: ruleRow.modelData.accessibleName
                                onClicked: vm.editRule(ruleRow.modelData.ruleId)
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                Layout.leftMargin: 16
                                Layout.rightMargin: 16
                                Layout.bottomMargin: 8
                                spacing: 16
                                TapButton {
                                    objectName: "pauseButton-" + ruleRow.index
                                    text: ruleRow.modelData.paused ? L10n.t("Resume") : L10n.t("Pause")
                                    onClicked: {
                                        view.refocusName = objectName
                                        vm.setPaused(ruleRow.modelData.ruleId, !ruleRow.modelData.paused)
                                    }
                                    Component.onCompleted: view.takeRefocus(this)
                                    contentItem: BodyText { text: parent.text; color: Theme.accent }
                                }
                                TapButton {
                                    objectName: "deleteRuleButton-" + ruleRow.index
                                    text: L10n.t("Delete")
                                    onClicked: deleteDialog.ask(ruleRow.modelData.ruleId)
                                    contentItem: BodyText { text: parent.text; color: Theme.destructive }
                                }
                                Item { Layout.fillWidth: true }
                            }
                        }
                    }
                    ListRow {
                        id: addRuleButton
                        objectName: "addRuleButton"
                        arrowGroup: rulesSection
                        symbol: "plus.circle"
                        title: L10n.t("Add Recurring Expense")
                        titleColor: Theme.accent
                        onClicked: vm.newRule()
                    }
                }
                CaptionText {
                    objectName: "recurringEmptyText"
                    visible: vm.count === 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    wrapMode: Text.Wrap
                    text: L10n.t("Rent, subscriptions, bills: an expense that comes back adds itself on its days.")
                }
            }
        }

        Rectangle {
            id: undoBanner
            objectName: "recurringUndoBanner"
            visible: vm.canUndoDelete
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: visible ? 56 : 0
            color: Theme.card
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                BodyText {
                    Layout.fillWidth: true
                    text: vm.undoText
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                TapButton {
                    objectName: "undoDeleteRuleButton"
                    text: L10n.t("Undo")
                    onClicked: {
                        if (vm.undoDelete())
                            addRuleButton.forceActiveFocus(Qt.TabFocusReason)
                    }
                    contentItem: BodyText { text: parent.text; color: Theme.accent }
                }
            }
        }
    }

    // The editor.
    Item {
        id: editorPage
        objectName: "ruleEditor"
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
                objectName: "ruleCancelButton"
                text: L10n.t("Cancel")
                onClicked: vm.cancelEdit()
            }
            trailing: BarButton {
                objectName: "ruleSaveButton"
                text: L10n.t("Save")
                prominent: true
                enabled: vm.canSave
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

                component FieldLabel: CaptionText { Layout.fillWidth: true; Layout.topMargin: 8; Accessible.ignored: true }
                component FormField: TextField {
                    Layout.fillWidth: true
                    color: Theme.label
                    placeholderTextColor: Theme.tertiaryLabel
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySize
                    background: Rectangle { radius: 8; color: Theme.card }
                    FocusRing { outset: 2 }
                }
                // A capsule that is on or off (a weekday, the last day of the month): read as a
                // check box.
                component Choice: CheckEntry {
                    property bool selected: false
                    marked: selected
                    implicitHeight: 36
                    implicitWidth: Math.max(44, choiceText.implicitWidth + 20)
                    background: Rectangle { radius: 8; color: parent.selected ? Theme.accent : Theme.card }
                    contentItem: BodyText {
                        id: choiceText
                        text: parent.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: parent.selected ? "white" : Theme.label
                    }
                }
                // A capsule of a set of which one holds (the frequency, the end, the arrival):
                // read as a radio button.
                component OneOf: ChoiceButton {
                    property bool selected: false
                    chosen: selected
                    implicitHeight: 36
                    implicitWidth: Math.max(44, oneOfText.implicitWidth + 20)
                    padding: 0
                    background: Rectangle { radius: 8; color: parent.selected ? Theme.accent : Theme.card }
                    contentItem: BodyText {
                        id: oneOfText
                        text: parent.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: parent.selected ? "white" : Theme.label
                    }
                }

                FieldLabel { text: L10n.t("Amount") }
                FormField {
                    id: amountField
                    objectName: "ruleAmountField"
                    text: vm.amountText
                    onTextEdited: vm.amountText = text
                    placeholderText: "0.00"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    Accessible.name: L10n.t("Amount")
                    onAccepted: vm.save()
                }

                FieldLabel { text: L10n.t("Category") }
                PickerBox {
                    id: categoryBox
                    objectName: "ruleCategoryBox"
                    Layout.fillWidth: true
                    model: vm.categories
                    textRole: "title"
                    valueRole: "id"
                    currentIndex: {
                        const rows = vm.categories
                        for (let i = 0; i < rows.length; ++i)
                            if (rows[i].id === vm.categoryId)
                                return i
                        return 0
                    }
                    onActivated: (index) => vm.categoryId = vm.categories[index].id
                    Accessible.name: L10n.t("Category")
                }

                FieldLabel { text: L10n.t("Note") }
                FormField {
                    objectName: "ruleNoteField"
                    text: vm.note
                    onTextEdited: vm.note = text
                    Accessible.name: L10n.t("Note")
                }

                FieldLabel { text: L10n.t("Start (YYYY-MM-DD)") }
                FormField {
                    objectName: "ruleStartField"
                    // A repeated expense starts the rule on its own day.
                    enabled: !vm.repeating
                    text: vm.startText
                    onTextEdited: vm.startText = text
                    Accessible.name: L10n.t("Start (YYYY-MM-DD)")
                }

                FieldLabel { text: L10n.t("Repeats") }
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: [L10n.t("Daily"), L10n.t("Weekly"), L10n.t("Monthly"), L10n.t("Yearly")]
                        OneOf {
                            required property int index
                            required property string modelData
                            objectName: "ruleFrequency-" + index
                            text: modelData
                            selected: vm.frequency === index
                            onClicked: vm.frequency = index
                        }
                    }
                }
                FieldLabel { text: L10n.t("Every (interval)") }
                FormField {
                    objectName: "ruleIntervalField"
                    text: vm.intervalText
                    onTextEdited: vm.intervalText = text
                    inputMethodHints: Qt.ImhDigitsOnly
                    Accessible.name: L10n.t("Every (interval)")
                }

                FieldLabel { visible: vm.frequency === 1; text: L10n.t("On weekdays") }
                Flow {
                    visible: vm.frequency === 1
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: vm.weekdayNames
                        Choice {
                            required property int index
                            required property string modelData
                            objectName: "ruleWeekday-" + index
                            text: modelData
                            selected: (vm.weekdays & (1 << index)) !== 0
                            onClicked: vm.toggleWeekday(index)
                        }
                    }
                }

                FieldLabel { visible: vm.frequency === 2; text: L10n.t("Day of the month") }
                RowLayout {
                    visible: vm.frequency === 2
                    Layout.fillWidth: true
                    spacing: 8
                    FormField {
                        objectName: "ruleDayOfMonthField"
                        enabled: !vm.lastDayOfMonth
                        text: vm.dayOfMonthText
                        onTextEdited: vm.dayOfMonthText = text
                        inputMethodHints: Qt.ImhDigitsOnly
                        Accessible.name: L10n.t("Day of the month")
                    }
                    Choice {
                        objectName: "ruleLastDayButton"
                        text: L10n.t("Last Day")
                        selected: vm.lastDayOfMonth
                        onClicked: vm.lastDayOfMonth = !vm.lastDayOfMonth
                    }
                }

                FieldLabel { text: L10n.t("Ends") }
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: [L10n.t("Never"), L10n.t("On a day"), L10n.t("After a count")]
                        OneOf {
                            required property int index
                            required property string modelData
                            objectName: "ruleEnd-" + index
                            text: modelData
                            selected: vm.endKind === index
                            onClicked: vm.endKind = index
                        }
                    }
                }
                FormField {
                    objectName: "ruleEndDayField"
                    visible: vm.endKind === 1
                    text: vm.endDayText
                    onTextEdited: vm.endDayText = text
                    placeholderText: "YYYY-MM-DD"
                    Accessible.name: L10n.t("End day (YYYY-MM-DD)")
                }
                FormField {
                    objectName: "ruleEndCountField"
                    visible: vm.endKind === 2
                    text: vm.endCountText
                    onTextEdited: vm.endCountText = text
                    inputMethodHints: Qt.ImhDigitsOnly
                    Accessible.name: L10n.t("Number of times")
                }

                FieldLabel { text: L10n.t("Arrival") }
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    OneOf {
                        objectName: "ruleArrivalAutomatic"
                        text: L10n.t("Add automatically")
                        selected: !vm.asked
                        onClicked: vm.asked = false
                    }
                    OneOf {
                        objectName: "ruleArrivalAsked"
                        text: L10n.t("Ask each time")
                        selected: vm.asked
                        onClicked: vm.asked = true
                    }
                }

                BodyText {
                    objectName: "ruleProblemText"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    text: vm.problemText
                    color: Theme.destructive
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                BodyText {
                    objectName: "ruleFrequencyText"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    text: vm.frequencyText
                    wrapMode: Text.Wrap
                }
                CaptionText {
                    objectName: "ruleNextDates"
                    visible: vm.nextDates.length > 0
                    Layout.fillWidth: true
                    text: L10n.t("Next dates:") + "\n" + vm.nextDates.join("\n")
                    wrapMode: Text.Wrap
                }
                CaptionText {
                    objectName: "rulePastText"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    text: vm.pastText
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    ConfirmationDialog {
        id: deleteDialog
        objectName: "deleteRuleDialog"
        property var ruleId: 0
        function ask(id) { ruleId = id; open() }
        title: L10n.t("Delete this recurring expense?")
        message: L10n.t("The expenses it already added stay.")
        actionText: L10n.t("Delete")
        cancelText: L10n.t("Cancel")
        actionObjectName: "deleteRuleConfirmButton"
        onAccepted: {
            if (vm.deleteRule(ruleId))
                Qt.callLater(function () { addRuleButton.forceActiveFocus(Qt.TabFocusReason) })
        }
    }

    AppAlert {
        objectName: "recurringErrorAlert"
        title: L10n.t("Error")
        message: vm.errorMessage
        visible: vm.errorShown
        onDismissed: vm.errorShown = false
    }
}
