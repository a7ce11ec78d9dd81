import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// The expenses tab: the shown month with its total and count, one group per day (newest first),
// deleting with a six-second undo banner, the add-expense sheet (also editing a tapped expense),
// and the search over every month (the magnifier or Ctrl+F).
Item {
    id: screen
    required property AppEnvironment environment
    property alias viewModel: vm
    // A wide window: the month's analysis (ring and categories) stands beside the list.
    property bool wide: false

    // One month back or on, as the switcher's buttons do (the Ctrl+Left/Right and Page Up/Down
    // shortcuts of the root screen).
    function shiftMonth(months) {
        if (list.headerItem)
            list.headerItem.switcher.shift(months)
    }

    // Another month comes into the rows already there (the list model changes them in place):
    // no row stays swiped open or with its menu, and the list starts again at its top. The top is
    // found while the rows are still the old month's: once the rows below went the list could
    // only guess where its first row lies.
    Connections {
        target: vm
        function onMonthChanging() {
            const rows = list.contentItem.children
            for (let i = 0; i < rows.length; ++i) {
                if (typeof rows[i].forget === "function")
                    rows[i].forget()
            }
            if (!list.atYBeginning)
                list.positionViewAtBeginning()
        }
    }

    // The search panel over the month list; closing it shows the month list as it was.
    property bool searchShown: false
    function openSearch() {
        searchShown = true
        if (searchLoader.item)
            searchLoader.item.focusField()
    }
    function closeSearch() {
        if (!searchShown)
            return
        searchShown = false
        searchButton.forceActiveFocus(Qt.OtherFocusReason)
    }

    // The keyboard focus on row `index` of the month list (kept within the list).
    function focusRow(index, reason) {
        if (list.count === 0)
            return
        const row = Math.max(0, Math.min(list.count - 1, index))
        list.currentIndex = row
        list.positionViewAtIndex(row, ListView.Contain)
        const item = list.itemAtIndex(row)
        if (item)
            item.forceActiveFocus(reason === undefined ? Qt.TabFocusReason : reason)
    }

    // After a month step from the keyboard: the new month's first row (the list, when empty).
    function focusFirstRow() {
        if (list.count > 0)
            focusRow(0)
        else
            list.forceActiveFocus(Qt.OtherFocusReason)
    }

    // The page was switched to (or built): the focus goes to the month list, whose arrows then
    // step into its rows.
    function focusContent() {
        list.forceActiveFocus(Qt.OtherFocusReason)
    }

    ExpensesViewModel {
        id: vm
        objectName: "expensesViewModel"
        environment: screen.environment
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    NavigationBar {
        id: bar
        title: L10n.t("Expenses")
        trailing: [
            BarButton {
                id: searchButton
                objectName: "searchButton"
                symbol: "magnifyingglass"
                text: L10n.t("Search")
                onClicked: screen.openSearch()
            },
            BarButton {
                id: addButton
                objectName: "addExpenseButton"
                symbol: "plus"
                text: L10n.t("Add expense")
                onClicked: vm.add()
            }
        ]
    }

    ListView {
        id: list
        Keys.onPressed: (event) => {
            // The list itself focused (no row yet): Down, Up, Home and End go to a row.
            if (list.activeFocus && list.count > 0 && !(event.modifiers & Qt.ControlModifier)) {
                const rows = { [Qt.Key_Down]: Math.max(0, list.currentIndex), [Qt.Key_Up]: Math.max(0, list.currentIndex),
                               [Qt.Key_Home]: 0, [Qt.Key_End]: list.count - 1 }
                if (rows[event.key] !== undefined) {
                    event.accepted = true
                    screen.focusRow(rows[event.key])
                    return
                }
            }
            listKeys.handle(event)
        }
        KeyScroller { id: listKeys; flickable: list }
        objectName: "expensesList"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: monthAnalysis.left
        anchors.bottom: parent.bottom
        clip: true
        visible: !screen.searchShown
        model: vm.expenses
        boundsBehavior: Flickable.DragOverBounds
        reuseItems: true

        header: Column {
            width: list.width
            topPadding: 6
            property alias switcher: monthSwitcher
            property alias rowsEntry: rowsEntry

            MonthSwitcher {
                id: monthSwitcher
                x: 16
                width: parent.width - 32
                month: vm.month
                haptics: screen.environment.haptics
                onMoved: (next) => vm.month = next
            }

            Item { width: 1; height: 12 }

            Item {
                x: 16
                width: parent.width - 32
                height: totalValue.y + totalValue.height + 12

                CaptionText {
                    id: totalLabel
                    objectName: "monthTotalLabel"
                    width: Math.min(implicitWidth, parent.width - itemCount.implicitWidth - 8)
                    elide: Text.ElideRight
                    text: L10n.t("Month total")
                    // Read once, with the total it names.
                    Accessible.ignored: true
                }
                MoneyText {
                    id: totalValue
                    objectName: "monthTotal"
                    visible: !vm.loading
                    anchors.top: totalLabel.bottom
                    anchors.topMargin: 2
                    width: Math.min(implicitWidth, parent.width - itemCount.width - 8)
                    text: vm.totalText
                    // Fitted once laid out: at width 0 it would try, and load, every smaller size.
                    fontSizeMode: width > 0 ? Text.HorizontalFit : Text.FixedSize
                    minimumPixelSize: 20
                    font.pixelSize: 34
                    font.weight: Font.Bold
                    Accessible.name: totalLabel.text + ", " + text
                }
                // The month's records are still being read: no total rather than a wrong one.
                LoadingIndicator {
                    objectName: "monthLoading"
                    visible: vm.loading
                    anchors.top: totalLabel.bottom
                    anchors.topMargin: 4
                }
                CaptionText {
                    id: itemCount
                    objectName: "monthItemCount"
                    visible: !vm.loading
                    anchors.right: parent.right
                    anchors.baseline: totalLabel.baseline
                    text: vm.itemCountText
                }
                // What the recurring rules still bring to the month (not in the total).
                CaptionText {
                    objectName: "monthPlanned"
                    visible: !vm.loading && text.length > 0
                    anchors.right: parent.right
                    anchors.baseline: totalValue.baseline
                    text: vm.plannedText
                }
            }

            BudgetSummary { x: 16; width: parent.width - 32; environment: screen.environment; month: vm.month }

            // The asking rules' occurrences waiting for an answer: "Add" with the amount (the
            // rule's, editable; a changed amount does not change the rule) or "Skip". A rule left
            // unanswered for years brings thousands, so the entries scroll in a list of their own,
            // a few rows high, which makes only the rows it shows. The keyboard reaches one row at
            // a time (Tab goes through its field and buttons and on out of the list); the arrows
            // and Page keys move to the other rows.
            Column {
                objectName: "dueList"
                x: 16
                width: parent.width - 32
                spacing: 8
                visible: vm.due.count > 0
                bottomPadding: visible ? 12 : 0

                // Its height is known once its first row is made, and changes as the last few
                // are answered: a month list showing its top keeps showing it (the list would
                // otherwise keep its position and cut off the month above).
                property real shownHeight: 0
                onHeightChanged: {
                    const atTop = list.contentY - list.originY <= Math.abs(height - shownHeight) + 0.5
                    shownHeight = height
                    // Once the list has laid its header out again.
                    if (atTop)
                        Qt.callLater(list.positionViewAtBeginning)
                }
                RowLayout {
                    width: parent.width
                    CaptionText {
                        objectName: "dueTitle"
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: L10n.t("Due")
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text + ", " + dueCount.text
                    }
                    // How many wait, beyond the few rows in view.
                    CaptionText {
                        id: dueCount
                        objectName: "dueCount"
                        text: String(vm.due.count)
                        font.weight: Font.DemiBold
                        Accessible.ignored: true
                    }
                }
                ListView {
                    id: dueView
                    objectName: "dueView"
                    width: parent.width
                    // Three rows and a part of the next, which shows there is more to scroll to.
                    readonly property real rowHeight: currentItem ? currentItem.height : 60
                    height: Math.min(contentHeight, (rowHeight + spacing) * 3.4)
                    clip: true
                    spacing: 8
                    model: vm.due
                    boundsBehavior: Flickable.StopAtBounds
                    keyNavigationEnabled: false
                    highlightFollowsCurrentItem: false
                    Accessible.role: Accessible.List
                    Accessible.name: L10n.t("Due")

                    // The keyboard on row `row` (kept within the list), on the control of the
                    // same kind it was on: 0 the amount, 1 "Add", 2 "Skip".
                    function focusRow(row, control) {
                        if (count === 0)
                            return false
                        forceLayout()
                        const index = Math.max(0, Math.min(count - 1, row))
                        currentIndex = index
                        positionViewAtIndex(index, ListView.Contain)
                        const item = itemAtIndex(index)
                        if (!item)
                            return false
                        item.focusControl(control)
                        return true
                    }
                    // A row was answered and went: the keyboard goes on to the row that took its
                    // place (the one before, at the end), or to the month list once none is left.
                    function answered(row, control) {
                        if (focusRow(row, control))
                            return
                        // The answered control, hidden with the list, would otherwise take the
                        // focus back as the month list's remembered one.
                        const gone = Window.activeFocusItem
                        if (gone)
                            gone.focus = false
                        screen.focusFirstRow()
                    }

                    delegate: Rectangle {
                        id: dueRow
                        required property int index
                        required property string title
                        required property string dateText
                        required property string amountText
                        readonly property string spoken: title + ", " + dateText
                        readonly property bool current: ListView.isCurrentItem
                        objectName: "dueRow"
                        width: ListView.view ? ListView.view.width : 0
                        implicitHeight: dueLayout.implicitHeight + 20
                        radius: 12
                        color: Theme.card
                        Accessible.role: Accessible.ListItem
                        Accessible.name: spoken

                        function focusControl(control) {
                            const target = [dueAmount, dueAdd, dueSkip][Math.max(0, Math.min(2, control))]
                            target.forceActiveFocus(Qt.TabFocusReason)
                        }
                        function focusedControl() {
                            return dueSkip.activeFocus ? 2 : dueAdd.activeFocus ? 1 : 0
                        }
                        function add() {
                            const control = focusedControl()
                            const fromKeyboard = dueAmount.activeFocus || dueAdd.activeFocus || dueSkip.activeFocus
                            const row = index
                            if (vm.addDue(row, dueAmount.text) && fromKeyboard)
                                dueView.answered(row, control)
                        }
                        function skip() {
                            const control = focusedControl()
                            const fromKeyboard = dueAmount.activeFocus || dueAdd.activeFocus || dueSkip.activeFocus
                            const row = index
                            if (vm.skipDue(row) && fromKeyboard)
                                dueView.answered(row, control)
                        }

                        // A control of the row taking the focus (a tap, Tab) makes it the row
                        // the keyboard is on.
                        onActiveFocusChanged: if (activeFocus) dueView.currentIndex = index
                        Keys.onPressed: (event) => {
                            if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
                                return
                            const page = Math.max(1, Math.floor(dueView.height / (dueView.rowHeight + dueView.spacing)))
                            const steps = { [Qt.Key_Up]: -1, [Qt.Key_Down]: 1, [Qt.Key_PageUp]: -page, [Qt.Key_PageDown]: page }
                            if (steps[event.key] === undefined)
                                return
                            event.accepted = true
                            dueView.focusRow(index + steps[event.key], focusedControl())
                        }

                        // One line where the name keeps room beside the field and the buttons;
                        // on a narrow row (a phone, longer Russian words) the buttons go under it.
                        GridLayout {
                            id: dueLayout
                            readonly property bool wraps:
                                width - dueAmount.implicitWidth - dueButtons.implicitWidth - 2 * columnSpacing < 140
                            x: 12
                            width: parent.width - 24
                            anchors.verticalCenter: parent.verticalCenter
                            columns: wraps ? 2 : 3
                            columnSpacing: 8
                            rowSpacing: 2
                            Column {
                                Layout.fillWidth: true
                                BodyText {
                                    objectName: "dueName"
                                    width: parent.width
                                    elide: Text.ElideRight
                                    text: dueRow.title
                                    Accessible.ignored: true
                                }
                                CaptionText {
                                    objectName: "dueDate"
                                    width: parent.width
                                    elide: Text.ElideRight
                                    text: dueRow.dateText
                                    Accessible.ignored: true
                                }
                            }
                            TextField {
                                id: dueAmount
                                objectName: "dueAmountField"
                                Layout.preferredWidth: 96
                                Accessible.name: L10n.t("Amount") + ", " + dueRow.spoken
                                inputMethodHints: Qt.ImhFormattedNumbersOnly
                                horizontalAlignment: TextInput.AlignRight
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.bodySize
                                color: Theme.label
                                background: Rectangle { radius: 8; color: Theme.fill }
                                text: dueRow.amountText
                                // Only the keyboard's row is in the Tab order (a focused control
                                // keeps its place until the focus moves on).
                                activeFocusOnTab: dueRow.current || activeFocus
                                FocusRing { outset: 2 }
                                Keys.onReturnPressed: dueRow.add()
                                Keys.onEnterPressed: dueRow.add()
                            }
                            RowLayout {
                                id: dueButtons
                                Layout.columnSpan: dueLayout.wraps ? 2 : 1
                                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                                spacing: 8
                                TapButton {
                                    id: dueAdd
                                    objectName: "dueAddButton"
                                    text: L10n.t("Add")
                                    Accessible.name: L10n.t("Add") + ", " + dueRow.spoken
                                    focusPolicy: dueRow.current || activeFocus ? Qt.TabFocus : Qt.NoFocus
                                    onClicked: dueRow.add()
                                    background: Item {}
                                    contentItem: BodyText {
                                        text: L10n.t("Add")
                                        color: Theme.accent
                                        font.weight: Font.DemiBold
                                        Accessible.ignored: true
                                    }
                                }
                                TapButton {
                                    id: dueSkip
                                    objectName: "dueSkipButton"
                                    text: L10n.t("Skip")
                                    Accessible.name: L10n.t("Skip") + ", " + dueRow.spoken
                                    focusPolicy: dueRow.current || activeFocus ? Qt.TabFocus : Qt.NoFocus
                                    onClicked: dueRow.skip()
                                    background: Item {}
                                    contentItem: BodyText {
                                        text: L10n.t("Skip")
                                        color: Theme.secondaryLabel
                                        Accessible.ignored: true
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // The list's place in the Tab order (after the month and its total): Tab lands here
            // and the focus goes on to the current row; from a row Tab leaves the list.
            Item {
                id: rowsEntry
                objectName: "expenseRowsEntry"
                width: 1
                height: 1
                activeFocusOnTab: list.count > 0
                Accessible.ignored: true
                onActiveFocusChanged: if (activeFocus) screen.focusRow(list.currentIndex)
            }
        }

        section.property: "dayKey"
        section.criteria: ViewSection.FullString
        section.delegate: Component {
            ExpenseDayHeader { days: vm.expenses }
        }

        currentIndex: -1
        keyNavigationEnabled: false
        highlightFollowsCurrentItem: false

        delegate: ExpenseSwipeRow {
            firstInDay: ListView.previousSection !== ListView.section
            lastInDay: ListView.nextSection !== ListView.section
            columns: screen.wide
            onEditRequested: vm.editAt(index)
            onRepeatRequested: (id) => repeatSheet.repeat(id)
            onDeleteRequested: {
                const fromKeyboard = activeFocus
                vm.deleteAt(index)
                // A row swiped away for the recurring question comes back while it is asked.
                if (vm.scopeQuestionShown)
                    close()
                else if (fromKeyboard && vm.undoVisible)
                    banner.focusUndo()
            }
            onMoveRequested: (index, step) => screen.focusRow(index + step)
            onLeaveRequested: (forward) => {
                const entry = list.headerItem ? list.headerItem.rowsEntry : null
                const next = entry ? entry.nextItemInFocusChain(forward) : null
                if (next)
                    next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
            }
        }

        footer: Column {
            width: list.width
            Item {
                // A month of planned rows only is not empty: they are listed above.
                visible: vm.isEmpty && vm.plannedCount === 0
                width: parent.width
                height: visible ? emptyState.implicitHeight + 64 : 0
                ExpensesEmptyState {
                    id: emptyState
                    x: 32
                    y: 40
                    width: parent.width - 64
                    onAddRequested: vm.add()
                }
            }
            // Room to scroll the last rows above the undo banner.
            Item { width: 1; height: 96 }
        }
    }

    // The month's analysis beside the list in a wide window (nothing, zero wide, otherwise). It
    // follows the shown month, which the two share.
    Loader {
        id: monthAnalysis
        objectName: "expensesAnalysisPanel"
        anchors.top: bar.bottom
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: active ? Math.round(Math.min(520, Math.max(340, screen.width * 0.42))) : 0
        active: screen.wide
        visible: active
        sourceComponent: Component {
            Flickable {
                id: analysisScroll
                objectName: "expensesAnalysisScroll"
                clip: true
                contentWidth: width
                contentHeight: analysisCards.implicitHeight + 22
                boundsBehavior: Flickable.DragOverBounds
                ScrollIndicator.vertical: ScrollIndicator {}
                AnalysisViewModel {
                    id: analysisModel
                    objectName: "expensesAnalysisViewModel"
                    environment: screen.environment
                }
                AnalysisSliceCards {
                    id: analysisCards
                    x: 0
                    y: 6
                    width: analysisScroll.width - 16
                    analysis: analysisModel
                }
            }
        }
    }

    Loader {
        id: searchLoader
        objectName: "searchPanel"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: monthAnalysis.left
        anchors.bottom: parent.bottom
        active: screen.searchShown
        visible: active
        focus: active
        // Made afresh at each opening, and named by its file: the first frame does not compile it.
        onActiveChanged: {
            if (active)
                setSource(Qt.resolvedUrl("../Search/SearchView.qml"), { environment: screen.environment })
            else
                source = ""
        }
        onLoaded: item.focusField()
    }
    Connections {
        target: searchLoader.item
        function onEditRequested(id, date) { vm.edit(id, date) }
        function onCloseRequested() { screen.closeSearch() }
    }

    // Recurring expenses that arrived (at start-up or as a day began), with their Undo. It waits
    // while the deletion's banner is up: one banner at a time.
    UndoBanner {
        id: recurringBanner
        objectName: "recurringBanner"
        messageName: "recurringAddedMessage"
        buttonName: "undoRecurringButton"
        anchors.left: parent.left
        anchors.right: monthAnalysis.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 8
        message: screen.environment.recurringAddedText
        shown: screen.environment.recurringAdded > 0 && !vm.undoVisible
        onUndo: screen.environment.undoRecurringAdded()
    }

    UndoBanner {
        id: banner
        objectName: "undoBanner"
        anchors.left: parent.left
        anchors.right: monthAnalysis.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 8
        shown: vm.undoVisible
        message: vm.undoText
        onUndo: vm.undo()
        // The banner goes while its button has the focus: the focus returns to the list.
        onShownChanged: {
            if (!shown && hasFocus) {
                if (list.count > 0)
                    screen.focusRow(list.currentIndex)
                else
                    addButton.forceActiveFocus(Qt.TabFocusReason)
            }
        }
    }

    // In a wide window the form opens in a panel beside the list (over the month's analysis),
    // elsewhere in a sheet.
    AddExpensePanel {
        id: addPanel
        objectName: "addExpensePanel"
        environment: screen.environment
        anchors.top: bar.bottom
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: monthAnalysis.width
        onClosed: vm.showingAdd = false
    }
    Connections {
        target: vm
        function onShowingAddChanged() {
            if (vm.showingAdd && screen.wide)
                addPanel.open(vm.editingId, vm.editingDate, vm.addDate, vm.editingRuleId, vm.editingOccurrence, vm.editingScope)
            else if (vm.showingAdd)
                addSheet.begin()
            if (!vm.showingAdd) {
                addSheet.begun = false
                addPanel.close()
            }
        }
    }

    Sheet {
        id: addSheet
        objectName: "addExpenseSheet"
        title: vm.editingId !== 0 || vm.editingRuleId !== 0 ? L10n.t("Edit Expense") : L10n.t("New expense")
        visible: vm.showingAdd && !screen.wide
        onClosed: vm.showingAdd = false

        // The form is made the first time the sheet opens and kept: building it (its chips
        // above all) takes longer than a frame, and each opening starts it afresh instead.
        // Started once per opening: the form opened while the window was wide starts here too
        // when the window narrows and the sheet shows it instead.
        property bool begun: false
        onAboutToShow: if (!begun) begin()
        function begin() {
            begun = true
            sheetForm.make()
            sheetForm.item.viewModel.begin(vm.editingId, vm.editingDate, vm.addDate, vm.editingRuleId,
                                           vm.editingOccurrence, vm.editingScope)
        }

        Loader {
            id: sheetForm
            objectName: "addExpenseSheetForm"
            anchors.fill: parent
            // Named by its file: the first frame does not compile the form.
            function make() {
                if (!item)
                    setSource(Qt.resolvedUrl("../AddExpense/AddExpenseView.qml"), { environment: screen.environment })
            }
        }
        Connections {
            target: sheetForm.item
            function onDismissRequested() { addSheet.close() }
        }
    }

    // Back in the app, possibly on another day: "Today" and "Yesterday" are looked up again.
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                vm.refreshDayTitles()
        }
    }

    // Edit and Delete of a recurring expense ask how far they reach; "Repeat…" opens the rule
    // editor on an expense; a catch-up of recurring expenses that could not be saved is told.
    // Each is made the first time it is needed (the first frame waits for none of them).
    DeferredLoader {
        id: scopeQuestion
        file: Qt.resolvedUrl("RecurringScopeQuestion.qml")
        properties: ({ objectName: "recurringScopeQuestion", viewModel: vm })
        needed: vm.scopeQuestionShown
    }
    Connections {
        target: scopeQuestion.item
        function onDeletionAnswered() { if (vm.undoVisible) banner.focusUndo() }
    }
    DeferredLoader {
        id: repeatSheet
        file: Qt.resolvedUrl("RepeatExpenseSheet.qml")
        properties: ({ environment: screen.environment })
        function repeat(id) { make(true).repeat(id) }
    }
    DeferredLoader {
        file: Qt.resolvedUrl("RecurringArrivalAlert.qml")
        properties: ({ environment: screen.environment })
        needed: screen.environment.recurringError.length > 0
    }

    Loader {
        active: vm.errorShown || item !== null
        sourceComponent: Component {
            AppAlert {
                objectName: "expensesErrorAlert"
                title: L10n.t("Error")
                message: vm.errorMessage
                visible: vm.errorShown
                onDismissed: vm.errorShown = false
            }
        }
    }
}
