import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// The form for one new expense (or, given `expenseId`, for changing that expense), shown as a sheet: the amount in euros, a category chip, the
// day and a note. "Save" stays disabled while the amount is not acceptable. From the keyboard,
// Enter (or Ctrl+Enter) in the amount or note field saves when "Save" is enabled, Shift+Enter is
// a line break in the note, Tab moves on from any field, and the arrows move among the chips.
Item {
    id: form
    required property AppEnvironment environment
    // The date to propose: now in the current month, else the first instant of the shown month.
    property real defaultDate: 0
    // The expense to edit (0: a new expense) and its date, which finds it quickly.
    property var expenseId: 0
    property real expenseDate: 0
    // Occurrences of a recurring rule this form changes (0: none), from which one, and how far.
    property var ruleId: 0
    property real occurrenceDate: 0
    property int scope: 0
    property alias viewModel: vm
    signal dismissRequested()

    AddExpenseViewModel {
        id: vm
        objectName: "addExpenseViewModel"
        environment: form.environment
        expenseDate: form.expenseDate
        expenseId: form.expenseId
        ruleId: form.ruleId
        occurrenceDate: form.occurrenceDate
        scope: form.scope
        defaultDate: form.defaultDate
        onFinished: form.dismissRequested()
        onAmountFocusedChanged: if (amountFocused) amountField.forceActiveFocus()
    }

    NavigationBar {
        id: bar
        inline: true
        title: vm.title
        backgroundColor: "transparent"
        leading: BarButton {
            objectName: "cancelButton"
            text: L10n.t("Cancel")
            onClicked: vm.cancel()
        }
        trailing: BarButton {
            objectName: "saveButton"
            text: L10n.t("Save")
            prominent: true
            enabled: vm.canSave
            onClicked: vm.save()
        }
    }

    Flickable {
        id: scroller
        Keys.onPressed: (event) => scrollerKeys.handle(event)
        KeyScroller { id: scrollerKeys; flickable: scroller }
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: content.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: 16
            y: 12
            width: scroller.width - 32
            spacing: 28

            AddExpenseSection {
                width: content.width
                Item {
                    width: parent.width
                    implicitHeight: amountRow.implicitHeight + 16
                    RowLayout {
                        id: amountRow
                        x: 16
                        width: parent.width - 32
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        TextField {
                            id: amountField
                            objectName: "amountField"
                            Accessible.name: L10n.t("Amount")
                            Keys.onReturnPressed: (event) => form.saveFromKeyboard(event)
                            Keys.onEnterPressed: (event) => form.saveFromKeyboard(event)
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignBaseline
                            placeholderText: L10n.t("0.00")
                            placeholderTextColor: Theme.tertiaryLabel
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            font.family: Theme.fontFamily
                            font.pixelSize: 40
                            font.weight: Font.Bold
                            color: Theme.label
                            selectionColor: Theme.withOpacity(Theme.accent, 0.35)
                            selectedTextColor: Theme.label
                            padding: 0
                            background: Item {}
                            text: vm.amountText
                            onTextChanged: vm.amountText = text
                            FocusRing { outset: 2 }
                        }
                        CaptionText {
                            Layout.alignment: Qt.AlignBaseline
                            text: "EUR"
                            font.pixelSize: Theme.title3Size
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }

            // Without categories the header stands over an empty grid.
            AddExpenseSection {
                objectName: "categorySection"
                width: content.width
                header: L10n.t("Category")
                separators: false
                Item {
                    id: gridRow
                    width: parent.width
                    // Adaptive columns: as many of at least 104 points as fit, 8 points apart.
                    readonly property real available: width - 32
                    readonly property int columns: Math.max(1, Math.floor((available + 8) / (104 + 8)))
                    readonly property real cellWidth: (available - (columns - 1) * 8) / columns
                    implicitHeight: chips.implicitHeight + 24
                    Grid {
                        id: chips
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 12
                        columns: gridRow.columns
                        columnSpacing: 8
                        rowSpacing: 8
                        Repeater {
                            model: vm.categories
                            // Radio buttons: one category holds, the chosen one checked.
                            delegate: ChoiceButton {
                                id: chipButton
                                required property int index
                                required property var categoryId
                                required property string emoji
                                required property string name
                                required property color chipColor
                                required property var sortOrder
                                required property bool selected
                                objectName: "category-" + sortOrder
                                width: gridRow.cellWidth
                                implicitHeight: chip.implicitHeight
                                text: name
                                arrowGroup: chips
                                arrowColumns: gridRow.columns
                                // One Tab stop, on the chosen chip (the first while none is).
                                rovingTab: true
                                tabStop: selected || (vm.selectedCategoryId === 0 && index === 0)
                                chosen: selected
                                Accessible.selected: selected
                                onClicked: vm.selectCategory(categoryId)
                                padding: 0
                                background: Item {}
                                contentItem: CategoryChip {
                                    id: chip
                                    emoji: chipButton.emoji
                                    name: chipButton.name
                                    chipColor: chipButton.chipColor
                                    isSelected: chipButton.selected
                                    opacity: chipButton.pressed ? 0.7 : 1
                                }
                            }
                        }
                    }
                }
            }

            AddExpenseSection {
                width: content.width
                Item {
                    width: parent.width
                    implicitHeight: 52
                    BodyText {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - dateButton.width - 48
                        text: L10n.t("Date")
                        wrapMode: Text.Wrap
                    }
                    TapButton {
                        id: dateButton
                        objectName: "dateField"
                        // A planned occurrence keeps its day; the rule's editor moves its days.
                        enabled: !vm.dayFixed
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: vm.dateText
                        implicitHeight: 34
                        implicitWidth: dateLabel.implicitWidth + 22
                        Accessible.name: L10n.t("Date") + ", " + text
                        onClicked: vm.openPicker()
                        background: Rectangle {
                            radius: 8
                            color: dateButton.pressed ? Theme.fill : Theme.tertiaryFill
                        }
                        contentItem: BodyText {
                            id: dateLabel
                            text: dateButton.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: picker.opened ? Theme.accent : Theme.label
                            Accessible.ignored: true
                        }
                    }
                }
                Item {
                    width: parent.width
                    implicitHeight: noteScroller.height + 20
                    FontMetrics { id: noteMetrics; font: noteField.font }
                    // Grows with the text from one line to three, then scrolls.
                    Flickable {
                        id: noteScroller
                        x: 16
                        y: 10
                        width: parent.width - 32
                        height: Math.min(noteField.implicitHeight,
                                         3 * noteMetrics.lineSpacing + noteField.topPadding + noteField.bottomPadding)
                        contentWidth: width
                        contentHeight: noteField.implicitHeight
                        clip: true
                        interactive: contentHeight > height
                        boundsBehavior: Flickable.StopAtBounds
                        TextArea.flickable: TextArea {
                            id: noteField
                            objectName: "noteField"
                            Accessible.name: L10n.t("Note")
                            // Tab moves on instead of typing a tab; Enter saves, Shift+Enter
                            // breaks the line.
                            Keys.onTabPressed: (event) => form.leaveNote(event, true)
                            Keys.onBacktabPressed: (event) => form.leaveNote(event, false)
                            Keys.onReturnPressed: (event) => form.noteReturn(event)
                            Keys.onEnterPressed: (event) => form.noteReturn(event)
                            placeholderText: L10n.t("Note")
                            placeholderTextColor: Theme.tertiaryLabel
                            wrapMode: TextEdit.Wrap
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodySize
                            color: Theme.label
                            selectionColor: Theme.withOpacity(Theme.accent, 0.35)
                            selectedTextColor: Theme.label
                            padding: 0
                            topPadding: 2
                            bottomPadding: 2
                            background: Item {}
                            text: vm.note
                            onTextChanged: vm.note = text
                        }
                    }
                    FocusRing { target: noteScroller; shown: noteField.activeFocus; outset: 2 }
                }
            }
        }
    }

    DayPicker {
        id: picker
        objectName: "dayPicker"
        selectedYear: vm.dateYear
        selectedMonth: vm.dateMonth
        selectedDay: vm.dateDay
        shownYear: vm.pickerYear
        shownMonth: vm.pickerMonth
        shownTitle: vm.pickerTitle
        visible: vm.pickerShown
        onStepped: (months) => vm.stepPicker(months)
        onPicked: (year, month, day) => vm.pickDay(year, month, day)
        onClosed: vm.pickerShown = false
    }

    AppAlert {
        objectName: "addExpenseErrorAlert"
        title: L10n.t("Error")
        message: vm.errorMessage
        visible: vm.errorShown
        onDismissed: vm.errorShown = false
    }

    function saveFromKeyboard(event) {
        event.accepted = true
        if (!event.isAutoRepeat && vm.canSave)
            vm.save()
    }

    function noteReturn(event) {
        if (event.modifiers & Qt.ShiftModifier) {
            event.accepted = true
            noteField.insert(noteField.cursorPosition, "\n")
            return
        }
        saveFromKeyboard(event)
    }

    function leaveNote(event, forward) {
        event.accepted = true
        const next = noteField.nextItemInFocusChain(forward)
        if (next)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    Component.onCompleted: vm.appear()
}
