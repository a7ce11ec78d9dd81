import QtQuick
import QtTest
import Purslet
import PursletTest

// The app from the keyboard alone: every shortcut does what its tap does (haptic included) and
// nothing where the tap is not offered, the Tab order of the add form and the settings screen,
// Enter and Space on controls, the arrows in grids and lists, and Escape on a sheet.
TestCase {
    id: testCase
    name: "Keyboard"
    width: 390
    height: 844
    visible: true
    when: windowShown

    property var windowCalls: []

    function loadRoot(options) {
        TestApp.reset(options || {})
        const content = TestApp.loadRoot(testCase)
        verify(content !== null)
        tryVerify(() => content.rootView !== null)
        windowCalls = []
        content.windowActions = {
            quit: () => { testCase.windowCalls = testCase.windowCalls.concat(["quit"]) },
            close: () => { testCase.windowCalls = testCase.windowCalls.concat(["close"]) }
        }
        TestApp.clearHaptics()
        return content
    }

    function expensesModel(content) {
        return content.rootView.screenAt(0).viewModel
    }

    function addSheet(content) {
        return TestApp.find(content, "addExpenseSheet")
    }

    function focused() {
        return testCase.Window.window.activeFocusItem
    }

    // Presses Tab until the focused item passes `test` (at most 40 presses).
    function tabUntil(test) {
        for (let i = 0; i < 40; ++i) {
            if (focused() && test(focused()))
                return true
            keyClick(Qt.Key_Tab)
        }
        return false
    }

    function tabTo(name) {
        return tabUntil(item => item.objectName === name)
    }

    // The objectNames of the focus chain from the current focus, `count` Tab presses long.
    function tabOrder(count) {
        const names = []
        for (let i = 0; i < count; ++i) {
            keyClick(Qt.Key_Tab)
            names.push(focused() ? focused().objectName : "")
        }
        return names
    }

    function test_newExpenseShortcut() {
        const content = loadRoot({ settings: { selectedTab: 2 } })
        keySequence("Ctrl+N")
        compare(content.rootView.viewModel.selectedTab, 0, "the add button's tab is shown")
        const sheet = addSheet(content)
        tryCompare(sheet, "opened", true)
        compare(expensesModel(content).showingAdd, true)
        compare(TestApp.haptics(), ["selection", "lightImpact"], "the tab's haptic, then the add button's")

        // Bad input: with the form open the shortcut does nothing.
        keySequence("Ctrl+N")
        keySequence("Ctrl+N")
        compare(TestApp.haptics(), ["selection", "lightImpact"])
        compare(sheet.opened, true)
    }

    function test_enterInTheAmountFieldSavesOnce() {
        const content = loadRoot({})
        keySequence("Ctrl+N")
        const sheet = addSheet(content)
        tryCompare(sheet, "opened", true)
        const amount = TestApp.find(sheet.contentItem, "amountField")
        TestApp.typeText(amount, "abc")
        keyClick(Qt.Key_Return)
        compare(TestApp.expenses().length, 0, "Save is disabled: Enter stores nothing")
        compare(sheet.opened, true)

        TestApp.clearText(amount)
        TestApp.typeText(amount, "12,5")
        TestApp.clearHaptics()
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Enter)
        tryCompare(sheet, "visible", false)
        compare(TestApp.expenses().length, 1, "rapid repeats add one expense")
        compare(TestApp.expenses()[0].amountCents, 1250)
        compare(TestApp.haptics(), ["success"])
    }

    function test_noteField() {
        const content = loadRoot({})
        keySequence("Ctrl+N")
        const sheet = addSheet(content)
        tryCompare(sheet, "opened", true)
        const note = TestApp.find(sheet.contentItem, "noteField")
        TestApp.typeText(note, "one\ntwo")
        compare(note.text, "one\ntwo", "Shift+Enter breaks the line")
        keyClick(Qt.Key_Tab)
        verify(!note.activeFocus, "Tab leaves the note")
        compare(note.text, "one\ntwo", "and types no tab")
        keyClick(Qt.Key_Backtab)
        verify(note.activeFocus, "Shift+Tab comes back")

        TestApp.typeText(TestApp.find(sheet.contentItem, "amountField"), "3")
        note.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return, Qt.ControlModifier)
        tryCompare(sheet, "visible", false)
        compare(TestApp.expenses().length, 1)
        compare(TestApp.expenses()[0].note, "one\ntwo")
    }

    function test_escapeCancelsTheSheet() {
        const content = loadRoot({})
        const add = TestApp.find(content, "addExpenseButton")
        verify(tabTo("addExpenseButton"))
        keyClick(Qt.Key_Space)
        const sheet = addSheet(content)
        tryCompare(sheet, "opened", true)
        TestApp.typeText(TestApp.find(sheet.contentItem, "amountField"), "5")
        keyClick(Qt.Key_Escape)
        tryCompare(sheet, "visible", false)
        compare(TestApp.expenses().length, 0)
        compare(expensesModel(content).showingAdd, false)
        tryVerify(() => add.activeFocus, 5000, "the focus is back on the add button")
    }

    function test_addFormTabOrder() {
        const content = loadRoot({ seed: true })
        TestApp.seed()
        keySequence("Ctrl+N")
        const sheet = addSheet(content)
        tryCompare(sheet, "opened", true)
        const amount = TestApp.find(sheet.contentItem, "amountField")
        amount.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Backtab)
        compare(focused().objectName, "cancelButton", "a disabled Save is skipped")
        TestApp.typeText(amount, "5")
        amount.forceActiveFocus(Qt.TabFocusReason)
        // The chips are one stop, on the chosen one; the arrows move inside.
        const expected = ["category-0", "dateField", "noteField", "cancelButton", "saveButton", "amountField"]
        compare(tabOrder(expected.length), expected, "reading order, kept inside the sheet")
        // Tab enters on the chosen chip, and leaves from whichever chip has the focus, both ways.
        TestApp.tap(TestApp.find(sheet.contentItem, "category-3"))
        amount.forceActiveFocus(Qt.TabFocusReason)
        compare(tabOrder(2), ["category-3", "dateField"])
        keyClick(Qt.Key_Backtab)
        keyClick(Qt.Key_Right)
        compare(focused().objectName, "category-4")
        keyClick(Qt.Key_Backtab)
        compare(focused().objectName, "amountField", "no second stop in the group")
    }

    function test_arrowsInTheCategoryGrid() {
        const content = loadRoot({})
        TestApp.seed()
        keySequence("Ctrl+N")
        const sheet = addSheet(content)
        tryCompare(sheet, "opened", true)
        const first = TestApp.find(sheet.contentItem, "category-0")
        first.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Right)
        compare(focused().objectName, "category-1")
        keyClick(Qt.Key_Left)
        keyClick(Qt.Key_Left)
        compare(focused().objectName, "category-0", "the focus stays at the grid's edge")
        keyClick(Qt.Key_Down)
        compare(focused().objectName, "category-2", "two columns at phone width")
        TestApp.clearHaptics()
        keyClick(Qt.Key_Space)
        compare(TestApp.haptics(), ["selection"])
        verify(TestApp.find(sheet.contentItem, "category-2").Accessible.checked)
        verify(!first.Accessible.checked)
    }

    function test_settingsTabOrder() {
        const content = loadRoot({ settings: { selectedTab: 2 } })
        const first = TestApp.find(content, "categoryRow-Food")
        verify(first !== null)
        first.forceActiveFocus(Qt.TabFocusReason)
        const expected = ["categoryRow-Transport", "categoryRow-Home", "categoryRow-Health",
                          "categoryRow-Entertainment", "categoryRow-Shopping", "categoryRow-Phone",
                          "categoryRow-Other", "addCategoryButton", "budgetsButton", "recurringButton", "exportCSVButton", "backupButton", "openInAnotherAppButton",
                          "restoreButton", "importCSVButton", "automaticBackupsToggle", "openBackupsFolderButton",
                          "deleteAllExpensesButton", "languageRow-system",
                          "languageRow-en", "languageRow-ru", "hapticsToggle",
                          "tab-expenses", "tab-analysis", "tab-settings"]
        compare(tabOrder(expected.length), expected)
    }

    function test_settingsControlsFromTheKeyboard() {
        const content = loadRoot({ settings: { selectedTab: 2 } })
        const toggle = TestApp.find(content, "hapticsToggle")
        toggle.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        compare(toggle.checked, false)
        compare(TestApp.setting("hapticsEnabled"), false)
        keyClick(Qt.Key_Return)
        compare(toggle.checked, true)
        compare(TestApp.haptics(), ["success"], "switched on as a tap does")

        const row = TestApp.find(content, "languageRow-system")
        row.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Down)
        compare(focused().objectName, "languageRow-en")
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        compare(focused().objectName, "languageRow-ru", "the arrows stay within the list")

        const food = TestApp.find(content, "categoryRow-Food")
        food.forceActiveFocus(Qt.TabFocusReason)
        TestApp.clearHaptics()
        keyClick(Qt.Key_Return)
        tryCompare(TestApp.find(content, "settingsSheet"), "opened", true)
        compare(TestApp.haptics(), ["lightImpact"])
    }

    function test_undoShortcutOnlyWhileOffered() {
        const content = loadRoot({})
        TestApp.addExpense({ amount: 4, date: TestApp.localDate(2025, 3, 12, 10, 0, 0), note: "first" })
        keySequence("Ctrl+Z")
        compare(TestApp.haptics(), [], "no undo offered: nothing happens")

        const model = expensesModel(content)
        model.deleteExpense(TestApp.expenses()[0].id)
        compare(model.undoVisible, true)
        TestApp.clearHaptics()
        keySequence("Ctrl+Z")
        keySequence("Ctrl+Z")
        compare(model.undoVisible, false)
        compare(TestApp.expenses().map(e => e.note), ["first"], "restored once")
        compare(TestApp.haptics(), ["success"])
    }

    function test_deleteKeyOnTheFocusedRow() {
        const content = loadRoot({})
        TestApp.addExpense({ amount: 4, date: TestApp.localDate(2025, 3, 12, 10, 0, 0), note: "first" })
        TestApp.addExpense({ amount: 5, date: TestApp.localDate(2025, 3, 11, 10, 0, 0), note: "second" })
        verify(tabUntil(item => item.Accessible.role === Accessible.ListItem))
        const firstRow = focused()
        compare(firstRow.Accessible.role, Accessible.ListItem)
        compare(firstRow.Accessible.name, "4.00 €, Uncategorized, March 12, first")
        keyClick(Qt.Key_Down)
        verify(focused() !== firstRow)
        compare(focused().Accessible.name, "5.00 €, Uncategorized, March 11, second")

        keyClick(Qt.Key_Delete)
        keyClick(Qt.Key_Delete)
        keyClick(Qt.Key_Delete)
        compare(TestApp.expenses().map(e => e.note), ["first"], "one press, one deletion")
        compare(TestApp.haptics(), ["warning"])
        compare(focused().objectName, "undoDeleteButton", "the focus waits on Undo")
        keyClick(Qt.Key_Return)
        compare(TestApp.expenses().length, 2)
        compare(TestApp.haptics(), ["warning", "success"])
    }

    function test_monthShortcuts_data() {
        return [
            { tag: "Ctrl+Left on Expenses", tab: 0, keys: "Ctrl+Left", step: -1 },
            { tag: "Ctrl+Right on Expenses", tab: 0, keys: "Ctrl+Right", step: 1 },
            { tag: "Page Up on the month switcher", tab: 1, key: Qt.Key_PageUp, step: -1, onSwitcher: true },
            { tag: "Page Down on the month switcher", tab: 0, key: Qt.Key_PageDown, step: 1, onSwitcher: true },
            { tag: "Page Down elsewhere on Analysis scrolls", tab: 1, key: Qt.Key_PageDown, step: 0 },
            { tag: "Ctrl+Right on Analysis", tab: 1, keys: "Ctrl+Right", step: 1 },
            { tag: "nothing on Settings", tab: 2, keys: "Ctrl+Left", step: 0 },
            { tag: "Page Down on Settings", tab: 2, key: Qt.Key_PageDown, step: 0 }
        ]
    }

    function test_monthShortcuts(data) {
        const content = loadRoot({ settings: { selectedTab: data.tab } })
        const before = TestApp.environment.selectedMonth
        if (data.onSwitcher)
            TestApp.find(content, "nextMonthButton").forceActiveFocus(Qt.TabFocusReason)
        if (data.keys)
            keySequence(data.keys)
        else
            keyClick(data.key)
        const expected = data.step === 0 ? before : Formats.shiftedMonth(before, data.step)
        compare(TestApp.environment.selectedMonth, expected)
        compare(TestApp.haptics(), data.step === 0 ? [] : ["selection"])
    }

    // Up/Down, Page Up/Down, Home and End scroll the page the focus is in; a control that
    // takes the focus is scrolled into view.
    function test_scrollKeys_data() {
        return [
            { tag: "Analysis", tab: 1, shortcut: "Ctrl+2", scroll: "analysisScroll" },
            { tag: "Settings", tab: 2, shortcut: "Ctrl+3", scroll: "settingsList" },
            { tag: "Expenses", tab: 0, shortcut: "Ctrl+1", scroll: "expensesList" }
        ]
    }

    function test_scrollKeys(data) {
        const content = loadRoot({ seed: true, settings: { selectedTab: data.tab === 0 ? 2 : 0 } })
        const categories = TestApp.categories()
        for (let i = 0; i < categories.length; ++i)
            for (let d = 1; d <= 3; ++d)
                TestApp.addExpense({ amount: 10 + i, date: TestApp.localDate(2025, 3, d + 3 * i, 12),
                                     category: categories[i].id })
        keySequence(data.shortcut)
        compare(content.rootView.viewModel.selectedTab, data.tab)
        const flick = TestApp.find(content, data.scroll)
        TestApp.settle(flick)
        verify(flick.contentHeight > flick.height + 200, "the page is taller than the window")
        const month = TestApp.environment.selectedMonth
        const top = flick.contentY
        if (data.tab !== 0) {
            verify(focused() === flick, "the page's scrolling area has the focus")
            keyClick(Qt.Key_Down)
            verify(flick.contentY > top, "Down scrolls")
            keyClick(Qt.Key_Up)
            compare(flick.contentY, top)
        }
        keyClick(Qt.Key_PageDown)
        verify(flick.contentY > top + flick.height / 2, "Page Down scrolls a page")
        compare(TestApp.environment.selectedMonth, month, "and leaves the month")
        keyClick(Qt.Key_PageUp)
        compare(flick.contentY, top)
        if (data.tab !== 0) {
            keyClick(Qt.Key_End)
            tryVerify(() => Math.abs(flick.contentY + flick.height - flick.contentHeight - flick.originY - flick.bottomMargin) < 1, 1000, "End")
            keyClick(Qt.Key_Home)
            compare(flick.contentY, top)
        }
    }

    function test_focusedControlIsScrolledIntoView() {
        const content = loadRoot({ seed: true, settings: { selectedTab: 2 } })
        const flick = TestApp.find(content, "settingsList")
        const toggle = TestApp.find(content, "hapticsToggle")
        compare(flick.contentY, 0)
        toggle.forceActiveFocus(Qt.TabFocusReason)
        const box = toggle.mapToItem(flick, 0, 0, toggle.width, toggle.height)
        verify(box.y >= 0 && box.y + box.height <= flick.height, "on screen: " + box.y)
        const first = TestApp.find(content, "categoryRow-Food")
        first.forceActiveFocus(Qt.BacktabFocusReason)
        const back = first.mapToItem(flick, 0, 0, first.width, first.height)
        verify(back.y >= 0 && back.y + back.height <= flick.height, "back on screen: " + back.y)
    }

    function test_aMonthStepFocusesTheNewMonthsFirstRow() {
        const content = loadRoot({})
        TestApp.addExpense({ amount: 4, date: TestApp.localDate(2025, 2, 12, 12), note: "february" })
        TestApp.addExpense({ amount: 5, date: TestApp.localDate(2025, 3, 12, 12), note: "march" })
        keySequence("Ctrl+Left")
        tryVerify(() => focused() && focused().Accessible.name === "4.00 €, Uncategorized, February 12, february")
    }

    function test_switchingPagesMovesTheFocusIntoThem() {
        const content = loadRoot({ seed: true })
        TestApp.addExpense({ amount: 4, date: TestApp.localDate(2025, 3, 12, 12), note: "first" })
        verify(focused() !== null)
        compare(focused().objectName, "expensesList", "a fresh launch focuses the month list")
        TestApp.find(content, "addExpenseButton").forceActiveFocus(Qt.TabFocusReason)
        keySequence("Ctrl+3")
        verify(focused() === TestApp.find(content, "settingsList"), "nothing stays focused on the hidden page")
        keySequence("Ctrl+2")
        verify(focused() === TestApp.find(content, "analysisScroll"))
        keySequence("Ctrl+1")
        compare(focused().objectName, "expensesList")
        keyClick(Qt.Key_Down)
        compare(focused().Accessible.name, "4.00 €, Uncategorized, March 12, first", "Down goes to the first row")
    }

    function test_tabShortcuts() {
        const content = loadRoot({})
        keySequence("Ctrl+3")
        compare(content.rootView.viewModel.selectedTab, 2)
        keySequence("Ctrl+2")
        compare(content.rootView.viewModel.selectedTab, 1)
        keySequence("Ctrl+2")
        keySequence("Ctrl+1")
        compare(content.rootView.viewModel.selectedTab, 0)
        compare(TestApp.haptics(), ["selection", "selection", "selection"], "one haptic per change")
        compare(TestApp.setting("selectedTab"), 0)
    }

    function test_tabBarArrows() {
        const content = loadRoot({})
        const first = TestApp.find(content, "tab-expenses")
        first.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Right)
        compare(focused().objectName, "tab-analysis")
        compare(content.rootView.viewModel.selectedTab, 0, "the arrows move, Space selects")
        keyClick(Qt.Key_Space)
        compare(content.rootView.viewModel.selectedTab, 1)
        keyClick(Qt.Key_Right)
        keyClick(Qt.Key_Right)
        compare(focused().objectName, "tab-settings")
        keyClick(Qt.Key_Enter)
        compare(content.rootView.viewModel.selectedTab, 2)
    }

    function test_quitAndClose() {
        const content = loadRoot({})
        keySequence("Ctrl+Q")
        compare(windowCalls, ["quit"])
        keySequence("Ctrl+W")
        compare(windowCalls, ["quit", "close"])
    }

    function test_shortcutsWaitBehindAnAlert() {
        const content = loadRoot({ storeError: "broken" })
        const alert = TestApp.find(content, "startupAlert")
        tryCompare(alert, "opened", true)
        keySequence("Ctrl+3")
        keySequence("Ctrl+N")
        compare(content.rootView.viewModel.selectedTab, 0)
        compare(TestApp.haptics(), [])
        keyClick(Qt.Key_Escape)
        tryCompare(alert, "visible", false)
        compare(content.rootView.viewModel.alertShown, false)
    }
}
