import QtQuick
import QtTest
import Purslet
import PursletTest
import "../support/ScreenHelpers.js" as Screen

// The Due list at the top of the expenses tab, with an asking rule nobody answered for ten
// years: the screen opens with the oldest entries in view, the keyboard reaches and answers
// them, and the count of those still waiting stays right.
TestCase {
    id: testCase
    name: "DueList"
    width: 390
    height: 844
    visible: true
    when: windowShown

    // The harness's today is 15 March 2025; a daily bill asked for since 16 March 2015 waits
    // 3,653 times (three leap days).
    readonly property int waiting: 3653

    function load(start, language) {
        TestApp.reset({ language: language || "en" })
        verify(TestApp.addRule({ amountCents: 350, start: start, frequency: "daily", note: "Coffee",
                                 arrival: "asked" }) > 0)
        const screen = TestApp.loadScreen("ExpensesView", testCase, {})
        verify(screen !== null)
        settle(screen)
        return screen
    }

    function settle(screen) {
        TestApp.find(screen, "expensesList").forceLayout()
        TestApp.settle(screen)
    }

    function focused(screen) {
        return screen.Window.activeFocusItem
    }

    // The row (its index in the list) holding the focused control, -1 outside the list.
    function focusedRow(screen) {
        for (let item = focused(screen); item; item = item.parent) {
            if (item.objectName === "dueRow")
                return item.index
        }
        return -1
    }

    function expectFocus(screen, name, row, message) {
        tryVerify(() => focused(screen) && focused(screen).objectName === name && focusedRow(screen) === row, 1000,
                  message + ": " + name + " of row " + row + " expected, "
                  + (focused(screen) ? focused(screen).objectName : "nothing") + " of row " + focusedRow(screen) + " focused")
    }

    // Tab from the month switcher until the focus is in the Due list.
    function tabIntoTheList(screen) {
        TestApp.find(screen, "nextMonthButton").forceActiveFocus(Qt.TabFocusReason)
        for (let i = 0; i < 20 && focusedRow(screen) < 0; ++i)
            keyClick(Qt.Key_Tab)
        verify(focusedRow(screen) >= 0, "Tab reaches the Due list")
    }

    function test_thousandsWaitingOpenWithTheOldestInView() {
        const screen = load("2015-03-16")
        compare(screen.viewModel.due.count, waiting)
        compare(TestApp.find(screen, "dueCount").text, String(waiting))
        compare(TestApp.find(screen, "dueTitle").Accessible.name, "Due, " + waiting)
        const rows = TestApp.findAll(screen, "dueRow")
        verify(rows.length > 0 && rows.length < 20, "only the rows in view are made: " + rows.length)
        const view = TestApp.find(screen, "dueView")
        verify(view.height < screen.height / 2, "the list stays a few rows high: " + view.height)
        const first = view.itemAtIndex(0)
        verify(first.Accessible.name.indexOf("Coffee") === 0, first.Accessible.name)
        verify(first.Accessible.name.indexOf("2015") > 0, "the oldest comes first: " + first.Accessible.name)
        compare(Screen.descendant(first, "dueAmountField").text, "3.50")
        // Laid out once its rows were made, the Due list leaves the month's header in view.
        const list = TestApp.find(screen, "expensesList")
        tryCompare(list, "contentY", list.originY)
    }

    function test_theKeyboardMovesThroughTheRowsAndAnswersThem() {
        const screen = load("2015-03-16")
        tabIntoTheList(screen)
        expectFocus(screen, "dueAmountField", 0, "Tab lands on the first row's amount")
        const field = focused(screen)
        verify(field.Accessible.name.indexOf("Amount, Coffee, ") === 0, field.Accessible.name)
        keyClick(Qt.Key_Tab)
        expectFocus(screen, "dueAddButton", 0, "then its Add")
        verify(focused(screen).Accessible.name.indexOf("Add, Coffee, ") === 0, focused(screen).Accessible.name)
        keyClick(Qt.Key_Tab)
        expectFocus(screen, "dueSkipButton", 0, "then its Skip")
        keyClick(Qt.Key_Tab)
        compare(focusedRow(screen), -1, "Tab leaves the list from its row, not through the others")
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        expectFocus(screen, "dueSkipButton", 0, "Shift+Tab comes back")

        // The arrows and the Page keys go through the rows, on the same control.
        keyClick(Qt.Key_Down)
        expectFocus(screen, "dueSkipButton", 1, "Down")
        const view = TestApp.find(screen, "dueView")
        const page = Math.max(1, Math.floor(view.height / (view.rowHeight + view.spacing)))
        keyClick(Qt.Key_PageDown)
        expectFocus(screen, "dueSkipButton", 1 + page, "Page Down")
        keyClick(Qt.Key_PageUp)
        keyClick(Qt.Key_PageUp)
        expectFocus(screen, "dueSkipButton", 0, "Page Up stops at the first")
        keyClick(Qt.Key_Up)
        expectFocus(screen, "dueSkipButton", 0, "Up stops at the first")

        // Skip from the keyboard: the row goes and the focus stays on Skip, of the row after it.
        keyClick(Qt.Key_Space)
        tryCompare(screen.viewModel.due, "count", waiting - 1)
        expectFocus(screen, "dueSkipButton", 0, "the row that took the skipped one's place")
        compare(TestApp.expenses().length, 0, "a skipped one adds nothing")
        compare(TestApp.find(screen, "dueCount").text, String(waiting - 1))

        // Add with a changed amount, typed in the field: the expense has it, the rule keeps its own.
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        expectFocus(screen, "dueAmountField", 0, "back to the amount")
        const amount = focused(screen)
        TestApp.clearText(amount)
        TestApp.typeText(amount, "4.20")
        keyClick(Qt.Key_Return)
        tryCompare(screen.viewModel.due, "count", waiting - 2)
        expectFocus(screen, "dueAmountField", 0, "Return adds and the next row's amount has the focus")
        const expenses = TestApp.expenses()
        compare(expenses.length, 1)
        compare(expenses[0].amount, 4.2)
        compare(new Date(expenses[0].date * 1000).getFullYear(), 2015)
        compare(TestApp.rules()[0].amountCents, 350)

        // The last row answered: the focus goes to the one before it.
        view.focusRow(view.count - 1, 1)
        expectFocus(screen, "dueAddButton", waiting - 3, "the last row")
        keyClick(Qt.Key_Return)
        tryCompare(screen.viewModel.due, "count", waiting - 3)
        expectFocus(screen, "dueAddButton", waiting - 4, "the new last row")
        compare(TestApp.expenses().length, 2)
    }

    function test_theLastOneAnsweredHandsTheFocusToTheMonth() {
        const screen = load("2025-03-15")
        compare(screen.viewModel.due.count, 1)
        tabIntoTheList(screen)
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Tab)
        expectFocus(screen, "dueSkipButton", 0, "Skip of the only row")
        keyClick(Qt.Key_Space)
        tryCompare(screen.viewModel.due, "count", 0)
        tryVerify(() => !TestApp.find(screen, "dueList").visible, 1000, "an empty Due list is not shown")
        // The rule's days still to come are the month's rows: the first of them has the focus.
        const list = TestApp.find(screen, "expensesList")
        tryVerify(() => focused(screen) === list.itemAtIndex(0), 1000,
                  "the month's first row has the focus, not " + focused(screen))
        verify(focused(screen).Accessible.name.indexOf("Planned") === 0, focused(screen).Accessible.name)
    }

    function test_theAmountIsWrittenAndTypedInTheLanguage_data() {
        return [{ tag: "en", language: "en", prefilled: "3.50" },
                { tag: "ru", language: "ru", prefilled: "3,50" }]
    }

    function test_theAmountIsWrittenAndTypedInTheLanguage(data) {
        const screen = load("2025-03-15", data.language)
        const row = TestApp.find(screen, "dueView").itemAtIndex(0)
        const field = Screen.descendant(row, "dueAmountField")
        compare(field.text, data.prefilled)
        TestApp.clearText(field)
        TestApp.typeText(field, "12,40")
        TestApp.tap(Screen.descendant(row, "dueAddButton"))
        tryCompare(screen.viewModel.due, "count", 0)
        const expenses = TestApp.expenses()
        compare(expenses.length, 1)
        compare(expenses[0].amount, 12.4)
        compare(TestApp.rules()[0].amountCents, 350, "the rule keeps its amount")
    }

    function test_aTapAnswersARowOutOfOrder() {
        const screen = load("2025-03-12")
        compare(screen.viewModel.due.count, 4)
        const view = TestApp.find(screen, "dueView")
        const third = view.itemAtIndex(2)
        const name = third.Accessible.name
        TestApp.tap(TestApp.find(third, "dueAddButton"))
        tryCompare(screen.viewModel.due, "count", 3)
        settle(screen)
        for (let i = 0; i < view.count; ++i)
            verify(view.itemAtIndex(i).Accessible.name !== name, "the tapped row went, the others stay")
        compare(TestApp.expenses().length, 1)
        compare(TestApp.expenses()[0].amount, 3.5)
    }
}
